#pragma once
// What the metafile picture's sources share. The converters (libemf2svg, libwmf) trust what a
// metafile says about itself and write its texts into their SVG as they find them, so the
// records are checked and their texts taken out before a converter sees them; the texts are put
// back into the SVG, escaped, afterwards.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;
class QSvgRenderer;

namespace ui_detail {

inline uint32_t MetaGet32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline uint16_t MetaGet16(const std::string& b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
inline void MetaPut32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline void MetaPut16(std::string& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

/// The most pixels a picture inside a metafile, or a metafile drawn into an image, may have:
/// 64 MB of 32-bit pixels.
constexpr int64_t kMaxMetafilePixels = int64_t(4096) * 4096;

/// The largest side a picture may have in pixels: a larger one comes from a damaged header, as
/// no screen or page is that large.
constexpr int kMaxMetafileSide = 32767;

/// A side in pixels (at least one) from an extent in a header's units: 0 when the extent is none
/// or larger than kMaxMetafileSide pixels.
inline int MetafileSide(double units, double pixelsPerUnit)
{
    const double v = std::max(1.0, std::round(units * pixelsPerUnit));
    return units > 0 && v <= kMaxMetafileSide ? int(v) : 0;
}

/// The states a walk's records save (SaveDC) and restore (RestoreDC), at most 1024 of them (the
/// saves past those are not kept).
template <class T> class TSavedStates {
public:
    void Save(const T& state)
    {
        if (FSaved.size() < kMaxSaved)
            FSaved.push_back(state);
    }
    /// Puts into `state` the saved state a RestoreDC record names and forgets it and the saves
    /// after it: a negative `which` goes back that many saves, a positive one is the state of
    /// that save counted from the first (1). False, and nothing restored, for 0 or a save there
    /// is not.
    bool Restore(int which, T& state)
    {
        const int64_t n = which;
        const int64_t at = n < 0 ? int64_t(FSaved.size()) + n : n - 1;
        if (n == 0 || at < 0 || at >= int64_t(FSaved.size()))
            return false;
        state = std::move(FSaved[size_t(at)]);
        FSaved.resize(size_t(at));
        return true;
    }

private:
    static constexpr size_t kMaxSaved = 1024;
    std::vector<T> FSaved;
};

/// A picture's drawing kept as an image, so that drawing it again at the same size on a raster
/// device copies pixels instead of rendering the whole SVG again. Each picture keeps the image of
/// the size it was last drawn at; the images of all pictures together stay within a budget, those
/// drawn longest ago forgotten first.
class TMetafileDrawing {
public:
    TMetafileDrawing() = default;
    ~TMetafileDrawing() { Forget(); }
    TMetafileDrawing(const TMetafileDrawing&) = delete;
    TMetafileDrawing& operator=(const TMetafileDrawing&) = delete;

    /// The picture's own drawing of itself into a target.
    using TDraw = std::function<void(QPainter*, const QRectF&)>;
    /// Draws the picture `draw` draws into `target` on `painter`: from the image kept, or drawn
    /// into an image kept for the next time. A painter that is no raster one (a printer's), that
    /// rotates or shears, composes otherwise than over, or a target too large to keep gets the
    /// picture drawn on it as it always is.
    void Paint(QPainter* painter, const QRectF& target, const TDraw& draw);
    /// Forgets the image: the picture changed.
    void Forget();
};

/// What a walk finds of the picture: its size in pixels (0: none the header gives), and the part
/// of the converter's SVG that is the picture (null: the whole document).
struct TMetafileView {
    int Width = 0, Height = 0;
    QRectF ViewBox;
};

/// A text taken out of the records. libemf2svg writes an enhanced metafile's text as its
/// `Placeholder`, a stand-in that names it; libwmf is given a Windows metafile's text by the record
/// that holds it (`RecordEnd`, the offset just past that record), whole or one unit (byte) at a
/// time.
struct TMetafileText {
    QString Placeholder;
    QString Text;
    /// The units (bytes or 16-bit units) the record holds.
    size_t Units = 0;
    /// Where each unit's characters start in `Text`, and `Text`'s length last; empty when every
    /// unit is one character.
    std::vector<uint32_t> Starts;
    size_t RecordEnd = 0;
    /// How many times its width libwmf is told a whole text is when it draws it (not when it
    /// takes the drawing's bounds): 2 for a text aligned right, which libwmf centres on its point.
    int DrawnWidthFactor = 1;

    /// The characters of unit `i` (none for a unit that only continues a character).
    QString Unit(size_t i) const;
};

/// A metafile's records as a converter gets them, and the picture they draw.
struct TMetafileRecords {
    std::string Bytes;
    std::vector<TMetafileText> Texts;
    /// For a Windows metafile the view box is its frame in the units its records draw in, from
    /// 0, 0: records that map it onto the picture as Windows does go first (`Mapping`).
    TMetafileView View;
    std::string Mapping;
};

/// Checks an enhanced metafile's records (sizes, pictures within their records) up to its end
/// record and takes out its texts (glyph indices become characters); false when the records are
/// damaged.
bool PrepareEnhanced(const std::string& bytes, TMetafileRecords& out);
/// The same for a Windows metafile (the placeable header left out); its header's largest record
/// and size are set to what the records hold. Texts are read in their font's code page.
bool PrepareWindows(const std::string& bytes, TMetafileRecords& out);

/// A bitmap record's colour usage: a table of RGB colours, of 16-bit palette indices, or none.
constexpr uint32_t kDibRgbColors = 0, kDibPaletteColors = 1, kDibPaletteIndices = 2;

/// What a bitmap record is to a converter: drawn, left out (its bitmap does not hold what its
/// header says, but nothing it asks for is absurd), or the reason to refuse the picture.
enum class TDibFit { Fits, Skip, Refuse };

/// Whether a device-independent bitmap holds what its header says, with at most
/// kMaxMetafilePixels pixels: `headerSize` bytes at `dib` for its header and colours (their
/// entries as `usage` says), and `bitsSize` bytes of pixels (when `packed`, the pixels follow the
/// colours within `headerSize` and `bitsSize` is not used).
TDibFit DibFit(const char* dib, size_t headerSize, size_t bitsSize, bool packed, uint32_t usage);
/// How many bytes from `dib` libemf2svg may read as the bitmap's header and colours: it reads a
/// four-byte colour for any pixel value, whatever the table holds (0: no table).
uint64_t DibTableReach(const char* dib, size_t headerSize);
/// A Windows metafile's packed bitmap of `size` bytes that DibFit passed, rewritten so libwmf
/// reads its colours where they are: the header counts its colours (libwmf reads none for a count
/// of 0), and palette indices become greys of four bytes.
void DibForLibwmf(char* dib, size_t size, uint32_t usage);

/// The font Qt draws a face with: its family as Qt names it (with its foundry where the family
/// comes from several; empty when Qt has no font at all) and whether it is a symbol font (it
/// codes its characters itself). A face is looked up once while the cache holds it.
struct TResolvedFont {
    QString Family;
    bool Symbol = false;
};
TResolvedFont ResolveFont(const QString& face, int weight, bool italic);
/// The face a font's texts are drawn with: a face of the symbol character set that the machine
/// lacks and whose codes are the Symbol font's (a formula editor's Euclid Symbol, MT Symbol) is
/// drawn in "Symbol", as Windows' font mapper, which weighs the character set far above the name,
/// draws it in a symbol font; any other face is itself.
QString DrawnFace(int charset, const QString& face);
/// The characters of the glyph indices in the font file Qt draws `face` with in that weight and
/// slant (a glyph none of the font's characters has becomes a space).
QString GlyphText(const QString& face, int weight, bool italic, const std::vector<uint16_t>& glyphs);
/// Whether a font of the character set (Windows charset numbers) and face codes its characters
/// in its own code, as symbol fonts do: each byte (or 16-bit unit 0xF020-0xF0FF, less 0xF000) the
/// character of its value, which Qt maps through the font's own character map.
bool OwnCode(int charset, const QString& face);
/// Bytes in the code of a font, given its character set (Windows charset numbers) and face: a
/// code page, or a symbol font's own code (each byte the character of that value). When
/// `starts` is given, it gets where each byte's characters start in the result
/// (TMetafileText::Starts), or stays empty when each byte is one character.
QString FontText(const std::string& bytes, int charset, const QString& face, std::vector<uint32_t>* starts = nullptr);
/// The stand-in libemf2svg writes for text number `index` of `units` units: characters that
/// name the text (8-bit texts: printable ASCII; 16-bit ones: private-use characters).
QString StandIn(size_t index, size_t units, bool wide);
/// The SVG with each text element whose character data is a text's stand-in holding that text
/// (as escaped XML character data); a stand-in of no text left, and a text element that is no
/// stand-in stay as they are. Stand-ins met twice go to texts in their order.
std::string PutTextsBack(const std::string& svg, const std::vector<TMetafileText>& texts);
/// libemf2svg's SVG with each path drawn by a path's records (BeginPath to EndPath) clipped by
/// the clip in force, as libemf2svg names it on the shapes around it: it clips its other shapes.
std::string ClipPathsAsDrawn(const std::string& svg);
/// A converter's SVG with each shape (path, polyline, polygon, line, rectangle) that reaches far
/// outside `visible` (what shows, in the document's units) clipped to a box round it, so that
/// drawing it takes time by what shows; empty when no shape reaches so far.
std::string BoundedSvg(const std::string& svg, const QRectF& visible);
/// A part of an SVG document, a document itself: the shapes in it are clipped by `Clip` (in the
/// units of the whole document), when `Clipped`.
struct TSvgPart {
    std::string Svg;
    QPainterPath Clip;
    bool Clipped = false;
};
/// The parts of a converter's SVG, in their order, each a run of shapes with the same clip
/// (Qt's SVG renderer draws no clip): none when no shape is clipped, or the SVG is not read so,
/// or it would take more than 256 parts.
std::vector<TSvgPart> SvgPartsByClip(const std::string& svg);
/// A text as XML character data (UTF-8): its DrawnText, escaped.
std::string XmlText(const QString& text);
/// The characters of a text as it is written into an SVG, and measured: those XML can hold, a
/// tab or a line break as the space an SVG renderer draws for it.
QString DrawnText(const QString& text);

} // namespace ui_detail
