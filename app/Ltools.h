#pragma once
// The adapter's toolbox: file helpers and the input archive (ARCH2.EXP).

#include <functional>
#include <memory>
#include <string_view>

#include "platform/rtl/RtlStrings.h"

class TMFile;
class TMLgExtTools;

/// A small plain toolbox. Each driver holds one; the export buffer makes its own. Its texts come
/// from the translation look-up under the module "kstools_LTools" (the default text without a
/// dictionary). Not shared between threads.
class TLTools {
public:
    TLTools() = default;

    /// Appends one block to `archive` (created when missing): with `withHeader` an empty line and
    /// the dated export or import header, for an export also the kind line (0 to 3; any other kind
    /// writes none); then `extraLine` when not empty; then every line of `source`. Lines end in
    /// CR LF. A missing source leaves the archive untouched. Raises EMFileError when a file
    /// cannot be opened or written. False for a missing source.
    bool ArchiveFile(const AnsiString& source, const AnsiString& archive, TMLgExtTools* tools,
                     bool isExport, int kind, bool withHeader, const AnsiString& extraLine);
    /// ArchiveFile from a source that is open already, read from its current position to its
    /// end and left open. `onPiece`, when given, sees the source's text as it is copied, in the
    /// pieces TMTextBlocks hands out (with their `last` flag), for a caller that reads it too.
    /// A copy that fails takes back what it wrote: the archive keeps its old size (an archive it
    /// created is removed). `maxLine` (0: none) is the source's line limit (TMTextBlocks).
    void ArchiveOpenFile(const TMFile& source, const AnsiString& archive, TMLgExtTools* tools,
                         bool isExport, int kind, bool withHeader, const AnsiString& extraLine,
                         const std::function<void(std::string_view, bool)>& onPiece, size_t maxLine = 0);
    /// The file holds exactly `text` afterwards (created when missing). Raises EMFileError.
    void BufToFile(const AnsiString& text, const AnsiString& path);
    /// `text` is added at the file's end (created when missing). Raises EMFileError.
    void BufToAppendFile(const AnsiString& text, const AnsiString& path);
    /// Writes through `tempPath`, which then replaces `path`. With `append` the old contents of
    /// `path` come first. Raises what BufToFile and RenFile raise.
    void BufToFileEx(const AnsiString& text, const AnsiString& path, const AnsiString& tempPath,
                     TMLgExtTools* tools, bool append);
    /// Renames `from` to `to`, deleting an existing `to` first. A read-only `to` cannot be deleted.
    /// Raises Exception "Błąd usunięcia pliku <to>" or "Błąd zmiany nazwy pliku <to>".
    void RenFile(const AnsiString& from, const AnsiString& to, TMLgExtTools* tools);
    /// True when `path` (its name part may hold the wildcards * and ?) names a plain file that is
    /// not hidden (a name beginning with "."); folders do not count.
    bool IsFile(const AnsiString& path);
    /// Replaces the file with the list's strings, each followed by CR LF. Nothing for no list.
    /// Never raises.
    void SaveListToFile(TStrings* list, const AnsiString& path);
    /// Always "0".
    AnsiString GetDirShortPath(const AnsiString& path);
    /// Shifts the numbered copies BASE_NNNN.EXT of `path` one number up, the highest first.
    /// An entry that does not convert, or whose new name is taken or cannot be given, is
    /// skipped. Never raises.
    void ArchiveFileUpdateFileNames(const AnsiString& path);

    // ---- text, number and debug helpers (app/Ltools_text.cpp) ----

    /// Alignment for StrSize: where fill goes, or which end is kept when cutting.
    enum e_just { just_right = 0, just_left = 1 };

    /// Each character found in row FromCodeSet of the Polish-letter table becomes the byte at the
    /// same column of row ToCodeSet (the first matching column counts). Rows 0 to 13.
    AnsiString& plstring(AnsiString& text);
    /// The text cut to `max` characters; with `ellipsis`, a cut text longer than 3 ends in "...".
    AnsiString StrMax(const AnsiString& text, int max, bool ellipsis);
    /// Brings `text` to `size` characters in place: cut per `cutJust`, filled per `padJust`.
    AnsiString& StrSize(AnsiString& text, int size, char fill, e_just padJust, e_just cutJust);
    /// -1 gives "zw", any other rate its digits.
    AnsiString Vat2Str(int rate);
    /// Exactly "zw" gives -1, anything else StrToInt (EConvertError when not a number).
    int Str2Vat(const AnsiString& text);
    /// The characters from the 1-based `start` up to the first one of `stopChars`; also in `out`.
    AnsiString CopyTill(const AnsiString& text, AnsiString& out, const AnsiString& stopChars, int start);
    /// Always true: the platform is of the NT family.
    bool Is_Win_NT();
    /// `len` bytes as 2 x `len` upper-case hexadecimal digits; no terminator written.
    void Bin2Hex(const unsigned char* data, char* out, int len);
    /// The byte of two upper-case hexadecimal digits.
    unsigned char Hex2BinDigit(const char* p);
    void Hex2Bin(const char* hex, unsigned char* out, int len);
    /// Two decimal digits packed, the first in the high nibble.
    unsigned char Dec2BinDigit(const char* p);
    void Dec2Bin(const char* dec, unsigned char* out, int len);
    /// Each nibble, high first, as a digit character ('0' + nibble).
    void Bin2Dec(const unsigned char* data, char* out, int len);
    /// The text's value times 10^decimals, rounded. Raises the parser's Exception for a text that
    /// is not a non-negative number, EConvertError when the result does not fit 32 bits.
    int Str2Int(const AnsiString& text, unsigned decimals);
    /// Keeps the digits, cuts or zero-fills them to 12 and appends the EAN-13 check digit.
    void KorygujCyfreKontrolnaEAN13(AnsiString& text);
    /// The suite's binaries folder from the settings store, ending in "\"; "" when not set.
    AnsiString WczytajSciezkeDoBinariow();
    /// Starts the debug file at `path` with a dated header; sets DebugOn only on success.
    void InitDebug(const AnsiString& path, TMLgExtTools* tools);
    /// With DebugOn: appends "time a b". Raises EMFileError.
    void DebugIt(const AnsiString& a, const AnsiString& b);
    /// With DebugOn: appends a hex dump of `size` bytes. Raises EMFileError.
    void DebugItHex(const void* data, int size);

    // ---- end of the text, number and debug helpers ----

    /// The source and target rows of the Polish-letter conversion.
    int FromCodeSet = 2;
    int ToCodeSet = 2;
    /// The debug file.
    bool DebugOn = false;
    AnsiString DebugPath;
};
