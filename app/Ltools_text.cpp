// The toolbox's text, number and debug helpers: Polish letters between code sets, cutting and
// filling texts, VAT-rate texts, hex and packed-decimal conversion, EAN-13 and the debug log.

#include <cmath>
#include <memory>

#include "app/KSTools_p.h"
#include "app/Ltools.h"
#include "lib/data/MLgExt.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlText.h"

namespace {

using kstools_detail::kCrLf;

const char* const kModule = "kstools_LTools";

// One row per code set; the columns are Ą Ć Ę Ł Ń Ó Ś Ż Ź ą ć ę ł ń ó ś ż ź.
const unsigned char PlCodeTable[14][18] = {
    { 0xa4, 0x8f, 0xa8, 0x9d, 0xe3, 0xe0, 0x97, 0xbd, 0x8d, 0xa5, 0x86, 0xa9, 0x88, 0xe4, 0xa2, 0x98, 0xbe, 0xab },
    { 0x8f, 0x95, 0x90, 0x9c, 0xa5, 0xa3, 0x98, 0xa1, 0xa0, 0x86, 0x8d, 0x91, 0x92, 0xa4, 0xa2, 0x9e, 0xa7, 0xa6 },
    { 0xa5, 0xc6, 0xca, 0xa3, 0xd1, 0xd3, 0x8c, 0xaf, 0x8f, 0xb9, 0xe6, 0xea, 0xb3, 0xf1, 0xf3, 0x9c, 0xbf, 0x9f },
    { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x87, 0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x8e, 0x8f, 0x91, 0x90 },
    { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8 },
    { 0x80, 0x82, 0x84, 0x8b, 0x8d, 0x8e, 0x92, 0x97, 0x99, 0xa0, 0xa2, 0xa4, 0xab, 0xad, 0xae, 0xb2, 0xb7, 0xb9 },
    { 0x41, 0x43, 0x45, 0x4c, 0x4e, 0x4f, 0x53, 0x5a, 0x5a, 0x61, 0x63, 0x65, 0x6c, 0x6e, 0x6f, 0x73, 0x7a, 0x7a },
    { 0xc0, 0xc3, 0xc6, 0xcc, 0xce, 0xd0, 0xd5, 0xdd, 0xdc, 0xe0, 0xe3, 0xe6, 0xec, 0xee, 0xf0, 0xf5, 0xfd, 0xfc },
    { 0x79, 0x78, 0x7a, 0x6c, 0x4e, 0x74, 0x53, 0x5a, 0x5a, 0x79, 0x78, 0x7a, 0x6c, 0x4e, 0x74, 0x53, 0x5a, 0x5a },
    { 0x79, 0x78, 0x7a, 0x6c, 0x7b, 0x74, 0x7c, 0x7d, 0x7e, 0x79, 0x78, 0x7a, 0x6c, 0x7b, 0x74, 0x7c, 0x7d, 0x7e },
    { 0x02, 0x01, 0x03, 0xf8, 0x04, 0x99, 0x05, 0x06, 0x06, 0x02, 0x01, 0x03, 0xf8, 0x04, 0x99, 0x05, 0x06, 0x06 },
    { 0xcc, 0xcd, 0xce, 0xcf, 0xd0, 0xd1, 0xd2, 0xd4, 0xd3, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xcb, 0xca },
    { 0x7b, 0x7d, 0x7f, 0x81, 0x83, 0x85, 0x87, 0x8b, 0x89, 0x7c, 0x7e, 0x80, 0x82, 0x84, 0x86, 0x88, 0x8c, 0x8a },
    { 0xb8, 0xb9, 0x7d, 0xba, 0xc0, 0xb6, 0xbb, 0xbf, 0xbc, 0xb8, 0xb9, 0x7d, 0xba, 0xc0, 0xb6, 0xbb, 0xbf, 0xbc },
};

// Opens the log for appending. InitDebug, DebugIt and DebugItHex each open it through here and
// close it again, so no handle is held between calls.
std::unique_ptr<TMFile> OpenDebugFile(const AnsiString& path)
{
    auto file = std::make_unique<TMFile>(nullptr);
    file->SetPath(path);
    file->SetReadOnly(false);
    file->Open();
    file->SetPointer(uint64_t(file->GetSize()));
    return file;
}

// The result is 0 to 15 for any character, so Hex2BinDigit can join two of them without masking.
// 'F' gives 15, while 'a' (0x61) gives 0x31 & 0x0f = 1.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Only upper-case digits are read; anything else gives its plain offset, as the original
    // byte arithmetic did, so lower-case letters do not convert.
    return (static_cast<unsigned char>(c) - '0') & 0x0f;
}

} // namespace

// Changes the text in place, byte for byte, so its length stays the same. From row 2 to row 6,
// 0xb9 in column 9 becomes 0x61; a byte the source row does not hold is left alone. With the
// default rows (2 and 2) nothing changes.
AnsiString& TLTools::plstring(AnsiString& text)
{
    const unsigned char* from = PlCodeTable[FromCodeSet];
    const unsigned char* to = PlCodeTable[ToCodeSet];
    for (char& ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        for (int col = 0; col < 18; ++col) {
            if (from[col] == c) {
                ch = static_cast<char>(to[col]);
                // Stopping here keeps the converted byte from being looked up again, and settles
                // rows that hold a byte twice: row 8 has 0x79 in columns 0 and 9, so going to row
                // 2 it gives 0xa5, never 0xb9.
                break;
            }
        }
    }
    return text;
}

// The dots count towards `max`: "abcdefgh" cut to 5 gives "ab...", and cut to 3 gives plain "abc"
// even with `ellipsis`. A negative `max` counts as 0 and gives an empty text.
AnsiString TLTools::StrMax(const AnsiString& text, int max, bool ellipsis)
{
    if (max < 0)
        max = 0;
    if (text.size() <= size_t(max))
        return text;
    AnsiString cut = text.substr(0, size_t(max));
    if (ellipsis && cut.size() > 3)
        cut.replace(cut.size() - 3, 3, "...");
    return cut;
}

// just_left keeps the left end and fills on the right; just_right does the opposite. "12345"
// brought to 3 is "123" or "345", and "7" filled with '0' to 3 is "700" or "007". A negative size
// empties the text.
AnsiString& TLTools::StrSize(AnsiString& text, int size, char fill, e_just padJust, e_just cutJust)
{
    const size_t n = size < 0 ? 0 : size_t(size);
    if (text.size() > n) {
        if (cutJust == just_left)
            text.resize(n);
        else
            text.erase(0, text.size() - n);
    } else if (text.size() < n) {
        const AnsiString pad(n - text.size(), fill);
        if (padJust == just_left)
            text += pad;
        else
            text.insert(0, pad);
    }
    return text;
}

AnsiString TLTools::Vat2Str(int rate)
{
    return rate == -1 ? AnsiString("zw") : IntToStr(rate);
}

// The match is exact, so "ZW" goes on to StrToInt and raises.
int TLTools::Str2Vat(const AnsiString& text)
{
    return text == "zw" ? -1 : StrToInt(text);
}

// From "ab;cd" with the stop character ";", start 1 gives "ab" and start 4 gives "cd". A start
// below 1 counts as 1, and one past the end gives an empty text. `out` is cleared before `text` is
// read, so the two must be different strings.
AnsiString TLTools::CopyTill(const AnsiString& text, AnsiString& out, const AnsiString& stopChars, int start)
{
    out.clear();
    for (size_t i = start < 1 ? 0 : size_t(start - 1); i < text.size(); ++i) {
        if (stopChars.find(text[i]) != AnsiString::npos)
            break;
        out += text[i];
    }
    return out;
}

bool TLTools::Is_Win_NT()
{
    return true;
}

// `out` needs room for 2 x `len` characters; the byte 0x3F becomes '3' then 'F'.
void TLTools::Bin2Hex(const unsigned char* data, char* out, int len)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < len; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
}

unsigned char TLTools::Hex2BinDigit(const char* p)
{
    return static_cast<unsigned char>((HexValue(p[0]) << 4) | HexValue(p[1]));
}

void TLTools::Hex2Bin(const char* hex, unsigned char* out, int len)
{
    for (int i = 0; i < len; ++i)
        out[i] = Hex2BinDigit(hex + 2 * i);
}

// "47" gives the byte 0x47 (71), not the number 47.
unsigned char TLTools::Dec2BinDigit(const char* p)
{
    return static_cast<unsigned char>(((p[0] - '0') << 4) | ((p[1] - '0') & 0x0f));
}

void TLTools::Dec2Bin(const char* dec, unsigned char* out, int len)
{
    // For the digits 0 to 9 Hex2BinDigit gives the same byte as Dec2BinDigit. Bin2Dec turns such
    // bytes back into the same digits.
    for (int i = 0; i < len; ++i)
        out[i] = Hex2BinDigit(dec + 2 * i);
}

void TLTools::Bin2Dec(const unsigned char* data, char* out, int len)
{
    for (int i = 0; i < len; ++i) {
        out[2 * i] = char('0' + (data[i] >> 4));
        out[2 * i + 1] = char('0' + (data[i] & 0x0f));
    }
}

int TLTools::Str2Int(const AnsiString& text, unsigned decimals)
{
    const long double value = TxfTools::FromString(text, 10, false).Value();
    // Scaling comes before rounding, so the wanted decimals survive: a value of 12.34 with
    // `decimals` 2 gives 1234.
    const long double scaled = TxfTools(value * std::pow(10.0L, (long double)decimals)).Round(0);
    // A value beyond 32 bits is refused rather than wrapped.
    if (!(scaled >= -2147483648.0L && scaled <= 2147483647.0L))
        throw EConvertError("'" + text + "' is not a valid integer value");
    // The range has to be checked before this cast, since converting a floating value that does
    // not fit an int is undefined. The check is a negated "inside the range", so a NaN, which
    // fails both comparisons, is refused as well.
    return int(scaled);
}

// Digits after the twelfth are dropped, an old check digit among them, so running it again on its
// own result changes nothing. A text without digits becomes thirteen zeros.
void TLTools::KorygujCyfreKontrolnaEAN13(AnsiString& text)
{
    AnsiString digits = TxTools(text).DelAnyOtherChar("0123456789");
    if (digits.size() > 12)
        digits.resize(12);
    while (digits.size() < 12)
        digits += '0';
    int sum = 0;
    // The weights alternate 1, 3 from the left. For 590123412345 the sum is 83, so the check digit
    // is 10 - 3 = 7 and the text becomes 5901234123457.
    for (size_t i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // A sum ending in 0 needs its own case: 10 - 0 would give 10, which is not a single digit.
    const int check = sum % 10 == 0 ? 0 : 10 - sum % 10;
    text = digits + char('0' + check);
}

AnsiString TLTools::WczytajSciezkeDoBinariow()
{
    AnsiString result;
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly("SOFTWARE\\VELMOR\\KVRWin\\Instalacja") && reg.ValueExists("Binaria"))
            result = Trim(reg.ReadString("Binaria"));
    } catch (...) {
        // An integer value or an unreadable store gives no path.
        result.clear();
    }
    // An empty path stays empty, so callers can tell "not set" from a folder; a lone "\" would
    // hide that.
    if (!result.empty() && result.back() != '\\')
        result += '\\';
    return result;
}

void TLTools::InitDebug(const AnsiString& path, TMLgExtTools* tools)
{
    DebugPath = path;
    try {
        auto file = OpenDebugFile(path);
        // The file is appended to, so earlier sessions stay in it and this empty line sets the new
        // one apart.
        file->WriteLine("", kCrLf);
        file->WriteLine(TMLgExtTools::GetString(tools, kModule, "oolsInitDebulineAnsiStri", 0,
                                                "--- [KOMUNIKACJA Z DNIA: ")
                            + TdtTools().ToString(fmt4YDateTime) + "] ---",
                        kCrLf);
        file->Close();
        // Set only after the header is written and the file closed, so a failure in any of these
        // steps does not turn logging on.
        DebugOn = true;
    } catch (...) {
        // A debug file that cannot be started leaves debugging as it was.
    }
}

void TLTools::DebugIt(const AnsiString& a, const AnsiString& b)
{
    if (!DebugOn)
        return;
    auto file = OpenDebugFile(DebugPath);
    file->WriteLine(TdtTools().ToString(fmtTimeHMSms) + " " + a + " " + b, kCrLf);
    file->Close();
}

// Builds rows of 16 bytes, hex on the left and characters on the right, and writes them all at
// once. A size of 20 gives two rows, the second with 4 bytes.
void TLTools::DebugItHex(const void* data, int size)
{
    if (!DebugOn)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    AnsiString out;
    const AnsiString stamp = TdtTools().ToString(fmtTimeHMSms);
    int offset = 0;
    // The test comes last, so a size of 0 still logs one row with the time stamp and blank
    // columns.
    do {
        AnsiString hex, chars;
        for (int i = offset; i < size && i < offset + 16; ++i) {
            hex += Format("%02X ", bytes[i]);
            // Control bytes become dots because a CR or LF among the data would break the row.
            chars += bytes[i] < 32 ? '.' : char(bytes[i]);
        }
        // 16 bytes at 3 characters each make 48; filling a short last row to that width keeps its
        // character column in line.
        hex.resize(48, ' ');
        chars.resize(16, ' ');
        out += (offset == 0 ? stamp : AnsiString(12, ' ')) + "   " + hex + "  " + chars + kCrLf;
        offset += 16;
    } while (offset < size);
    auto file = OpenDebugFile(DebugPath);
    file->Write(out.data(), int(out.size()));
    file->Close();
}
