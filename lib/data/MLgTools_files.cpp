// The dictionary files: the open-text form (optionally with Polish letters as cp1250 bytes) and
// the scrambled form, the entry form both carry, and the backup copy before a save.

#include <cerrno>
#include <cstring>

#include "lib/data/DataFiles_p.h"
#include "lib/data/MLgTools.h"
#include "lib/data/MLgTools_p.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"

namespace {

using datafiles_detail::kLineEnd;
using mlgtools_detail::AsciiUpper;

// Both loaders look for their signature anywhere in the first line with ASCII case ignored, so
// bytes standing before it do not stop a load.
const char kOpenTextSignature[] = "MLGXFileFormatOpenText";
const char kScrambledSignature[] = "MLGXFileFormatScrambled";
// The order is part of the scrambled form: HeaderLine picks a key by position and S_ReadHeader
// expects the same sequence, with the entry count last.
const char* const kHeaderKeys[4] = { "\\PRODUCT:", "\\VERSION:", "\\LANGUAGE:", "\\STRINGS:" };

constexpr int kBlockHead = 14; // checksum, header checksum, 8 index digits, 4 length digits
// The largest number that 4 length digits can hold; kMaxIndex is the same limit for the 8 index
// digits.
constexpr int kMaxEntryForm = 9999;
constexpr int kMaxIndex = 99999999;

// Indexed by the numeric value of the status, so the letters must stay in step with the enum.
// DecodeStringHeader maps each letter back by name.
const char kStatusLetters[] = "NUCLE";

/// Position of `key` in `text`, ASCII case ignored; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view key)
{
    if (key.size() > text.size())
        return std::string_view::npos;
    for (size_t p = 0; p + key.size() <= text.size(); ++p) {
        size_t k = 0;
        while (k < key.size() && AsciiUpper(text[p + k]) == AsciiUpper(key[k]))
            ++k;
        if (k == key.size())
            return p;
    }
    return std::string_view::npos;
}

bool StartsNoCase(std::string_view text, std::string_view key)
{
    // The text is cut to the key's length first, so the search can match only at position 0 and
    // does not run on through a long line.
    return text.size() >= key.size() && FindNoCase(text.substr(0, key.size()), key) == 0;
}

/// The value of `key` in a header line: up to the next backslash or the end; false when the key
/// is missing or stands at the very end.
bool HeaderValue(const AnsiString& line, std::string_view key, AnsiString& value)
{
    // In "\MODULE:Main \STRING:Caption" the key "\MODULE:" yields "Main " with its trailing blank,
    // so callers have to allow for blanks. A backslash directly behind the key yields true with an
    // empty value; on false `value` is left as it was.
    const size_t at = FindNoCase(line, key);
    if (at == std::string_view::npos || at + key.size() >= line.size())
        return false;
    const size_t from = at + key.size();
    const size_t to = line.find('\\', from);
    value = line.substr(from, to == AnsiString::npos ? AnsiString::npos : to - from);
    return true;
}

/// Bytes that would end a line of the file, written as the escape that decodes to them.
AnsiString EscapeLineBreakers(const AnsiString& text)
{
    // The explicit length 3 keeps the NUL in the search set, since a plain literal would end
    // before it.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) == AnsiString::npos)
        return text;
    AnsiString out;
    for (char c : text) {
        if (c == '\r')
            out += "\\HEX000D";
        else if (c == '\n')
            out += "\\HEX000A";
        else if (c == '\0')
            out += "\\HEX0000";
        else
            out.push_back(c);
    }
    return out;
}

/// The text cut after each "\ENDL", each piece a line `prefix` + piece.
void AppendTextLines(AnsiString& form, const AnsiString& text, char prefix)
{
    // Escaping has to come before the cutting: a raw line break inside a piece would start a file
    // line without a prefix, and the loaders would not add it to the text. An empty text adds no
    // line at all.
    const AnsiString safe = EscapeLineBreakers(text);
    size_t start = 0;
    while (start < safe.size()) {
        size_t cut = safe.size();
        const size_t endl = FindNoCase(std::string_view(safe).substr(start), "\\ENDL");
        // "One\ENDLTwo" with prefix '@' becomes the lines "@One\ENDL" and "@Two". The marker stays
        // in its piece, so the loaders restore the text by plain joining, wherever a cut fell.
        if (endl != std::string_view::npos)
            cut = start + endl + 5;
        // The line end goes before each piece, so it also separates the first piece from the
        // header, and the finished form has none at its end.
        form += kLineEnd;
        form.push_back(prefix);
        form.append(safe, start, cut - start);
        start = cut;
    }
}

// Digits(42, 8) gives "00000042". A value wider than the field is not shortened, which is why
// S_Scramble clamps the index and the length before calling.
AnsiString Digits(int value, int width)
{
    AnsiString s = IntToStr(value);
    if (int(s.size()) < width)
        s.insert(0, size_t(width - int(s.size())), '0');
    return s;
}

/// A file component over `path` opened for reading at its start.
std::unique_ptr<TMFile> OpenForReading(const AnsiString& path)
{
    auto file = std::make_unique<TMFile>(nullptr);
    file->SetRandomAccess(false);
    file->SetReadOnly(true);
    file->SetPath(path);
    file->Open();
    file->SetPointer(0);
    return file;
}

} // namespace

// --- the entry form --------------------------------------------------------------------------

AnsiString TMLgTools::EncodeStringForFile(const AnsiString& module, const AnsiString& id, bool argUsed,
    bool dfm, TMLgToolsStringStatus status, const AnsiString& context, const AnsiString& originalText,
    const AnsiString& translatedText)
{
    // Used as an index into kStatusLetters below; a value outside 0 to 4 is written as 'N' instead
    // of reading past the letters.
    const int s = int(status);
    AnsiString cleanContext = Trim(context);
    // The context shares the header line with the other keys, so a line break in it would split
    // the header. Breaks and NULs become blanks here, not escapes as in the two texts.
    for (char& c : cleanContext)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    // The header has to begin with "\MODULE:", because both loaders recognise a new entry by that
    // key at the start of a trimmed line. The order of the remaining keys does not matter to
    // DecodeStringHeader, which searches for each one.
    AnsiString form = "\\MODULE:" + ValidateId(module) + " \\STRING:" + ValidateId(id)
        + " \\ARGUSED:" + (argUsed ? "Y" : "N") + " \\DFM:" + (dfm ? "Y" : "N")
        + " \\STATUS:" + kStatusLetters[(s >= 0 && s <= 4) ? s : 0] + " \\CONTEXT:" + cleanContext;
    AppendTextLines(form, originalText, '@');
    AppendTextLines(form, translatedText, '>');
    return form;
}

bool TMLgTools::DecodeStringHeader(AnsiString& module, AnsiString& id, bool& argUsed, bool& dfm,
    TMLgToolsStringStatus& status, AnsiString& context, const AnsiString& line)
{
    // All outputs are reset first, so a key missing from the line gives a default (no flags,
    // status N, empty context) and not the value of the entry decoded before.
    module.clear();
    id.clear();
    argUsed = false;
    dfm = false;
    status = mlgssN;
    context.clear();
    AnsiString value;
    if (HeaderValue(line, "\\MODULE:", value))
        module = ValidateId(value);
    if (HeaderValue(line, "\\STRING:", value))
        id = ValidateId(value);
    auto yesNo = [&](std::string_view key, bool& flag) {
        if (!HeaderValue(line, key, value))
            return;
        // The first Y or N in the value decides, in either case, and other characters before it
        // are passed over. With neither letter the flag keeps its default of false.
        const size_t at = value.find_first_of("YyNn");
        if (at != AnsiString::npos)
            flag = value[at] == 'Y' || value[at] == 'y';
    };
    yesNo("\\ARGUSED:", argUsed);
    yesNo("\\DFM:", dfm);
    if (HeaderValue(line, "\\STATUS:", value)) {
        // The first letter that names a status counts, in either case; 'N' is handled by the
        // default branch of the switch.
        const size_t at = value.find_first_of("CcEeLlNnUu");
        if (at != AnsiString::npos) {
            switch (AsciiUpper(value[at])) {
            case 'C':
                status = mlgssC;
                break;
            case 'E':
                status = mlgssE;
                break;
            case 'L':
                status = mlgssL;
                break;
            case 'U':
                status = mlgssU;
                break;
            default:
                status = mlgssN;
            }
        }
    }
    if (HeaderValue(line, "\\CONTEXT:", value))
        context = Trim(value);
    // An entry is usable only with both names. The loaders in this file ignore this result and
    // test `module` and `id` themselves before storing.
    return !module.empty() && !id.empty();
}

AnsiString TMLgTools::MakePLCharsAnsiInEncodedStr(const AnsiString& text)
{
    // The cp1250 bytes of the 18 Polish letters.
    static const std::string_view polish = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż";
    AnsiString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            out.push_back(text[i++]);
            continue;
        }
        // An escaped backslash is copied as a pair. Otherwise its second half could join the
        // following characters, and the literal text "HEX0105" after it would be taken for an
        // escape.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += "\\\\";
            i += 2;
            continue;
        }
        if (i + 8 <= text.size() && StartsNoCase(std::string_view(text).substr(i), "\\HEX")) {
            unsigned code = 0;
            bool ok = true;
            for (size_t k = i + 4; k < i + 8 && ok; ++k) {
                unsigned char digit = 0;
                // With '0' as the high digit the helper yields the value of a single hex digit.
                // For "\HEX0105" `code` runs through 0, 1, 16 and 261, which is 0x0105.
                ok = S_HexStrToChar(digit, '0', text[k]);
                code = code * 16 + digit;
            }
            const int byte = ok ? UnicodeToCp1250(char32_t(code)) : -1;
            // Only codes found in the Polish set shrink from eight characters to one byte. Other
            // escapes, and malformed ones, fall through to the copy below, which takes just the
            // backslash and moves on by one.
            if (byte >= 0 && polish.find(char(byte)) != std::string_view::npos) {
                out.push_back(char(byte));
                i += 8;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// --- saving ----------------------------------------------------------------------------------

void TMLgTools::OpenTextLines(TStrings& lines, bool polishVariant) const
{
    lines.Add(kOpenTextSignature);
    // Empty description fields are left out here, whereas the scrambled form always has its five
    // header lines because its reader counts on them.
    if (!FProduct.empty())
        lines.Add("\\PRODUCT:" + FProduct);
    if (!FVersion.empty())
        lines.Add("\\VERSION:" + FVersion);
    if (!FLanguage.empty())
        lines.Add("\\LANGUAGE:" + FLanguage);
    for (const auto& e : FEntries) {
        // These are copies, so the replacement for the Polish variant affects the file only and
        // the stored entries keep their escapes.
        AnsiString original = e->OriginalText, translated = e->TranslatedText;
        if (polishVariant) {
            original = MakePLCharsAnsiInEncodedStr(original);
            translated = MakePLCharsAnsiInEncodedStr(translated);
        }
        // The blank line only sets the entries apart for a human reader; the loader passes over
        // it, as it has no marker and no key.
        lines.Add(AnsiString());
        lines.Add(EncodeStringForFile(
            e->Module, e->Id, e->ArgUsed, e->Dfm, e->Status, e->Context, original, translated));
    }
}

// Lines are numbered from 1 to 5, and both callers loop over just that range. The count goes into
// the last line, so it must be the one used for the header checksum.
AnsiString TMLgTools::HeaderLine(int lineNo, int count) const
{
    switch (lineNo) {
    case 1:
        return kScrambledSignature;
    case 2:
        return kHeaderKeys[0] + FProduct;
    case 3:
        return kHeaderKeys[1] + FVersion;
    case 4:
        return kHeaderKeys[2] + FLanguage;
    default:
        return kHeaderKeys[3] + IntToStr(count);
    }
}

// Returns false when there is no entry to fetch at `index`, which the saving loop uses as its end
// condition.
bool TMLgTools::ScrambledLine(
    unsigned char headerChecksum, int index, const AnsiString& key, AnsiString& line) const
{
    AnsiString module, id, context, original, translated;
    bool argUsed, dfm;
    TMLgToolsStringStatus status;
    if (!GetEncodedStringByIdx(index, module, id, argUsed, dfm, context, status, original, translated))
        return false;
    const AnsiString form
        = EncodeStringForFile(module, id, argUsed, dfm, status, context, original, translated);
    // The length field holds 4 digits: a longer entry would be written cut and could never be
    // read back, so the save is refused before anything is written.
    if (form.size() > size_t(kMaxEntryForm))
        throw EWriteError(Format("Dictionary entry %s.%s is too long for the scrambled file "
                                 "form (%d bytes, at most %d)",
            module, id, int(form.size()), kMaxEntryForm));
    line = S_Scramble(headerChecksum, index, form, key);
    return true;
}

void TMLgTools::S_WriteHeader(TMFile& file, unsigned char& headerChecksum) const
{
    // The checksum and the five lines are made under one lock, so they describe the same state.
    // The caller passes the checksum on to S_WriteStringByIdx and must write as many entries as
    // the count says, with indexes from 0, since the reader asks for just that many.
    TCriticalSectionGuard guard(FLock);
    const int count = int(FEntries.size());
    headerChecksum = static_cast<unsigned char>(S_CountHeaderChecksum(FProduct, FVersion, FLanguage, count));
    for (int lineNo = 1; lineNo <= 5; ++lineNo)
        file.WriteLine(HeaderLine(lineNo, count), kLineEnd);
}

bool TMLgTools::S_WriteStringByIdx(
    TMFile& file, unsigned char headerChecksum, int index, const AnsiString& key) const
{
    AnsiString line;
    // Nothing is written when the entry cannot be fetched, so a caller can count the index up
    // until this returns false.
    if (!ScrambledLine(headerChecksum, index, key, line))
        return false;
    file.WriteLine(line, kLineEnd);
    return true;
}

void TMLgTools::ReplaceFile(const TStrings& lines) const
{
    // Both save paths arrive here with their complete list of lines. An exception thrown while the
    // lines are being built therefore leaves the existing file as it was.
    TMFile::WriteStringsToFile(FFilePath, &lines, 65536);
}

void TMLgTools::SaveStringsToOpenTextFile(bool polishVariant)
{
    TStringList lines;
    {
        // The lines are gathered under one lock so that the file shows one state of the list.
        TCriticalSectionGuard guard(FLock);
        OpenTextLines(lines, polishVariant);
    }
    // The lock is already released here, so other threads do not wait for the disk while the file
    // is written.
    ReplaceFile(lines);
}

void TMLgTools::SaveStringsToScrambledFile(const AnsiString& key)
{
    TStringList lines;
    {
        TCriticalSectionGuard guard(FLock);
        // The count, the checksum made from it and the entry lines are taken under the same lock.
        // If an entry came or went in between, the loader would miss lines or stop short of the
        // last ones.
        const int count = int(FEntries.size());
        const auto headerChecksum
            = static_cast<unsigned char>(S_CountHeaderChecksum(FProduct, FVersion, FLanguage, count));
        for (int lineNo = 1; lineNo <= 5; ++lineNo)
            lines.Add(HeaderLine(lineNo, count));
        AnsiString line;
        // The loop index is stored inside each line and checked on loading, so it has to start at
        // 0 and rise without gaps.
        for (int index = 0; ScrambledLine(headerChecksum, index, key, line); ++index)
            lines.Add(line);
    }
    ReplaceFile(lines);
}

void TMLgTools::SaveStringsToFile()
{
    // The backup is taken before the new lines are built, and its failure throws, so the old
    // contents are not overwritten without the requested copy. A first save has no file to back
    // up.
    if (!FBackupExtension.empty() && FileExists(FFilePath)) {
        // The dot is added here, so the extension is kept without one: "dict.mlg" with "bak" gives
        // "dict.bak".
        const AnsiString backup = ChangeFileExt(FFilePath, "." + FBackupExtension);
        // A file that already bears the backup extension is its own backup: copying it onto
        // itself would empty it.
        if (backup != FFilePath && !CopyFile(FFilePath, backup, false)) {
            // Kept at once, because building the message may itself change errno.
            const int err = errno;
            throw EFCreateError(Format("Cannot create file \"%s\". %s", backup, std::strerror(err)));
        }
    }
    // Any format other than the scrambled one is saved as open text, and only mlgffOpenTextPL
    // turns on the Polish bytes.
    if (FFileFormat == mlgffScrambled)
        SaveStringsToScrambledFile(FScrambleKey);
    else
        SaveStringsToOpenTextFile(FFileFormat == mlgffOpenTextPL);
}

// --- loading ---------------------------------------------------------------------------------

bool TMLgTools::LoadStringsFromFile(bool clear, bool readDescription, int* error)
{
    // `error` may be null. For the open-text form it stays 0 even when loading fails, so the
    // return value is what tells there.
    if (error)
        *error = 0;
    // Without `clear` the loaded entries go into the existing list through SetEncodedString.
    // Clearing comes before the file is opened, so a load that then fails does not bring the old
    // entries back.
    if (clear)
        ClearStrings();
    // The open-text loader sets a description field only while it is empty, so old values left
    // here would win over those in the file.
    if (readDescription) {
        FProduct.clear();
        FVersion.clear();
        FLanguage.clear();
    }
    if (FFileFormat == mlgffScrambled) {
        const int code = LoadStringsFromScrambledFile(FScrambleKey, readDescription);
        if (error)
            *error = code;
        return code == 0;
    }
    return LoadStringsFromOpenTextFile(readDescription);
}

bool TMLgTools::LoadStringsFromOpenTextFile(bool readDescription)
{
    const std::unique_ptr<TMFile> file = OpenForReading(FFilePath);
    AnsiString line;
    if (!file->ReadLine(line, kLineEnd) || FindNoCase(line, kOpenTextSignature) == std::string_view::npos)
        return false;

    AnsiString module, id, context, original, translated;
    bool argUsed = false, dfm = false;
    TMLgToolsStringStatus status = mlgssN;
    // An entry's texts may span several lines, so it is known to be complete only when the next
    // header or the end of the file is reached. The first call finds empty names and stores
    // nothing.
    auto storePending = [&] {
        if (!module.empty() && !id.empty())
            SetEncodedString(
                module, id, true, argUsed, dfm, context, true, status, true, original, true, translated);
    };
    while (file->ReadLine(line, kLineEnd)) {
        // The test comes before the marker tests and works on the trimmed line, so an indented
        // header is recognised too.
        if (StartsNoCase(Trim(line), "\\MODULE:")) {
            storePending();
            DecodeStringHeader(module, id, argUsed, dfm, status, context, line);
            // The text lines are appended, so without this the new entry would begin with the
            // texts of the one before.
            original.clear();
            translated.clear();
        } else if (!line.empty() && line[0] == '@') {
            // Drops the marker and joins without a separator, since a line break of the text is
            // still present as "\ENDL" at the end of its piece.
            original.append(line, 1);
        } else if (!line.empty() && line[0] == '>') {
            translated.append(line, 1);
        } else if (readDescription) {
            if (StartsNoCase(line, kHeaderKeys[0])) {
                // The first non-empty value in the file wins. The cut positions 9, 9 and 10 in
                // these branches are the lengths of the three keys, so they must change along with
                // kHeaderKeys.
                if (FProduct.empty())
                    SetProduct(line.substr(9));
            } else if (StartsNoCase(line, kHeaderKeys[1])) {
                if (FVersion.empty())
                    SetVersion(line.substr(9));
            } else if (StartsNoCase(line, kHeaderKeys[2])) {
                if (FLanguage.empty())
                    SetLanguage(line.substr(10));
            }
        }
    }
    // No header follows the last entry, so it has to be stored here.
    storePending();
    return true;
}

int TMLgTools::LoadStringsFromScrambledFile(const AnsiString& key, bool readDescription)
{
    const std::unique_ptr<TMFile> file = OpenForReading(FFilePath);
    unsigned char headerChecksum = 0;
    int count = 0;
    int code = S_ReadHeader(*file, headerChecksum, count, readDescription);
    // The first error ends the loop, and entries read before it stay in the list. Success is
    // tested as 0 here and in LoadStringsFromFile, so mlgdeNone must keep that value. Lines beyond
    // the count are not read.
    for (int index = 0; code == 0 && index < count; ++index)
        code = S_ReadStringByIdx(*file, headerChecksum, index, key);
    return code;
}

int TMLgTools::S_ReadHeader(TMFile& file, unsigned char& headerChecksum, int& count, bool readDescription)
{
    headerChecksum = 0;
    count = 0;
    AnsiString line;
    if (!file.ReadLine(line, kLineEnd) || FindNoCase(line, kScrambledSignature) == std::string_view::npos)
        return mlgdeHeader;
    AnsiString values[4];
    // All four lines must be present and in this order, even when their values are empty. A
    // missing line is reported as the end of the file, a different key as a header error.
    for (int k = 0; k < 4; ++k) {
        if (!file.ReadLine(line, kLineEnd))
            return mlgdeEndOfFile;
        if (!StartsNoCase(line, kHeaderKeys[k]))
            return mlgdeHeader;
        // Takes the whole rest of the line, unlike HeaderValue, which would stop at a backslash.
        values[k] = line.substr(std::strlen(kHeaderKeys[k]));
    }
    int n = 0;
    if (!TryStrToInt(Trim(values[3]), n) || n < 0)
        return mlgdeHeader;
    const AnsiString product = ValidateDescriptionText(values[0]);
    const AnsiString version = ValidateDescriptionText(values[1]);
    const AnsiString language = ValidateDescriptionText(values[2]);
    count = n;
    // Computed even when the description is not wanted, because each entry line carries this byte
    // and S_Descramble compares it.
    headerChecksum = static_cast<unsigned char>(S_CountHeaderChecksum(product, version, language, count));
    if (readDescription) {
        SetProduct(product);
        SetVersion(version);
        SetLanguage(language);
    }
    return mlgdeNone;
}

int TMLgTools::S_ReadStringByIdx(TMFile& file, unsigned char headerChecksum, int index, const AnsiString& key)
{
    AnsiString line;
    if (!file.ReadLine(line, kLineEnd))
        return mlgdeEndOfFile;
    int error = 0;
    const AnsiString form = S_Descramble(error, headerChecksum, index, line, key);
    if (error != 0)
        return error;

    AnsiString module, id, context, original, translated;
    bool argUsed = false, dfm = false;
    TMLgToolsStringStatus status = mlgssN;
    size_t start = 0;
    // The `<=` allows one more pass with an empty piece when the form ends in a line break;
    // `start` then becomes size + 1 and the loop ends. A CR LF pair gives an empty piece between
    // its two characters, which no branch takes.
    while (start <= form.size()) {
        size_t stop = form.find_first_of("\r\n", start);
        if (stop == AnsiString::npos)
            stop = form.size();
        const AnsiString piece = form.substr(start, stop - start);
        if (!piece.empty() && piece[0] == '@')
            original.append(piece, 1);
        else if (!piece.empty() && piece[0] == '>')
            translated.append(piece, 1);
        else if (StartsNoCase(Trim(piece), "\\MODULE:"))
            DecodeStringHeader(module, id, argUsed, dfm, status, context, piece);
        start = stop + 1;
    }
    // The line can pass all checksums and still lack a module or string name; such an entry cannot
    // be addressed, so it is refused.
    if (module.empty() || id.empty())
        return mlgdeNoName;
    SetEncodedString(module, id, true, argUsed, dfm, context, true, status, true, original, true, translated);
    return mlgdeNone;
}

// --- the scrambled line ----------------------------------------------------------------------

int TMLgTools::S_CountChecksum(const AnsiString& text)
{
    // An XOR of all bytes, so the result fits 0 to 255 and is 0 for an empty text. "AB" gives 0x41
    // ^ 0x42 = 0x03, and so does "BA": a changed byte is noticed, a changed order is not.
    unsigned char sum = 0;
    for (char c : text)
        sum ^= static_cast<unsigned char>(c);
    return sum;
}

int TMLgTools::S_CountHeaderChecksum(
    const AnsiString& product, const AnsiString& version, const AnsiString& language, int count)
{
    // Trimming makes blanks around a field irrelevant. Product "A", version "1", language "B" and
    // count 3 give 0x41 ^ 0x31 ^ 0x42 ^ 0x33 = 0x01.
    return S_CountChecksum(Trim(product) + Trim(version) + Trim(language) + IntToStr(count));
}

AnsiString TMLgTools::S_CharToHexStr(int value)
{
    static const char hex[] = "0123456789ABCDEF";
    // The masks use only the low 8 bits, so the result has two digits for any value: 0xAF gives
    // "AF" and -1 gives "FF".
    return { hex[(value >> 4) & 0xF], hex[value & 0xF] };
}

bool TMLgTools::S_HexStrToChar(unsigned char& value, char high, char low)
{
    // Cleared first, so a failed conversion leaves 0 and not a stale byte.
    value = 0;
    const int h = HexDigitValue(high), l = HexDigitValue(low);
    if (h < 0 || l < 0)
        return false;
    value = static_cast<unsigned char>(h * 16 + l);
    return true;
}

// An empty key leaves the bytes unkeyed (the key only hides the texts; it protects nothing).
AnsiString TMLgTools::S_Scramble(
    unsigned char headerChecksum, int index, const AnsiString& entryForm, const AnsiString& key)
{
    // Length and index are limited to what their digit fields can hold, since a wider number would
    // shift everything behind it. ScrambledLine has already refused forms that are too long.
    const int length = entryForm.size() > size_t(kMaxEntryForm) ? kMaxEntryForm : int(entryForm.size());
    const int heldIndex = index < 0 ? 0 : index > kMaxIndex ? kMaxIndex : index;
    AnsiString block;
    block.reserve(size_t(kBlockHead + length));
    block.push_back(char(S_CountChecksum(entryForm)));
    block.push_back(char(headerChecksum));
    block += Digits(heldIndex, 8);
    block += Digits(length, 4);
    block.append(entryForm, 0, size_t(length));

    AnsiString line;
    line.reserve(block.size() * 2);
    unsigned char chained = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        // Each output byte is the XOR of all block bytes so far, with the key byte applied on top.
        // Without a key the bytes 05 01 30 are written as "050434". The key byte is kept out of
        // `chained`, so the reader can strip it before undoing the chain.
        chained ^= static_cast<unsigned char>(block[i]);
        const unsigned char k = key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
        line += S_CharToHexStr(chained ^ k);
    }
    return line;
}

AnsiString TMLgTools::S_Descramble(int& error, unsigned char headerChecksum, int expectedIndex,
    const AnsiString& line, const AnsiString& key)
{
    // Preset for the two length checks below; later exits set their own code. An empty result can
    // also be a valid empty form, so callers must test `error` and not the text.
    error = mlgdeLineLength;
    if (line.size() % 2 != 0)
        return {};
    // Two hex digits make a byte, so 68 characters are 34 bytes and leave 34 - 14 = 20 for the
    // text. The signed type lets a line shorter than the block head come out negative and be
    // refused.
    const long long length = (long long)(line.size() / 2) - kBlockHead;
    if (length < 0 || length > kMaxEntryForm)
        return {};

    unsigned char expectedSum = 0, previous = 0;
    int indexField = 0, lengthField = 0;
    AnsiString text;
    text.reserve(size_t(length));
    for (size_t i = 0; i < size_t(length) + kBlockHead; ++i) {
        unsigned char byte = 0;
        if (!S_HexStrToChar(byte, line[2 * i], line[2 * i + 1])) {
            error = mlgdeHexDigit;
            return {};
        }
        const unsigned char k = key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
        const unsigned char y = byte ^ k;
        // Undoes the chain of S_Scramble: with the key byte removed, the XOR with the previous
        // chained value leaves the plain byte. From 05 04 34 come 05, 04 ^ 05 = 01 and 34 ^ 04 =
        // 30.
        const unsigned char b = y ^ previous;
        previous = y;
        if (i == 0) {
            expectedSum = b;
        } else if (i == 1) {
            // Ties the line to its file: an entry taken from a file with a different header
            // checksum is refused before its text is read.
            if (b != headerChecksum) {
                error = mlgdeHeaderChecksum;
                return {};
            }
        } else if (i < 10) {
            if (b < '0' || b > '9') {
                error = mlgdeIndexDigit;
                return {};
            }
            indexField = indexField * 10 + (b - '0');
        } else if (i < kBlockHead) {
            if (b < '0' || b > '9') {
                error = mlgdeLengthDigit;
                return {};
            }
            lengthField = lengthField * 10 + (b - '0');
        } else {
            // EncodeStringForFile escapes NUL bytes in the texts and blanks them in the context,
            // so a zero here counts as damage.
            if (b == 0) {
                error = mlgdeText;
                return {};
            }
            text.push_back(char(b));
        }
    }
    // Catches lines that were removed, repeated or moved, because the caller expects each index in
    // turn.
    if (indexField != expectedIndex) {
        error = mlgdeIndex;
        return {};
    }
    if (lengthField != length) {
        error = mlgdeText;
        return {};
    }
    // Comes last because it needs the whole text; the expected value was the first byte of the
    // block.
    if (S_CountChecksum(text) != expectedSum) {
        error = mlgdeTextChecksum;
        return {};
    }
    error = mlgdeNone;
    return text;
}
