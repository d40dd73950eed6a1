#pragma once
// Qt side of the drawing classes, shared by the sources of the window layer. No public header
// includes this file.

#include <optional>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

#include "platform/ui/UiGraphics.h"

namespace ui_detail {

/// cp1250 text to Qt and back.
QString ToQ(std::string_view text);
AnsiString FromQ(const QString& text);

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
QFont ToQFont(const TFont& font);

/// The text cell of a font: its ascent reaches the top of the accented capitals (Ś, Ź, Ó),
/// which rise above the font's nominal ascent at some sizes, so that a line drawn at the top of
/// a clipping rectangle keeps its accents; the height adds the descent.
struct TTextCell {
    int ascent;
    int height;
};
TTextCell TextCellOf(const QFontMetrics& fm);

inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline TRect FromQRect(const QRect& r) { return TRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

/// The image of a graphic as it is drawn: transparent pixels have alpha 0. Null image for an
/// empty graphic.
QImage DrawableImage(const TGraphic* graphic);
/// The stored image of a bitmap or icon (null for other graphics).
QImage* StoredImage(TGraphic* graphic);
/// Draws a metafile scaled into `target`; false (nothing drawn) when `graphic` is none.
bool PaintMetafile(QPainter* painter, const QRectF& target, const TGraphic* graphic);
/// The size of a metafile drawn into an image: its own, scaled down to at most 4096 x 4096
/// pixels' worth, so that no picture makes drawing allocate gigabytes.
QSize MetafileImageSize(const TMetafile* metafile);
/// A metafile drawn at MetafileImageSize on a transparent image.
QImage MetafileImage(const TMetafile* metafile);

} // namespace ui_detail

struct TCanvasSavedState {
    std::optional<QRegion> clip;
    TPoint penPos;
};

class TCanvasPrivate {
public:
    TPen pen;
    TBrush brush;
    TFont font;
    TPoint penPos;

    QImage* image = nullptr;     // the bitmap drawn on (borrowed), or
    QPainter* painter = nullptr; // a painter of a control while it paints (borrowed)
    QRect deviceRect;            // the surface while painting on a control
    std::optional<QRegion> clip; // none: the whole surface
    std::vector<TCanvasSavedState> saved;

    QImage ownImage; // the recording canvas's surface
    bool recording = false;
    std::vector<TCanvasCall> calls;

    QRect Surface() const;
    void Record(const char* op, std::initializer_list<int> args, const AnsiString& text = {});
};

/// Begins drawing on a canvas's surface with its clip region; null painter when the canvas
/// draws nowhere.
class TCanvasPaint {
public:
    explicit TCanvasPaint(TCanvasPrivate& d);
    ~TCanvasPaint();
    TCanvasPaint(const TCanvasPaint&) = delete;
    TCanvasPaint& operator=(const TCanvasPaint&) = delete;
    QPainter* operator->() const { return p_; }
    QPainter* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    TCanvasPrivate& d_;
    std::optional<QPainter> own_;
    QPainter* p_ = nullptr;
};

namespace ui_detail {
/// A canvas drawing on `image` (borrowed; it must outlive the canvas).
std::unique_ptr<TCanvas> MakeImageCanvas(QImage* image);
/// Lets `canvas` draw through `painter` on a surface of `device`, clipped to `clip`, until
/// UnbindPainter.
void BindPainter(TCanvas* canvas, QPainter* painter, const QRect& device, const QRegion& clip);
void UnbindPainter(TCanvas* canvas);
/// Sets the pen mode's composition on a painter.
void ApplyPenMode(QPainter* p, TPenMode mode);
} // namespace ui_detail
