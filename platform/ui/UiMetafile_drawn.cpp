// Metafile pictures kept as the images they were last drawn as. Playing a picture's records costs
// as much as they draw (a page of text is thousands of glyph outlines), and a picture is
// drawn again at the same size whenever its window or page is painted. The image is rendered in
// premultiplied ARGB, which Qt's raster engine fills in the drawing thread: a device of another
// format (24-bit, ARGB that is not premultiplied) has its fills split over Qt's thread pool, which
// for many small glyphs costs more processor time the more cores there are. A picture too large
// to keep (a page at print resolution) is drawn into such images a band of rows at a time.

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include "platform/ui/UiMetafile_p.h"

namespace {

using ui_detail::TMetafileDrawing;

// What an image was rendered for: the target's size in device pixels, where it starts within
// its first pixel, and the painter's render hints.
struct TDrawnAs {
    QRectF Device;
    int Hints = 0;
    bool operator==(const TDrawnAs& other) const { return Device == other.Device && Hints == other.Hints; }
};

// The images kept, the one drawn last first. At most one a picture; all within kBudget bytes.
class TDrawnImages {
public:
    static constexpr qsizetype kBudget = qsizetype(64) << 20;
    static constexpr qsizetype kLargest = kBudget / 2;

    bool Find(const TMetafileDrawing* owner, const TDrawnAs& as, QImage& image)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        for (auto it = FImages.begin(); it != FImages.end(); ++it)
            if (it->Owner == owner) {
                if (!(it->As == as))
                    return false;
                FImages.splice(FImages.begin(), FImages, it);
                image = it->Image;
                return true;
            }
        return false;
    }
    void Keep(const TMetafileDrawing* owner, const TDrawnAs& as, const QImage& image)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        Drop(owner);
        FImages.push_front({owner, as, image});
        FBytes += image.sizeInBytes();
        while (FBytes > kBudget && !FImages.empty()) {
            FBytes -= FImages.back().Image.sizeInBytes();
            FImages.pop_back();
        }
    }
    void Forget(const TMetafileDrawing* owner)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        Drop(owner);
    }

private:
    struct TKept {
        const TMetafileDrawing* Owner;
        TDrawnAs As;
        QImage Image;
    };
    void Drop(const TMetafileDrawing* owner)
    {
        for (auto it = FImages.begin(); it != FImages.end(); ++it)
            if (it->Owner == owner) {
                FBytes -= it->Image.sizeInBytes();
                FImages.erase(it);
                return;
            }
    }

    std::mutex FLock;
    std::list<TKept> FImages;
    qsizetype FBytes = 0;
};

TDrawnImages& DrawnImages()
{
    static TDrawnImages images;
    return images;
}

} // namespace

namespace ui_detail {

void TMetafileDrawing::Paint(QPainter* painter, const QRectF& target, const TDraw& draw)
{
    const QTransform device = painter->deviceTransform();
    const QRectF d = device.mapRect(target);
    const QPaintEngine* engine = painter->paintEngine();
    const double left = std::floor(d.left()), top = std::floor(d.top());
    const double width = std::ceil(d.right()) - left, height = std::ceil(d.bottom()) - top;
    const bool plain = engine && engine->type() == QPaintEngine::Raster && device.type() <= QTransform::TxScale
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() == 1.0
        && width >= 1 && height >= 1 && std::abs(left) < 1e9 && std::abs(top) < 1e9;
    if (plain && width * height * 4 > double(TDrawnImages::kLargest)) {
        DrawInBands(painter, target, draw, QRect(int(left), int(top), int(width), int(height)));
        return;
    }
    if (!plain) {
        draw(painter, target);
        return;
    }
    const TDrawnAs as {QRectF(d.left() - left, d.top() - top, d.width(), d.height()), int(painter->renderHints())};
    QImage image;
    if (!DrawnImages().Find(this, as, image)) {
        image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) { // no memory for it
            draw(painter, target);
            return;
        }
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(painter->renderHints());
            p.setTransform(device * QTransform::fromTranslate(-left, -top));
            draw(&p, target);
        }
        DrawnImages().Keep(this, as, image);
    }
    CopyOnto(painter, image, QPointF(left, top));
}

void TMetafileDrawing::CopyOnto(QPainter* painter, QImage& image, QPointF at)
{
    // The image's pixels are the device's: drawn without the painter's transform, in strips of
    // rows that Qt's raster engine copies in this thread (a longer one it hands to its pool).
    constexpr int kStrip = 64;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    image.setDevicePixelRatio(ratio);
    painter->save();
    painter->setWorldTransform(QTransform());
    for (int y = 0; y < image.height(); y += kStrip) {
        const QRect strip(0, y, image.width(), std::min(kStrip, image.height() - y));
        painter->drawImage(QPointF(at.x(), at.y() + y) / ratio, image, strip);
    }
    painter->restore();
}

void TMetafileDrawing::DrawInBands(QPainter* painter, const QRectF& target, const TDraw& draw, const QRect& pixels)
{
    // A picture too large to keep is drawn a band of rows at a time into an image of the kept
    // ones' format, each band as large as one kept image may be, and copied onto the device.
    const QTransform device = painter->deviceTransform();
    const int rows = std::max(1, int(TDrawnImages::kLargest / (qsizetype(pixels.width()) * 4)));
    for (int y = 0; y < pixels.height(); y += rows) {
        QImage band(pixels.width(), std::min(rows, pixels.height() - y), QImage::Format_ARGB32_Premultiplied);
        if (band.isNull()) { // no memory for it
            draw(painter, target);
            return;
        }
        band.fill(Qt::transparent);
        {
            QPainter p(&band);
            p.setRenderHints(painter->renderHints());
            p.setTransform(device * QTransform::fromTranslate(-pixels.left(), -pixels.top() - y));
            draw(&p, target);
        }
        CopyOnto(painter, band, QPointF(pixels.left(), pixels.top() + y));
    }
}

void TMetafileDrawing::Forget() { DrawnImages().Forget(this); }

} // namespace ui_detail
