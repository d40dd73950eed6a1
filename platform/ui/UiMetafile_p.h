#pragma once
// What the metafile picture's sources share: the record checks that refuse a damaged metafile
// before anything allocates what it says, the texts read in their fonts' codes, the fonts, the
// pictures inside the records and the kept image of the last drawing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

class QPainter;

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

/// The device context states a picture may keep saved at once (SaveDC records not yet restored):
/// each saved state takes at most kSavedStateBytes (what it does not share with the state it was
/// saved from: its own fields and a pen's dashes), kMaxSavedStates of them 16 MB. A picture that
/// keeps more saved is refused when it is loaded.
constexpr size_t kSavedStateBytes = 1024, kMaxSavedStates = (size_t(16) << 20) / kSavedStateBytes;

/// The states the records save (SaveDC) and restore (RestoreDC): every one, up to kMaxSavedStates.
template <class T> class TSavedStates {
public:
    /// False, and nothing saved, when kMaxSavedStates are kept already.
    bool Save(const T& state)
    {
        if (FSaved.size() >= kMaxSavedStates)
            return false;
        FSaved.push_back(state);
        return true;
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
    std::vector<T> FSaved;
};

/// A picture's drawing kept as an image, so that drawing it again at the same size on a raster
/// device copies pixels instead of playing all its records again. Each picture keeps the image of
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
    /// Draws the picture `draw` draws into `target` on `painter`: from the image kept, or the
    /// first time at a size straight on a device image whose fills Qt makes in this thread, the
    /// second time into an image kept for the next. A painter that is no raster one (a
    /// printer's), that rotates or shears, or composes otherwise than over gets the picture drawn
    /// on it as it always is; one too large to keep is drawn straight on the device image, or
    /// a band of rows at a time.
    void Paint(QPainter* painter, const QRectF& target, const TDraw& draw);
    /// Forgets the image: the picture changed.
    void Forget();

private:
    /// Copies `part` of `image` (all of it when null) onto the painter's device pixels at `at`.
    static void CopyOnto(QPainter* painter, QImage& image, QPointF at, QRect part = QRect());
    static void DrawInBands(QPainter* painter, const QRectF& target, const TDraw& draw, const QRect& pixels);
    /// Draws straight on the painter's device image where Qt fills its pixels in this thread;
    /// false where it cannot.
    static bool DrawOnPixels(QPainter* painter, const QRectF& target, const TDraw& draw, const QRect& pixels);
};

/// What a walk finds of the picture: its size in pixels (0: none the header gives).
struct TMetafileView {
    int Width = 0, Height = 0;
};

/// What a walk finds in a metafile's records.
struct TMetafileRecords {
    TMetafileView View;
    /// Where the records end, or where the first damaged one starts: what the player's load check
    /// plays.
    size_t End = 0;
};

/// Checks an enhanced metafile's framing (its header first, every record within the bytes and a
/// multiple of four, the fixed parts of text records and comments, the end record) and reads its
/// size; false when the records are damaged. The rest of the check is the player's
/// (CheckEnhanced).
bool PrepareEnhanced(const std::string& bytes, TMetafileRecords& out);
/// The same for a Windows metafile (its headers and records; CheckWindows for the rest and the
/// frame).
bool PrepareWindows(const std::string& bytes, TMetafileRecords& out);

/// A bitmap record's colour usage: a table of RGB colours, of 16-bit palette indices, or none.
constexpr uint32_t kDibRgbColors = 0, kDibPaletteColors = 1, kDibPaletteIndices = 2;

/// What a bitmap record is: drawn, left out (its bitmap does not hold what its header says, but
/// nothing it asks for is absurd), or the reason to refuse the picture.
enum class TDibFit { Fits, Skip, Refuse };

/// Whether a device-independent bitmap holds what its header says, with at most
/// kMaxMetafilePixels pixels: `headerSize` bytes at `dib` for its header and colours (their
/// entries as `usage` says), and `bitsSize` bytes of pixels (when `packed`, the pixels follow the
/// colours within `headerSize` and `bitsSize` is not used).
TDibFit DibFit(const char* dib, size_t headerSize, size_t bitsSize, bool packed, uint32_t usage);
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
/// (TMfText::Starts), or stays empty when each byte is one character.
QString FontText(const std::string& bytes, int charset, const QString& face, std::vector<uint32_t>* starts = nullptr);
/// A text record's characters from its units in a font of `face`: glyph indices, 16-bit codes
/// (a symbol font's, `ownCode`, written as 0xF000 plus the byte) or bytes in the font's code
/// (FontText, `starts` as it gives them).
QString RecordText(const std::vector<uint16_t>& units, bool wide, bool glyphs, const QString& face, int weight,
    bool italic, bool ownCode, int charset, std::vector<uint32_t>* starts = nullptr);
} // namespace ui_detail
