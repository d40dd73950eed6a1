// The stored form of a band: a binary component stream. After the signature "TPF0" come the
// class name and the component name as short strings, then the properties, each a short-string
// name followed by a typed value, ended by a zero byte, and an empty list of child components.
// Lists of items are collections: one list of properties per item. Nested objects are written as
// dotted property names ("Font.Name", "Lines.Strings", "Picture.Data"). Values are written only
// when they differ from their defaults, so a reader starts from a fresh band.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lib/print/Mprnband.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// Value types of the stream.
enum : uint8_t {
    // These numbers are part of the stored format, so renumbering one makes existing streams
    // unreadable. Zero doubles as the end mark of lists, items and property runs. That works
    // because a listed value starts with a non-zero tag and a property name starts with its
    // length.
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaCollection = 14,
};

const char* const kSignature = "TPF0";
// In this table and the next two, a name's position is the numeric value of its enumerator. The
// writer indexes the table by the enum, and Enum() returns the position for the caller to cast
// back, so table and enum must keep the same order.
const char* const kAlignNames[] = {"maLeftTop", "maRightBottom", "maCenter"};
const char* const kRotationNames[] = {"frot0", "frot90", "frot180", "frot270"};
const char* const kPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
// Indexes 0 to 3 of the margins, frames and distances. The side comes last in "TextFrameLeft" but
// first in "LeftMargin", which is why margins are matched apart from the names that SideOf
// handles.
const char* const kSides[] = {"Left", "Top", "Right", "Bottom"};
const char* const kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
// Runs parallel to kStyleNames: entry i of one belongs to entry i of the other. Set and FontStyles
// walk both with one index and a fixed bound of 4, so a new style needs a change in all of these
// places.
const TFontStyle kStyleBits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};

// Being noreturn lets functions such as Int() and Enum() end in a call to it without returning a
// value.
[[noreturn]] void Fail(const AnsiString& what)
{
    throw EReadError("Error reading band: " + what);
}

// The 80-bit extended form, built from its fields so that the bytes do not depend on the
// compiler's long double: the 64-bit significand with its integer bit, then the sign and the
// exponent (bias 16383), all little-endian.
void EncodeExtended(double v, char out[10])
{
    // For zero both fields stay 0, and the sign is still taken from the value below, so -0.0 keeps
    // its sign through a round trip.
    uint64_t significand = 0;
    int exponent = 0;
    if (std::isnan(v)) {
        // The integer bit plus the top fraction bit. A set fraction bit is what tells
        // DecodeExtended a NaN from an infinity, which has the integer bit alone.
        significand = 0xC000000000000000u;
        exponent = 0x7FFF;
    } else if (std::isinf(v)) {
        significand = 0x8000000000000000u;
        exponent = 0x7FFF;
    } else if (v != 0) {
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e); // 0.5 <= m < 1, exact in 64 bits
        // Since m is at least 0.5, m * 2^64 has bit 63 set, which is the explicit integer bit. For
        // 1.5, frexp gives m = 0.75 and e = 1, so the significand is 0xC000000000000000 and the
        // exponent is 1 - 1 + 16383 = 16383.
        significand = uint64_t(std::ldexp(m, 64));
        exponent = e - 1 + 16383;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = char(significand >> (8 * i));
    const unsigned top = unsigned(exponent) | (std::signbit(v) ? 0x8000u : 0u);
    out[8] = char(top & 0xFF);
    out[9] = char(top >> 8);
}

double DecodeExtended(const char in[10])
{
    uint64_t significand = 0;
    // The step through uint8_t matters: where char is signed, a byte such as 0xC0 would otherwise
    // be sign-extended and set the bits above it.
    for (int i = 0; i < 8; ++i)
        significand |= uint64_t(uint8_t(in[i])) << (8 * i);
    const unsigned top = unsigned(uint8_t(in[8])) | unsigned(uint8_t(in[9])) << 8;
    const int exponent = int(top & 0x7FFF);
    const bool negative = (top & 0x8000) != 0;
    // The significand counts units of 2^-63, hence the extra 63 taken off the exponent:
    // 0xC000000000000000 with exponent 16383 gives 1.5 again. An exponent field of 0 is scaled
    // like 1, as the format's denormals require. The left shift in the infinity test drops the
    // integer bit, so only the fraction decides.
    double v = 0;
    if (exponent == 0x7FFF)
        v = (significand << 1) == 0 ? HUGE_VAL : std::nan("");
    else if (significand != 0)
        v = std::ldexp(double(significand), std::max(exponent, 1) - 16383 - 63);
    return negative ? -v : v;
}

// --- writing ---------------------------------------------------------------------------------------

class TBandWriter {
public:
    // The bytes written so far. It is open to callers because BitmapToBmp and PictureData use the
    // writer as a plain byte buffer and append whole blocks, and WriteComponent starts it with the
    // signature.
    AnsiString Out;

    void Byte(uint8_t b) { Out.push_back(char(b)); }
    void Raw32(int32_t v)
    {
        // Lowest byte first, independent of the machine's byte order: 300 is 0x12C and becomes 2C
        // 01 00 00. The unsigned cast keeps the shift free of sign bits.
        for (int i = 0; i < 4; ++i)
            Byte(uint8_t(uint32_t(v) >> (8 * i)));
    }
    void ShortStr(const AnsiString& s)
    {
        // The length has to fit in one byte, so text beyond 255 bytes is cut here. Values that may
        // be longer go through StrValue, which switches to a four-byte length instead.
        const size_t n = std::min<size_t>(s.size(), 255);
        Byte(uint8_t(n));
        Out.append(s, 0, n);
    }

    // Picks the narrowest of the three integer types that holds the value, and TBandReader::Int
    // accepts any of them. 127 takes one byte after its tag, 200 no longer fits int8 and takes two
    // (C8 00), and 40000 takes four.
    void Int(const AnsiString& name, int64_t v)
    {
        ShortStr(name);
        if (v >= -128 && v <= 127) {
            Byte(vaInt8);
            Byte(uint8_t(int8_t(v)));
        } else if (v >= -32768 && v <= 32767) {
            Byte(vaInt16);
            Byte(uint8_t(v & 0xFF));
            Byte(uint8_t((v >> 8) & 0xFF));
        } else {
            Byte(vaInt32);
            Raw32(int32_t(v));
        }
    }
    void Bool(const AnsiString& name, bool v)
    {
        ShortStr(name);
        Byte(v ? vaTrue : vaFalse);
    }
    // A value without a name, used both for named properties and for the entries of a string list.
    // A text of 255 bytes still gets the short form; 256 bytes is the first length that needs the
    // long one.
    void StrValue(const AnsiString& s)
    {
        if (s.size() <= 255) {
            Byte(vaString);
            ShortStr(s);
        } else {
            Byte(vaLString);
            Raw32(int32_t(s.size()));
            Out += s;
        }
    }
    void Str(const AnsiString& name, const AnsiString& s)
    {
        ShortStr(name);
        StrValue(s);
    }
    void Ident(const AnsiString& name, const char* id)
    {
        ShortStr(name);
        Byte(vaIdent);
        ShortStr(id);
    }
    // A double is stored at full extended width even when it is a whole number; the reader's
    // Double() accepts integers as well.
    void Double(const AnsiString& name, double v)
    {
        ShortStr(name);
        Byte(vaExtended);
        char bytes[10];
        EncodeExtended(v, bytes);
        Out.append(bytes, 10);
    }
    void Set(const AnsiString& name, TFontStyles v)
    {
        ShortStr(name);
        Byte(vaSet);
        for (int i = 0; i < 4; ++i)
            if (v.Contains(kStyleBits[i]))
                ShortStr(kStyleNames[i]);
        ShortStr("");
    }
    // The size is stored before the data, so the content may hold any bytes, including zeros that
    // would end a list elsewhere.
    void Binary(const AnsiString& name, const AnsiString& data)
    {
        ShortStr(name);
        Byte(vaBinary);
        Raw32(int32_t(data.size()));
        Out += data;
    }
    // Each entry carries its own type tag, so an empty line is stored as vaString with length 0
    // and cannot be mistaken for the closing vaNull.
    void Strings(const AnsiString& name, const TStrings* list)
    {
        ShortStr(name);
        Byte(vaList);
        for (int i = 0; i < list->Count(); ++i)
            StrValue(list->Get(i));
        Byte(vaNull);
    }
    // Each item is framed as vaList, its properties, vaNull, and one more vaNull closes the
    // collection. An empty collection is therefore just the tag and one zero. `props` writes only
    // the item's properties and must leave the framing to this method.
    template <class Items, class Props> void Collection(const AnsiString& name, const Items* items, Props props)
    {
        ShortStr(name);
        Byte(vaCollection);
        for (int i = 0; i < items->Count(); ++i) {
            Byte(vaList);
            props(items->Items(i));
            Byte(vaNull);
        }
        Byte(vaNull);
    }
};

// A bitmap as a BMP file of 32 bits per pixel, bottom-up.
AnsiString BitmapToBmp(const TBitmap* source)
{
    // Work on a copy, because the pixel format is about to be changed and the source is const. At
    // 32 bits per pixel a row is w * 4 bytes, already a multiple of four, so the rows need no
    // padding.
    TBitmap bmp;
    bmp.Assign(source);
    bmp.SetPixelFormat(pf32bit);
    const int w = bmp.Width(), h = bmp.Height();
    const int32_t imageSize = w * h * 4;
    TBandWriter out;
    out.Byte('B');
    out.Byte('M');
    // File size: a 14-byte file header, a 40-byte info header and the pixels. A bitmap of 2 by 1
    // has 8 bytes of pixels and gives 62. The field at the fifth position, 14 + 40, is where the
    // pixels start.
    out.Raw32(14 + 40 + imageSize);
    out.Raw32(0);
    out.Raw32(14 + 40);
    out.Raw32(40);
    out.Raw32(w);
    out.Raw32(h);
    out.Byte(1); // planes
    out.Byte(0);
    out.Byte(32); // bits per pixel
    out.Byte(0);
    out.Raw32(0); // no compression
    out.Raw32(imageSize);
    out.Raw32(3780); // 96 pixels per inch as pixels per metre
    out.Raw32(3780);
    out.Raw32(0);
    out.Raw32(0);
    // A positive height in the header means the bottom row comes first, so the rows are written
    // from h - 1 down to 0. BmpToBitmap turns them round again.
    for (int y = h - 1; y >= 0; --y)
        out.Out.append(reinterpret_cast<const char*>(bmp.ScanLine(y)), size_t(w) * 4);
    return out.Out;
}

// The picture's graphic data: the graphic's class name, then its size and bytes: a metafile's
// own bytes ("TMetafile"), a bitmap's BMP bytes ("TBitmap"). Graphics of other kinds are stored
// as the bitmap they draw.
AnsiString PictureData(TPicture* picture)
{
    // The graphic must not be null, since the last branch below reads its size. WriteField calls
    // this only after checking that there is a graphic and that it is not empty.
    TGraphic* g = picture->Graphic();
    TBandWriter out;
    if (auto* metafile = dynamic_cast<TMetafile*>(g)) {
        out.ShortStr("TMetafile");
        out.Raw32(int32_t(metafile->Bytes().size()));
        out.Out += metafile->Bytes();
        return out.Out;
    }
    AnsiString bmp;
    if (auto* bitmap = dynamic_cast<TBitmap*>(g)) {
        bmp = BitmapToBmp(bitmap);
    } else {
        // The kind of graphic is lost here: it is rendered at its own size and comes back from
        // ReadPictureData as a TBitmap.
        TBitmap drawn(g->Width(), g->Height(), pf32bit);
        drawn.Canvas()->Draw(0, 0, g);
        bmp = BitmapToBmp(&drawn);
    }
    out.ShortStr("TBitmap");
    out.Raw32(int32_t(bmp.size()));
    out.Out += bmp;
    return out.Out;
}

// Each constant compared here has to equal the value a newly added column starts with, because a
// skipped property is never set by the reader. Changing a default in the class without changing it
// here alters how stored bands load.
void WriteColumn(TBandWriter& w, const TMPrintColumn* c)
{
    if (!c->Name().empty())
        w.Str("Name", c->Name());
    if (!c->Active())
        w.Bool("Active", false);
    if (c->TextWidth() != 1)
        w.Int("TextWidth", c->TextWidth());
    if (c->Width() != 100)
        w.Int("Width", c->Width());
}

// Follows the same rule as WriteColumn, with heights in place of widths: an unnamed, active row of
// TextHeight 1 and Height 100 is stored as an item with no properties at all.
void WriteRow(TBandWriter& w, const TMPrintRow* r)
{
    if (!r->Name().empty())
        w.Str("Name", r->Name());
    if (!r->Active())
        w.Bool("Active", false);
    if (r->TextHeight() != 1)
        w.Int("TextHeight", r->TextHeight());
    if (r->Height() != 100)
        w.Int("Height", r->Height());
}

void WriteStyle(TBandWriter& w, const TMPrintStyle* s)
{
    if (!s->Name().empty())
        w.Str("Name", s->Name());
    // Charset, color, height and name are written whatever their values, so a stored style does
    // not depend on the font a new style starts with. Only pitch and style are left out at their
    // defaults.
    const TFont* f = s->Font();
    w.Int("Font.Charset", f->Charset());
    w.Int("Font.Color", f->Color());
    w.Int("Font.Height", f->Height());
    w.Str("Font.Name", f->Name());
    if (f->Pitch() != fpDefault)
        w.Ident("Font.Pitch", kPitchNames[f->Pitch()]);
    if (f->Style() != TFontStyles())
        w.Set("Font.Style", f->Style());
    if (s->Spacing() != 0)
        w.Double("Spacing", s->Spacing());
    // Builds "LeftMargin", "TopMargin", "RightMargin" and "BottomMargin"; a margin of 0 is left
    // out.
    for (int i = 0; i < 4; ++i)
        if (s->GetMargin(i) != 0)
            w.Double(AnsiString(kSides[i]) + "Margin", s->GetMargin(i));
    if (s->FontQuality() != 0)
        w.Int("FontQuality", s->FontQuality());
    if (s->TextModeStyle() != TFontStyles())
        w.Set("TextModeStyle", s->TextModeStyle());
    if (s->BreakFactor() != 5)
        w.Int("BreakFactor", s->BreakFactor());
    if (s->CharSpacing() != 0)
        w.Double("CharSpacing", s->CharSpacing());
}

// Adding a property takes a line here and a matching branch in ReadFieldProp. A name that
// ReadFieldProp does not accept makes the reading of the whole band fail, not just of that
// property.
void WriteField(TBandWriter& w, const TMPrintField* f)
{
    if (!f->Name().empty())
        w.Str("Name", f->Name());
    if (f->Lines()->Count() > 0)
        w.Strings("Lines.Strings", f->Lines());
    for (int i = 0; i < 4; ++i)
        if (f->GetTextFrame(i) != 0)
            w.Int(AnsiString("TextFrame") + kSides[i], f->GetTextFrame(i));
    if (f->AlignmentH() != maLeftTop)
        w.Ident("AlignmentH", kAlignNames[f->AlignmentH()]);
    if (f->AlignmentV() != maLeftTop)
        w.Ident("AlignmentV", kAlignNames[f->AlignmentV()]);
    if (f->Rotation() != frot0)
        w.Ident("Rotation", kRotationNames[f->Rotation()]);
    if (f->AdjustRows())
        w.Bool("AdjustRows", true);
    for (int i = 0; i < 4; ++i)
        if (f->GetFrame(i) != 0)
            w.Int(AnsiString("Frame") + kSides[i], f->GetFrame(i));
    if (f->FrameColor() != 0)
        w.Int("FrameColor", f->FrameColor());
    if (f->Background())
        w.Bool("Background", true);
    // 16777215 is 0xFFFFFF, white, so an omitted background color means white, while an omitted
    // FrameColor means 0, black.
    if (f->BackgroundColor() != 16777215)
        w.Int("BackgroundColor", f->BackgroundColor());
    if (const TGraphic* g = f->Picture()->Graphic(); g && !g->Empty())
        w.Binary("Picture.Data", PictureData(f->Picture()));
    if (f->PPI() != 150)
        w.Int("PPI", f->PPI());
    for (int i = 0; i < 4; ++i)
        if (f->GetTextDistance(i) != 0)
            w.Int(AnsiString("TextDistance") + kSides[i], f->GetTextDistance(i));
    for (int i = 0; i < 4; ++i)
        if (f->GetDistance(i) != 0)
            w.Int(AnsiString("Distance") + kSides[i], f->GetDistance(i));
    if (f->OwnerDraw())
        w.Bool("OwnerDraw", true);
    if (f->AutoBreak())
        w.Bool("AutoBreak", true);
    if (!f->StoreDetails())
        w.Bool("StoreDetails", false);
    if (f->FinallyHidden())
        w.Bool("FinallyHidden", true);
    // Integers that the field hands over with their own names. On reading they have no branch of
    // their own: ReadFieldProp offers unknown integer names back to the field through
    // ReadStoredValue.
    for (const TMPrintStoredValue& v : f->GetStoredValues())
        w.Int(v.Name, v.Value);
}

// --- reading ---------------------------------------------------------------------------------------

class TBandReader {
public:
    explicit TBandReader(const AnsiString& s) : S(s) {}

    // A reference, not a copy: the string handed to the constructor must outlive the reader.
    const AnsiString& S;
    // Index of the next unread byte. It never passes S.size(), and Bytes() relies on that. Code
    // that steps it by hand does so only after Peek() has proved that a byte is there.
    size_t Pos = 0;

    uint8_t Byte()
    {
        if (Pos >= S.size())
            Fail("unexpected end of stream");
        return uint8_t(S[Pos++]);
    }
    uint8_t Peek() const
    {
        if (Pos >= S.size())
            Fail("unexpected end of stream");
        return uint8_t(S[Pos]);
    }
    // Comparing with what is left, not adding n to Pos, keeps a huge length from wrapping round. A
    // failed read leaves Pos where it was.
    AnsiString Bytes(size_t n)
    {
        if (n > S.size() - Pos)
            Fail("unexpected end of stream");
        AnsiString out = S.substr(Pos, n);
        Pos += n;
        return out;
    }
    int32_t Raw32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    AnsiString ShortStr() { return Bytes(Byte()); }

    int64_t Int()
    {
        // Reads the type tag first and then as many bytes as that type has, so the caller need not
        // know which width the writer chose.
        switch (Byte()) {
        case vaInt8: return int8_t(Byte());
        case vaInt16: {
            // The two declarators are evaluated in order, so the low byte is read first. The
            // result is cast through int16_t to restore the sign: D4 FE gives 0xFED4, which is
            // -300.
            const uint16_t lo = Byte(), hi = Byte();
            return int16_t(uint16_t(lo | (hi << 8)));
        }
        case vaInt32: return Raw32();
        default: Fail("integer expected");
        }
    }
    bool Bool()
    {
        switch (Byte()) {
        case vaTrue: return true;
        case vaFalse: return false;
        default: Fail("boolean expected");
        }
    }
    AnsiString Str()
    {
        switch (Byte()) {
        case vaString: return ShortStr();
        case vaLString: {
            // The length is stored as a signed number. A negative one is refused before the cast
            // to size_t would turn it into an enormous size.
            const int32_t n = Raw32();
            if (n < 0)
                Fail("bad string length");
            return Bytes(size_t(n));
        }
        default: Fail("string expected");
        }
    }
    AnsiString Ident()
    {
        if (Byte() != vaIdent)
            Fail("identifier expected");
        return ShortStr();
    }
    double Double()
    {
        // Only peeked at, because Int() wants to read the tag itself when the number was stored as
        // an integer.
        const uint8_t type = Peek();
        if (type != vaExtended)
            return double(Int());
        ++Pos;
        return DecodeExtended(Bytes(10).data());
    }
    std::vector<AnsiString> SetIdents()
    {
        if (Byte() != vaSet)
            Fail("set expected");
        std::vector<AnsiString> out;
        // The set has no count: names follow one another until a string of length zero, which is
        // read but not kept.
        for (AnsiString id = ShortStr(); !id.empty(); id = ShortStr())
            out.push_back(id);
        return out;
    }
    TFontStyles FontStyles()
    {
        TFontStyles set;
        for (const AnsiString& id : SetIdents()) {
            // Linear search by name. A style the table does not hold is an error and is not
            // skipped, so a set is never read in part without notice.
            int i = 0;
            while (i < 4 && id != kStyleNames[i])
                ++i;
            if (i == 4)
                Fail("unknown font style " + id);
            set << kStyleBits[i];
        }
        return set;
    }
    AnsiString Binary()
    {
        if (Byte() != vaBinary)
            Fail("binary data expected");
        const int32_t n = Raw32();
        if (n < 0)
            Fail("bad data length");
        return Bytes(size_t(n));
    }
    // N is taken from the table itself, so the search covers exactly its names. The comparison is
    // exact, including upper and lower case.
    template <size_t N> int Enum(const char* const (&names)[N])
    {
        const AnsiString id = Ident();
        for (size_t i = 0; i < N; ++i)
            if (id == names[i])
                return int(i);
        Fail("unknown value " + id);
    }
    // Reads a collection's items: `add` makes an item and `prop` reads one of its properties,
    // answering false for a name it does not know.
    template <class Add, class Prop> void Collection(Add add, Prop prop)
    {
        // Items are added to what the collection already holds; nothing is cleared first. If a
        // property fails to read, the item made for it stays in the collection and the exception
        // goes on to the caller.
        if (Byte() != vaCollection)
            Fail("collection expected");
        while (Peek() != vaNull) {
            // Items may be preceded by an integer. It is read to get past it and then dropped; the
            // items keep the order of the stream.
            if (Peek() != vaList)
                Int(); // an item's order value
            if (Byte() != vaList)
                Fail("collection item expected");
            auto* item = add();
            bool named = false;
            while (Peek() != vaNull) {
                const AnsiString name = ShortStr();
                // The name is handled here for all four kinds of item, which is why the
                // Read...Prop functions have no branch for it. The flag is needed because an item
                // may give itself a name when it is made, as TMPrintStyle does.
                if (name == "Name") {
                    item->SetName(Str());
                    named = true;
                } else if (!prop(item, name)) {
                    Fail("unknown property " + name);
                }
            }
            // Steps over the zero that ended the item, which Peek() has seen but not consumed. The
            // same is done for the end of the collection below.
            ++Pos;
            // An item stored without a name had none.
            if (!named)
                item->SetName("");
        }
        ++Pos;
    }
};

// A BMP file of 24 or 32 bits per pixel into a bitmap.
void BmpToBitmap(const AnsiString& data, TBitmap* bitmap)
{
    TBandReader r(data);
    if (r.Bytes(2) != "BM")
        Fail("bitmap expected");
    r.Raw32();
    r.Raw32();
    const int32_t offset = r.Raw32();
    const int32_t headerSize = r.Raw32();
    const int32_t w = r.Raw32();
    const int32_t h = r.Raw32();
    r.Byte();
    r.Byte();
    const int bpp = r.Byte() | (r.Byte() << 8);
    const int32_t compression = r.Raw32();
    // These limits must hold before the arithmetic below. Bounding h on both sides makes -h
    // representable, and offset <= data.size() keeps the later subtraction from wrapping. A header
    // larger than 40 bytes is accepted, since the pixels are found by the stored offset.
    if (headerSize < 40 || w <= 0 || h == 0 || w > 65535 || h > 65535 || h < -65535 || (bpp != 24 && bpp != 32)
        || compression != 0 || offset < 54 || size_t(offset) > data.size())
        Fail("unsupported bitmap");
    const int height = h < 0 ? -h : h;
    // File rows are padded to a multiple of four bytes. At 24 bits, 5 pixels take 15 bytes, and
    // (15 + 3) & ~3 gives a stride of 16. At 32 bits the rounding changes nothing.
    const size_t stride = (size_t(w) * size_t(bpp / 8) + 3) & ~size_t(3);
    if (stride * size_t(height) > data.size() - size_t(offset))
        Fail("bitmap data too short");
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(w, height);
    for (int row = 0; row < height; ++row) {
        // With a positive height the first row of the file is the bottom one: of 3 rows, row 0
        // goes to y = 2. A negative height means top-down, and the rows keep their order.
        const int y = h > 0 ? height - 1 - row : row;
        const char* src = data.data() + offset + stride * size_t(row);
        uint8_t* dst = bitmap->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const char* px = src + size_t(x) * size_t(bpp / 8);
            // Bytes keep their order from file to bitmap. A 24-bit pixel has no fourth byte, so it
            // is filled with 255.
            dst[4 * x] = uint8_t(px[0]);
            dst[4 * x + 1] = uint8_t(px[1]);
            dst[4 * x + 2] = uint8_t(px[2]);
            dst[4 * x + 3] = bpp == 32 ? uint8_t(px[3]) : 255;
        }
    }
}

void ReadPictureData(const AnsiString& data, TPicture* picture)
{
    TBandReader r(data);
    // The counterpart of PictureData. The class name decides how the sized block after it is
    // decoded, and the picture is set only once the decoding has succeeded, so a damaged block
    // leaves the picture as it was.
    const AnsiString cls = r.ShortStr();
    if (cls != "TBitmap" && cls != "TMetafile")
        Fail("unknown graphic class " + cls);
    const int32_t n = r.Raw32();
    if (n < 0)
        Fail("bad graphic size");
    if (cls == "TMetafile") {
        TMetafile metafile;
        // Turns the metafile's own exception into the read error that the rest of the reader
        // raises, so callers see one type for a damaged picture.
        try {
            metafile.LoadFromBytes(r.Bytes(size_t(n)));
        } catch (const EFOpenError& e) {
            Fail("damaged metafile: " + e.Message);
        }
        picture->SetGraphic(&metafile);
        return;
    }
    TBitmap bitmap;
    BmpToBitmap(r.Bytes(size_t(n)), &bitmap);
    picture->SetGraphic(&bitmap);
}

// Returns false without reading anything when the name is unknown, and Collection then raises the
// error. The values go through the setters, so whatever limits those apply also hold for stored
// data.
bool ReadColumnProp(TBandReader& r, TMPrintColumn* c, const AnsiString& name)
{
    if (name == "Active")
        c->SetActive(r.Bool());
    else if (name == "TextWidth")
        c->SetTextWidth(int(r.Int()));
    else if (name == "Width")
        c->SetWidth(int(r.Int()));
    else
        return false;
    return true;
}

bool ReadRowProp(TBandReader& r, TMPrintRow* row, const AnsiString& name)
{
    if (name == "Active")
        row->SetActive(r.Bool());
    else if (name == "TextHeight")
        row->SetTextHeight(int(r.Int()));
    else if (name == "Height")
        row->SetHeight(int(r.Int()));
    else
        return false;
    return true;
}

bool ReadStyleProp(TBandReader& r, TMPrintStyle* s, const AnsiString& name)
{
    // The font is changed in place through the style, so its change event is active while the
    // properties are read.
    TFont* f = s->Font();
    if (name == "Font.Charset")
        f->SetCharset(TFontCharset(r.Int()));
    else if (name == "Font.Color")
        f->SetColor(TColor(r.Int()));
    else if (name == "Font.Height")
        f->SetHeight(int(r.Int()));
    else if (name == "Font.Name")
        f->SetName(r.Str());
    else if (name == "Font.Pitch")
        f->SetPitch(TFontPitch(r.Enum(kPitchNames)));
    else if (name == "Font.Style")
        f->SetStyle(r.FontStyles());
    else if (name == "Spacing")
        s->SetSpacing(r.Double());
    else if (name == "FontQuality")
        s->SetFontQuality(int(r.Int()));
    else if (name == "TextModeStyle")
        s->SetTextModeStyle(r.FontStyles());
    else if (name == "BreakFactor")
        s->SetBreakFactor(int(r.Int()));
    else if (name == "CharSpacing")
        s->SetCharSpacing(r.Double());
    else {
        // Margins are tried last, by building the four possible names, because their side stands
        // in front and SideOf matches only a leading prefix.
        for (int i = 0; i < 4; ++i)
            if (name == AnsiString(kSides[i]) + "Margin") {
                s->SetMargin(i, r.Double());
                return true;
            }
        return false;
    }
    return true;
}

// One of the four indexed properties "<prefix>Left" .. "<prefix>Bottom": its index, or -1.
int SideOf(const AnsiString& name, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // A name shorter than the prefix fails here too, so the next compare never starts beyond its
    // end. "FrameColor" passes this test for "Frame" but matches no side and gives -1, which lets
    // ReadFieldProp go on to its own branch.
    if (name.compare(0, n, prefix) != 0)
        return -1;
    for (int i = 0; i < 4; ++i)
        if (name.compare(n, AnsiString::npos, kSides[i]) == 0)
            return i;
    return -1;
}

bool ReadFieldProp(TBandReader& r, TMPrintField* f, const AnsiString& name)
{
    int side = -1;
    if (name == "Lines.Strings") {
        if (r.Byte() != vaList)
            Fail("list expected");
        // The lines are gathered in a temporary list and handed over in one call, so a list that
        // breaks off half-way does not touch the field's text.
        TStringList lines;
        while (r.Peek() != vaNull)
            lines.Add(r.Str());
        ++r.Pos;
        f->SetLines(&lines);
    } else if ((side = SideOf(name, "TextFrame")) >= 0)
        f->SetTextFrame(side, int(r.Int()));
    else if ((side = SideOf(name, "TextDistance")) >= 0)
        f->SetTextDistance(side, int(r.Int()));
    else if ((side = SideOf(name, "Frame")) >= 0)
        f->SetFrame(side, int(r.Int()));
    else if ((side = SideOf(name, "Distance")) >= 0)
        f->SetDistance(side, int(r.Int()));
    else if (name == "AlignmentH")
        f->SetAlignmentH(TMAlignment(r.Enum(kAlignNames)));
    else if (name == "AlignmentV")
        f->SetAlignmentV(TMAlignment(r.Enum(kAlignNames)));
    else if (name == "Rotation")
        f->SetRotation(TMPrintFontRotation(r.Enum(kRotationNames)));
    else if (name == "AdjustRows")
        f->SetAdjustRows(r.Bool());
    else if (name == "FrameColor")
        f->SetFrameColor(TColor(r.Int()));
    else if (name == "Background")
        f->SetBackground(r.Bool());
    else if (name == "BackgroundColor")
        f->SetBackgroundColor(TColor(r.Int()));
    else if (name == "Picture.Data")
        ReadPictureData(r.Binary(), f->Picture());
    else if (name == "PPI")
        f->SetPPI(int(r.Int()));
    else if (name == "OwnerDraw")
        f->SetOwnerDraw(r.Bool());
    else if (name == "AutoBreak")
        f->SetAutoBreak(r.Bool());
    else if (name == "StoreDetails")
        f->SetStoreDetails(r.Bool());
    else if (name == "FinallyHidden")
        f->SetFinallyHidden(r.Bool());
    else if (name == "TextFontStyle")
        f->ReadTextFontStyle(r.SetIdents());
    else {
        // Last resort: an integer under a name not listed above is offered to the field. The type
        // is checked first, so that an unknown name with another kind of value is reported as
        // unknown and not as "integer expected". If the field declines, Pos goes back to the
        // value.
        const size_t at = r.Pos;
        const uint8_t type = r.Peek();
        if (type != vaInt8 && type != vaInt16 && type != vaInt32)
            return false;
        const int value = int(r.Int());
        if (!f->ReadStoredValue(name, value)) {
            r.Pos = at;
            return false;
        }
    }
    return true;
}

} // namespace

AnsiString TMPrintBand::WriteComponent() const
{
    // The order of the calls is the order of the bytes. ReadComponent demands the signature, class
    // name and component name in exactly this order; the properties after them may come in any
    // order.
    TBandWriter w;
    w.Out = kSignature;
    w.ShortStr(ClassName());
    w.ShortStr(Name());
    if (Tag() != 0)
        w.Int("Tag", Tag());
    w.Collection("Columns", FColumns.get(), [&](TCollectionItem* i) { WriteColumn(w, static_cast<TMPrintColumn*>(i)); });
    w.Collection("Rows", FRows.get(), [&](TCollectionItem* i) { WriteRow(w, static_cast<TMPrintRow*>(i)); });
    w.Collection("Styles", FStyles.get(), [&](TCollectionItem* i) { WriteStyle(w, static_cast<TMPrintStyle*>(i)); });
    w.Collection("Fields", FFields.get(), [&](TCollectionItem* i) { WriteField(w, static_cast<TMPrintField*>(i)); });
    if (FTextCondensed)
        w.Bool("TextCondensed", true);
    w.Byte(vaNull); // end of the properties
    w.Byte(vaNull); // no child components
    return w.Out;
}

void TMPrintBand::ReadComponent(const AnsiString& AStream)
{
    TBandReader r(AStream);
    if (r.Bytes(4) != kSignature)
        Fail("invalid stream format");
    // The class name must be exactly this object's own. The check comes before any state or
    // property is changed, so a foreign stream leaves the band untouched.
    const AnsiString cls = r.ShortStr();
    if (cls != ClassName())
        Fail("class " + cls + " expected " + ClassName());
    IncludeState(csLoading);
    IncludeState(csReading);
    {
        // A stream that fails half-way leaves the band out of its loading state.
        TScopeFail unload([this] {
            ExcludeState(csReading);
            ExcludeState(csLoading);
        });
        SetName(r.ShortStr());
        // A property name starts with its length, so a zero byte here can only be the end of the
        // list. An unknown name stops the reading, because its value is not skipped.
        while (r.Peek() != vaNull) {
            const AnsiString name = r.ShortStr();
            if (name == "Tag")
                SetTag(intptr_t(r.Int()));
            else if (name == "Columns")
                r.Collection([&] { return FColumns->Add(); },
                             [&](TMPrintColumn* c, const AnsiString& n) { return ReadColumnProp(r, c, n); });
            else if (name == "Rows")
                r.Collection([&] { return FRows->Add(); },
                             [&](TMPrintRow* row, const AnsiString& n) { return ReadRowProp(r, row, n); });
            else if (name == "Styles")
                r.Collection([&] { return FStyles->Add(); },
                             [&](TMPrintStyle* s, const AnsiString& n) { return ReadStyleProp(r, s, n); });
            else if (name == "Fields")
                r.Collection([&] { return FFields->Add(); },
                             [&](TMPrintField* f, const AnsiString& n) { return ReadFieldProp(r, f, n); });
            else if (name == "TextCondensed")
                SetTextCondensed(r.Bool());
            else
                Fail("unknown property " + name);
        }
        ++r.Pos;
        if (r.Byte() != vaNull)
            Fail("child components are not supported");
    }
    // Reading is over before ReadState runs, but csLoading has not been cleared here yet. Loaded
    // comes last, when all properties are in place.
    ExcludeState(csReading);
    ReadState();
    Loaded();
}
