#pragma once
// The translation dictionary: one language's strings named by module and id, kept in an encoded
// text form (backslash escapes and conditional parts chosen by a numeric argument), with the
// text language that encodes and decodes that form and the dictionary's two file forms.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlThreads.h"

class TStrings;
class TMFile;

/// The form of a dictionary file.
enum TMLgToolsFileFormat {
    mlgffOpenText = 0, ///< open text, every character outside 7-bit ASCII escaped
    mlgffOpenTextPL = 1, ///< open text with the Polish letters written as cp1250 bytes
    mlgffScrambled = 2, ///< one keyed hexadecimal line per entry, tied to index and header
};

/// The state of an entry; in files one letter N, U, C, L, E.
enum TMLgToolsStringStatus {
    mlgssN = 0, ///< new / unknown
    mlgssU = 1,
    mlgssC = 2,
    mlgssL = 3, ///< finished: not removed, its translation is not compared
    mlgssE = 4,
};

/// Results of loading a scrambled file (the loaders answer the same numbers as int).
enum TMLgToolsDescrambleError {
    mlgdeNone = 0,
    mlgdeLineLength = 1, ///< odd line length, or a text length outside 0..9999
    mlgdeHexDigit = 2, ///< a pair of characters is not two hexadecimal digits
    mlgdeTextChecksum = 3, ///< the text does not match its checksum
    mlgdeHeaderChecksum = 4, ///< the line does not belong to this file's header
    mlgdeIndexDigit = 5, ///< a byte of the index field is not a digit
    mlgdeIndex = 6, ///< the line stands at another place than it was written for
    mlgdeLengthDigit = 7, ///< a byte of the length field is not a digit
    mlgdeText = 8, ///< a zero byte in the text, or a length field that does not match
    mlgdeHeader = 10, ///< the header lines are not as written
    mlgdeNoName = 11, ///< an entry without module or id
    mlgdeEndOfFile = 12, ///< the file ends before a line that is due
};

/// One entry of the dictionary. Module and Id are always in ValidateId form; the two texts are
/// encoded.
struct TMLgString {
    AnsiString Module;
    AnsiString Id;
    bool ArgUsed = false;
    bool Dfm = false;
    AnsiString Context;
    TMLgToolsStringStatus Status = mlgssN;
    AnsiString OriginalText;
    AnsiString TranslatedText;
};

/// The translation dictionary component.
///
/// Entries are kept sorted by module, then id, compared ignoring case in the user's locale order
/// (AnsiCompareText), so "abc" and "ABC" name the same module. Every module and id argument is
/// normalised with ValidateId first. Each operation on the entry list holds the dictionary's
/// lock; operations that visit many entries take it per entry. Nothing here raises errors of
/// its own, except the file operations (file errors of TMFile, the platform's file errors).
class TMLgTools : public TComponent {
    RTL_CLASS(TMLgTools, TComponent)
    /// An empty dictionary; `owner` (may be null) takes it over.
    explicit TMLgTools(TComponent* owner);
    ~TMLgTools() override;

    // --- properties ---

    const AnsiString& Product() const { return FProduct; }
    const AnsiString& Version() const { return FVersion; }
    const AnsiString& Language() const { return FLanguage; }
    /// Keep only the characters 33..126 (ValidateDescriptionText).
    void SetProduct(const AnsiString& value);
    void SetVersion(const AnsiString& value);
    void SetLanguage(const AnsiString& value);

    TMLgToolsFileFormat FileFormat() const { return FFileFormat; }
    void SetFileFormat(TMLgToolsFileFormat value) { FFileFormat = value; }
    const AnsiString& FilePath() const { return FFilePath; }
    /// Trimmed of blanks and control characters at both ends.
    void SetFilePath(const AnsiString& value);
    const AnsiString& BackupExtension() const { return FBackupExtension; }
    /// Trimmed; leading dots are removed (".bak" keeps "bak").
    void SetBackupExtension(const AnsiString& value);

    /// The key of the scrambled file form used by SaveStringsToFile and LoadStringsFromFile;
    /// DefaultScrambleKey until set. An empty value restores the default. The scrambled form
    /// only hides the texts from a casual look and keeps them in order; it protects nothing.
    const AnsiString& ScrambleKey() const { return FScrambleKey; }
    void SetScrambleKey(const AnsiString& value);
    static const char* const DefaultScrambleKey;

    // --- entries ---

    /// Frees every entry.
    void ClearStrings();
    int GetStringCount() const;
    /// The entry at `index`; false with every output emptied when there is none.
    bool GetEncodedStringByIdx(int index, AnsiString& module, AnsiString& id, bool& argUsed, bool& dfm,
        AnsiString& context, TMLgToolsStringStatus& status, AnsiString& originalText,
        AnsiString& translatedText) const;
    /// The entry (module, id); false with every output emptied when there is none.
    bool GetEncodedString(const AnsiString& module, const AnsiString& id, bool& argUsed, bool& dfm,
        AnsiString& context, TMLgToolsStringStatus& status, AnsiString& originalText,
        AnsiString& translatedText) const;
    /// The translated text of (module, id); false and "" when there is none.
    bool FindEncodedString(AnsiString& translatedText, const AnsiString& module, const AnsiString& id) const;
    /// Adds the entry or changes the parts whose set-flag is true (a new entry takes every given
    /// value; its status is mlgssN unless setStatus). False without a change when module or id
    /// normalises to nothing; otherwise whether the entry existed before.
    bool SetEncodedString(const AnsiString& module, const AnsiString& id, bool setFlags, bool argUsed,
        bool dfm, const AnsiString& context, bool setStatus, TMLgToolsStringStatus status, bool setOriginal,
        const AnsiString& originalText, bool setTranslated, const AnsiString& translatedText);
    /// Removes the entry unless its status is mlgssL; `found` tells whether it exists.
    bool RemoveString(const AnsiString& module, const AnsiString& id, bool& found);
    /// 0 up to date, 1 not in the dictionary, 2 a finished (mlgssL) entry whose flags, context or
    /// original text changed, 3 any other entry whose flags, context, original or translated
    /// text differ from the given ones. `status` receives the entry's status (mlgssN if absent).
    int MustUpdate(const AnsiString& module, const AnsiString& id, bool argUsed, bool dfm,
        const AnsiString& context, const WideString& currentText, TMLgToolsStringStatus& status) const;

    /// Fill the (borrowed) list and answer its count: the modules in order (a module is listed
    /// again whenever its spelling changes between neighbouring entries), the ids of a module,
    /// the modules that hold an id.
    int EnumModules(TStrings* list) const;
    int EnumStringsInModule(TStrings* list, const AnsiString& module) const;
    int EnumModulesWithStringId(TStrings* list, const AnsiString& id) const;
    /// Make the module (or the id within the module) one not taken yet by numbering it
    /// base_001 .. base_999 (base_00001 .. base_99999 for ids); true when it was changed.
    bool MakeModuleIdUnique(AnsiString& module) const;
    bool MakeStringIdUniqueInModule(AnsiString& id, const AnsiString& module) const;

    // --- ids ---

    /// Polish letters folded to their base letters, then only A-Z, a-z, 0-9 and "_" kept, with
    /// "_" put before a leading digit. May be empty.
    static AnsiString ValidateId(const AnsiString& text);
    /// Only the characters with codes 33..126, in order.
    static AnsiString ValidateDescriptionText(const AnsiString& text);
    static AnsiString MakeStringIdFromOriginalText(const WideString& text, int maxLength);
    static AnsiString MakeStringIdFromDFMProperty(const AnsiString& ownerName,
        const AnsiString& componentName, int itemIndex, const AnsiString& itemName,
        const AnsiString& propertyName, int maxPartLength);
    static AnsiString MakeStringIdFromContext(const AnsiString& context, int wordLength, int maxLength);

    // --- the process-wide dictionary ---

    /// The dictionary the static GetString consults (not owned; the host clears it before the
    /// dictionary dies), and the printed-documents switches. Plain values, read without a lock.
    static TMLgTools* LgDB;
    static bool IsPrintingDocInLg;
    static bool LgDBPrintDocOnly;
    /// The decoded translation from LgDB, or `defaultText` unchanged when LgDB is not attached,
    /// applies to the other kind of output, or lacks the string (then, for argument 0, the
    /// string is added to LgDB with the default as its texts).
    static WideString GetString(
        const AnsiString& module, const AnsiString& id, int arg, const WideString& defaultText);

    // --- the text language ---

    /// The program text in encoded form: "\\", "\ENDL" (CR, LF, CR LF or LF CR), "\TAB" and
    /// "\HEXhhhh" for code 0, codes 1..15 and every code from 128; bytes 16..127 otherwise.
    static AnsiString EcodeStringNoPar(const WideString& text);
    /// The text to show: escapes expanded, "\ARG" as the argument in decimal, the branch of each
    /// "\IF(...)...\ELIF(...)...\ELSE:...\ENDIF" block that the argument chooses. An unknown
    /// escape ends the text.
    static WideString DecodeString(const AnsiString& text, int arg);
    /// The chosen branch (still encoded) of the block whose condition starts at `position`
    /// (just after "\IF("); `end` receives the position after its "\ENDIF" (the text's length
    /// when the block is broken: no "\ENDIF", too many nested blocks, nested too deeply).
    static AnsiString ExtractConditionalText(const AnsiString& text, int position, int arg, int& end);
    static void SkipConditionalText(const AnsiString& text, int position, int& end);
    /// Whether the condition starting at `position` holds; `end` receives the position after its
    /// closing parenthesis (or of the backslash, or the text's length, that stopped it).
    static bool CheckCondition(const AnsiString& text, int position, int arg, int& end);
    static void SkipCondition(const AnsiString& text, int position, int& end);
    /// A whole-number formula of digits, "A" (the argument), + - * / % and parentheses on
    /// 32-bit integers with wrap-around; 0 for a formula that does not follow the rules or
    /// divides by 0.
    static int ComputeFormula(const AnsiString& formula, int arg);
    /// How many conditional blocks may stand inside one another; a block nested deeper counts
    /// as broken (it and the rest of the text decode to nothing).
    static constexpr int MaxConditionalDepth = 32;

    // --- files ---

    /// Copies an existing file at FilePath to the BackupExtension copy (when one is set), then
    /// saves in the form of FileFormat. The old file is replaced only once the new one is
    /// written whole. Raises the platform's file errors (the backup copy, the replacement),
    /// EMFileError from the file component, EWriteError for an entry too long for the scrambled
    /// form; the file at FilePath is then unchanged.
    void SaveStringsToFile();
    /// Loads FilePath in the form of FileFormat: optionally empties the dictionary first, and
    /// with `readDescription` takes Product, Version and Language from the file. True when the
    /// open-text signature was found, or the scrambled load gave 0; `error` (may be null)
    /// receives the scrambled load's code (0 for open text). Entries read before a failure stay.
    bool LoadStringsFromFile(bool clear, bool readDescription, int* error);
    void SaveStringsToOpenTextFile(bool polishVariant);
    bool LoadStringsFromOpenTextFile(bool readDescription);
    void SaveStringsToScrambledFile(const AnsiString& key);
    int LoadStringsFromScrambledFile(const AnsiString& key, bool readDescription);

    /// Writes the five header lines of the scrambled form; gives the header checksum.
    void S_WriteHeader(TMFile& file, unsigned char& headerChecksum) const;
    int S_ReadHeader(TMFile& file, unsigned char& headerChecksum, int& count, bool readDescription);
    /// False when there is no entry at `index`.
    bool S_WriteStringByIdx(
        TMFile& file, unsigned char headerChecksum, int index, const AnsiString& key) const;
    int S_ReadStringByIdx(TMFile& file, unsigned char headerChecksum, int index, const AnsiString& key);

    /// The entry form: a header line, then "@" lines of the original and ">" lines of the
    /// translated text cut after each "\ENDL", joined by CR LF.
    static AnsiString EncodeStringForFile(const AnsiString& module, const AnsiString& id, bool argUsed,
        bool dfm, TMLgToolsStringStatus status, const AnsiString& context, const AnsiString& originalText,
        const AnsiString& translatedText);
    /// Reads the keys of an entry's header line; true when module and id are not empty.
    static bool DecodeStringHeader(AnsiString& module, AnsiString& id, bool& argUsed, bool& dfm,
        TMLgToolsStringStatus& status, AnsiString& context, const AnsiString& line);
    /// The "\HEX" escapes of the 18 Polish letters replaced by their cp1250 bytes.
    static AnsiString MakePLCharsAnsiInEncodedStr(const AnsiString& text);
    static int S_CountChecksum(const AnsiString& text);
    static int S_CountHeaderChecksum(
        const AnsiString& product, const AnsiString& version, const AnsiString& language, int count);
    static AnsiString S_CharToHexStr(int value);
    static bool S_HexStrToChar(unsigned char& value, char high, char low);
    static AnsiString S_Scramble(
        unsigned char headerChecksum, int index, const AnsiString& entryForm, const AnsiString& key);
    static AnsiString S_Descramble(int& error, unsigned char headerChecksum, int expectedIndex,
        const AnsiString& line, const AnsiString& key);

private:
    /// Binary search under the lock held by the caller; true when found, `index` is the entry's
    /// place or the insertion place.
    bool Search(const AnsiString& module, const AnsiString& id, int& index) const;
    /// The lines of the two file forms; the savers and S_Write... share them.
    void OpenTextLines(TStrings& lines, bool polishVariant) const;
    AnsiString HeaderLine(int lineNo, int count) const;
    bool ScrambledLine(
        unsigned char headerChecksum, int index, const AnsiString& key, AnsiString& line) const;
    /// Writes `lines` as the whole file at FilePath, replacing the old file only when complete.
    void ReplaceFile(const TStrings& lines) const;

    mutable TCriticalSection FLock;
    std::vector<std::unique_ptr<TMLgString>> FEntries;
    AnsiString FProduct;
    AnsiString FVersion;
    AnsiString FLanguage;
    TMLgToolsFileFormat FFileFormat = mlgffOpenText;
    AnsiString FFilePath;
    AnsiString FBackupExtension;
    AnsiString FScrambleKey;
};
