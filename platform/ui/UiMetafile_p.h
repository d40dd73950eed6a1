#pragma once
// What the metafile picture's sources share. The converters (libemf2svg, libwmf) trust what a
// metafile says about itself and write its texts into their SVG as they find them, so the
// records are checked and their texts taken out before a converter sees them; the texts are put
// back into the SVG, escaped, afterwards.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QString>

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

/// A text taken out of the records: the converter writes the placeholder (as UTF-8), the picture
/// shows the text. The placeholder has one character for each of the record's `Units` (bytes or
/// 16-bit units); a converter that places each character itself writes it piece by piece.
struct TMetafileText {
    std::string Placeholder;
    QString Text;
    size_t Units = 0;
};

/// A metafile's records as a converter gets them.
struct TMetafileRecords {
    std::string Bytes;
    std::vector<TMetafileText> Texts;
};

/// Checks an enhanced metafile's records (sizes, pictures within their records) up to its end
/// record and takes out its texts (glyph indices become characters); false when the records are
/// damaged.
bool PrepareEnhanced(const std::string& bytes, TMetafileRecords& out);
/// The same for a Windows metafile (the placeable header left out); its header's largest record
/// and size are set to what the records hold. Texts are read in their font's code page.
bool PrepareWindows(const std::string& bytes, TMetafileRecords& out);

/// Whether a device-independent bitmap holds what its header says, with at most
/// kMaxMetafilePixels pixels: `headerSize` bytes at `dib` for its header and colours, and
/// `bitsSize` bytes of pixels (when `packed`, the pixels follow the colours within `headerSize`
/// and `bitsSize` is not used).
bool DibFits(const char* dib, size_t headerSize, size_t bitsSize, bool packed);

/// The characters of the glyph indices in the font `family` (a character none of the font's
/// characters has becomes a space).
QString GlyphText(const QString& family, const std::vector<uint16_t>& glyphs);
/// Bytes in the code page of a font's character set (Windows charset numbers).
QString CharsetText(const std::string& bytes, int charset);
/// Where the converter wrote each text's placeholder (or a piece of it) inside a text element, in
/// order, the text (or its piece) as XML character data; a text element that is no placeholder
/// stays as it is.
std::string PutTextsBack(const std::string& svg, const std::vector<TMetafileText>& texts);

} // namespace ui_detail
