// Metafile pictures kept as the images they were last drawn as. Playing a picture's records costs
// as much as they draw (a page of text is thousands of glyph outlines), and a picture is
// drawn again at the same size whenever its window or page is painted. The image is rendered in
// premultiplied ARGB, which Qt's raster engine fills in the drawing thread: a device of another
// format (24-bit, ARGB that is not premultiplied) has its fills split over Qt's thread pool, which
// for many small glyphs costs more processor time the more cores there are. A picture is kept from
// its second drawing at a size: the first is made straight on a device image Qt fills in the
// drawing thread, as is one too large to keep (a page at print resolution) each time; on any
// other device that one is drawn into such an image a band of rows at a time.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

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

    /// Whether the picture was last drawn as `as`: `image` gets the image kept of it, or stays
    /// null where it was drawn straight on its device, and `drawn` the box of its pixels that
    /// the drawing reached.
    bool Find(const TMetafileDrawing* owner, const TDrawnAs& as, QImage& image, QRect& drawn)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        for (auto it = FImages.begin(); it != FImages.end(); ++it)
            if (it->Owner == owner) {
                if (!(it->As == as))
                    return false;
                FImages.splice(FImages.begin(), FImages, it);
                image = it->Image;
                drawn = it->Drawn;
                return true;
            }
        return false;
    }
    /// Keeps `image` as the picture's drawing as `as`, `drawn` the box of what it drew; a null
    /// one marks it drawn so, at no cost.
    void Keep(const TMetafileDrawing* owner, const TDrawnAs& as, const QImage& image, const QRect& drawn = QRect())
    {
        const std::lock_guard<std::mutex> guard(FLock);
        Drop(owner);
        FImages.push_front({owner, as, image, drawn});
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
        QRect Drawn;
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

// Memory for a band or a kept image, mapped fresh: zeroed, that is transparent premultiplied
// pixels, and never touched until drawn on, so that the rows no drawing reached are never read
// either.
QImage BlankImage(int width, int height)
{
    const size_t bytes = size_t(width) * 4 * size_t(height);
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return QImage();
    struct TMapped {
        void* Data;
        size_t Bytes;
    };
    return QImage(
        static_cast<uchar*>(data), width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* m) {
            auto* mapped = static_cast<TMapped*>(m);
            munmap(mapped->Data, mapped->Bytes);
            delete mapped;
        },
        new TMapped {data, bytes});
}

// Which pages of `bytes` at `data` the process ever wrote or read: the kernel's page map says
// which are present or swapped out; a page never touched is neither, and holds zeros. All of
// them where the map cannot be read.
std::vector<bool> TouchedPages(const uchar* data, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = uintptr_t(data) / page, last = (uintptr_t(data) + bytes - 1) / page;
    std::vector<bool> touched(last - first + 1, true);
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return touched;
    std::vector<uint64_t> entries(touched.size());
    const ssize_t want = ssize_t(entries.size() * sizeof(uint64_t));
    const bool whole = pread(fd, entries.data(), size_t(want), off_t(first * sizeof(uint64_t))) == want;
    close(fd);
    if (!whole)
        return touched;
    constexpr uint64_t kPresent = uint64_t(1) << 63, kSwapped = uint64_t(1) << 62;
    for (size_t i = 0; i < entries.size(); ++i)
        touched[i] = (entries[i] & (kPresent | kSwapped)) != 0;
    return touched;
}

// The first and last pixels of a row that are not transparent; false when there are none.
bool RowDrawn(const uint32_t* row, int width, int& first, int& last)
{
    // Sixteen pixels at a time, which the compiler does in a few vector steps.
    constexpr int kStep = 16;
    auto any = [row](int from) {
        uint32_t bits = 0;
        for (int k = 0; k < kStep; ++k)
            bits |= row[from + k];
        return bits != 0;
    };
    int x = 0;
    while (x + kStep <= width && !any(x))
        x += kStep;
    while (x < width && row[x] == 0)
        ++x;
    if (x == width)
        return false;
    first = x;
    x = width;
    while (x - kStep >= first && !any(x - kStep))
        x -= kStep;
    while (row[x - 1] == 0)
        --x;
    last = x - 1;
    return true;
}

QRect DrawnPixels(const QImage& band, int height)
{
    // The box of the pixels that are not transparent, in the first `height` rows; rows on pages
    // nothing touched are not looked at.
    const int width = band.width();
    const size_t stride = size_t(band.bytesPerLine()), page = size_t(sysconf(_SC_PAGESIZE));
    const uchar* bits = band.constBits();
    const std::vector<bool> touched = TouchedPages(bits, stride * size_t(height));
    const uintptr_t firstPage = uintptr_t(bits) / page;
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = bits + size_t(y) * stride;
        const size_t from = uintptr_t(row) / page - firstPage, to = (uintptr_t(row) + stride - 1) / page - firstPage;
        bool reached = false;
        for (size_t i = from; i <= to && !reached; ++i)
            reached = touched[i];
        int first = 0, last = 0;
        if (!reached || !RowDrawn(reinterpret_cast<const uint32_t*>(row), width, first, last))
            continue;
        top = top < 0 ? y : top;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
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
    if (!plain) {
        draw(painter, target);
        return;
    }
    const QRect pixels {int(left), int(top), int(width), int(height)};
    const TDrawnAs as {QRectF(d.left() - left, d.top() - top, d.width(), d.height()), int(painter->renderHints())};
    QImage image;
    QRect drawn;
    const bool again = DrawnImages().Find(this, as, image, drawn);
    if (!image.isNull()) {
        if (!drawn.isEmpty())
            CopyOnto(painter, image, QPointF(left + drawn.left(), top + drawn.top()), drawn);
        return;
    }
    // The first drawing at a size is made straight on a device image whose fills Qt makes in
    // this thread (a picture printed is drawn once: keeping it would cost an image as large and a
    // copy); the second keeps its image for the drawings after it. One too large to keep is drawn
    // there each time.
    const bool large = width * height * 4 > double(TDrawnImages::kLargest);
    if ((large || !again) && DrawOnPixels(painter, target, draw, pixels)) {
        if (!large)
            DrawnImages().Keep(this, as, QImage());
        return;
    }
    if (large) {
        DrawInBands(painter, target, draw, pixels);
        return;
    }
    // Only the box the picture drew on is copied, now and from the kept image after.
    image = BlankImage(int(width), int(height));
    if (image.isNull()) { // no memory for it
        draw(painter, target);
        return;
    }
    {
        QPainter p(&image);
        p.setRenderHints(painter->renderHints());
        p.setTransform(device * QTransform::fromTranslate(-left, -top));
        draw(&p, target);
    }
    drawn = DrawnPixels(image, image.height());
    DrawnImages().Keep(this, as, image, drawn);
    if (!drawn.isEmpty())
        CopyOnto(painter, image, QPointF(left + drawn.left(), top + drawn.top()), drawn);
}

bool TMetafileDrawing::DrawOnPixels(QPainter* painter, const QRectF& target, const TDraw& draw, const QRect& pixels)
{
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    // What the picture draws outside its target is cut off there, as on a kept image.
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        painter->save();
        painter->setClipRect(painter->deviceTransform().inverted().mapRect(QRectF(pixels)), Qt::IntersectClip);
        draw(painter, target);
        painter->restore();
        return true;
    }
    // Qt hands the fills on 32-bit pixels that are not premultiplied to its thread pool; where
    // every pixel the picture covers is opaque they are premultiplied already, and are drawn on
    // as such, within the painter's clip. Looking at them costs a read of the pixels (about 9 ms
    // for a page at print resolution), far less than drawing in bands would add to a picture.
    if (format != QImage::Format_ARGB32 || image->devicePixelRatio() != 1)
        return false;
    QRegion clip(pixels);
    if (painter->hasClipping()) {
        if (painter->deviceTransform().type() > QTransform::TxTranslate)
            return false;
        clip &= painter->deviceTransform().map(painter->clipRegion());
    }
    const QRect covered = pixels.intersected(image->rect());
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
        QRgb all = 0xFF000000u;
        for (int x = covered.left(); x <= covered.right(); ++x)
            all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    QImage premultiplied(
        image->bits(), image->width(), image->height(), image->bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&premultiplied);
    p.setRenderHints(painter->renderHints());
    p.setClipRegion(clip);
    p.setTransform(painter->deviceTransform());
    draw(&p, target);
    return true;
}

void TMetafileDrawing::CopyOnto(QPainter* painter, QImage& image, QPointF at, QRect part)
{
    // The image's pixels are the device's: drawn without the painter's transform, in strips of
    // rows that Qt's raster engine copies in this thread (a longer one it hands to its pool).
    constexpr int kStrip = 64;
    if (part.isNull())
        part = image.rect();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    image.setDevicePixelRatio(ratio);
    painter->save();
    painter->setWorldTransform(QTransform());
    for (int y = part.top(); y <= part.bottom(); y += kStrip) {
        const QRect strip(part.left(), y, part.width(), std::min(kStrip, part.bottom() + 1 - y));
        painter->drawImage(QPointF(at.x(), at.y() + y - part.top()) / ratio, image, strip);
    }
    painter->restore();
}

void TMetafileDrawing::DrawInBands(QPainter* painter, const QRectF& target, const TDraw& draw, const QRect& pixels)
{
    // A picture too large to keep is drawn a band of rows at a time into one image of the kept
    // ones' format, as large as one kept image may be, and copied onto the device. Only the box
    // a band drew on is copied, and cleared for the next band; the rows of memory no drawing
    // touched are not looked at, so an empty picture costs nothing.
    const QTransform device = painter->deviceTransform();
    const int rows = std::max(1, int(TDrawnImages::kLargest / (qsizetype(pixels.width()) * 4)));
    QImage band = BlankImage(pixels.width(), std::min(rows, pixels.height()));
    if (band.isNull()) { // no memory for it
        draw(painter, target);
        return;
    }
    for (int y = 0; y < pixels.height(); y += rows) {
        const int height = std::min(rows, pixels.height() - y);
        {
            QPainter p(&band);
            p.setRenderHints(painter->renderHints());
            p.setClipRect(0, 0, band.width(), height);
            p.setTransform(device * QTransform::fromTranslate(-pixels.left(), -pixels.top() - y));
            draw(&p, target);
        }
        const QRect drawn = DrawnPixels(band, height);
        if (drawn.isEmpty())
            continue;
        CopyOnto(painter, band, QPointF(pixels.left() + drawn.left(), pixels.top() + y + drawn.top()), drawn);
        for (int r = drawn.top(); r <= drawn.bottom(); ++r)
            std::memset(band.scanLine(r) + size_t(drawn.left()) * 4, 0, size_t(drawn.width()) * 4);
    }
}

void TMetafileDrawing::Forget() { DrawnImages().Forget(this); }

} // namespace ui_detail
