// The backup archive: component, header and writing.
#include "lib/data/Juvback.h"

#include <algorithm>
#include <utility>

#include "lib/data/DataFiles_p.h"
#include "lib/data/Juvback_p.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

using datafiles_detail::kLineEnd;
using juvback_detail::kBlockMark;
using juvback_detail::kMaxBlockSize;
using juvback_detail::kMinBlockSize;

const char kSignature[] = "JW5DATA_BACKUP_FILE";
// Stands in the place of the "Blocks: " line until the backup ends, and both are 17 characters
// long ("Blocks: " is 8, the padded count 9), so EndBackup can put the count over it without
// moving what follows.
const char kUnfinished[] = "<UNFINISHED FILE>";
constexpr int kMaxHeaderLines = 64;

// Trimmed as Trim does (codes of 32 and less at both ends), without copying.
std::string_view TrimView(std::string_view s)
{
    // The cast matters where char is signed: bytes from 128 up would be negative there, compare as
    // less than a space and be trimmed away.
    while (!s.empty() && uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// A header field must fit on one line. A line break left inside a text would split it, and the
// tail would be read back as a header line of its own; "a\r\nb" becomes "ab".
AnsiString CleanText(const AnsiString& text)
{
    AnsiString t = Trim(text);
    std::erase_if(t, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return Trim(t);
}

AnsiString DateText(TDateTime value)
{
    return TdtTools(value).ToString(fmtDateTimeCompressed);
}

} // namespace

// --- header record ---------------------------------------------------------------------------

void TMBackupHeader::Reset()
{
    FileIndex = 0;
    BlockSize = 16384;
    CurrentBackup = Now();
    Incremental = false;
    PreviousBackup = 0;
    for (AnsiString* s : {&EncryptionMethod, &ProgramName, &ProgramVersion, &DatabaseID, &BackupType,
                          &User, &Station, &Comment})
        s->clear();
    for (AnsiString& p : Params)
        p.clear();
}

// Brings the record into a form that can be written: the index is not negative, the block size
// lies within its bounds, and the previous backup is zero for a full backup and never later than
// the current one for an incremental. A second run changes nothing, so EndBackup can apply it
// again to the header it read back.
void TMBackupHeader::Validate()
{
    if (FileIndex < 0)
        FileIndex = 0;
    BlockSize = std::clamp(BlockSize, int32_t(kMinBlockSize), int32_t(kMaxBlockSize));
    if (!Incremental)
        PreviousBackup = 0;
    else if (PreviousBackup > CurrentBackup)
        PreviousBackup = CurrentBackup;
    for (AnsiString* s : {&EncryptionMethod, &ProgramName, &ProgramVersion, &DatabaseID, &BackupType,
                          &User, &Station, &Comment})
        *s = CleanText(*s);
    for (AnsiString& p : Params)
        p = CleanText(p);
}

// --- component -------------------------------------------------------------------------------

TMBackup::TMBackup(TComponent* owner)
    : TMCustomFile(owner)
{
}

TMBackup::~TMBackup()
{
    // Runs while the object is still a TMBackup, so any virtual call made from it reaches this
    // class; in a base destructor it no longer would. It also comes before the index and the
    // blocks are released.
    BeforeDestruction();
    FreeBlockIndex();
    FreeBlocks();
}

void TMBackup::SetFetchSize(int value)
{
    // WriteBlockData advances by this value, so the lower bound matters: with a step of 0 its loop
    // would not end.
    FFetchSize = std::clamp(value, kMinBlockSize, kMaxBlockSize);
}

// Switching off drops the mode and releases the buffers along with the file. Switching on is
// refused with 1301 unless the component is already active or a mode flag is set, which is why
// BeginBackup sets FWriting before it calls Open.
void TMBackup::SetActive(bool value)
{
    if (!value) {
        FWriting = false;
        FReading = false;
        FreeBlockIndex();
        FreeBlocks();
        TMCustomFile::SetActive(false);
        return;
    }
    if (!GetActive() && !FWriting && !FReading)
        throw EMDataError::Create(1301, "");
    TMCustomFile::SetActive(true);
}

void TMBackup::CheckWriting() const
{
    if (!FWriting)
        throw EMDataError::Create(1301, "");
    CheckActive(true);
}

void TMBackup::CheckReading() const
{
    if (!FReading)
        throw EMDataError::Create(1301, "");
    CheckActive(false);
}

// Called by the TScopeFail guards while an exception is already under way; a second one escaping
// at that point would end the program.
void TMBackup::CloseAfterFailure() noexcept
{
    try {
        Close();
    } catch (...) {
        // The original failure is the one to report.
    }
}

// --- header lines ----------------------------------------------------------------------------

void TMBackup::ComputeHeaderChecksum(uint8_t& checksum, const AnsiString& line)
{
    // XOR over the trimmed line, without its line end. Trimming lets writer and reader agree on a
    // line such as "User: " with an empty value, whether or not the trailing space survives
    // reading.
    for (char c : Trim(line))
        checksum ^= uint8_t(c);
}

// Compares the start of the line with the key, ignoring case, and hands back the trimmed rest:
// "user:  Ann" with key "User:" gives "Ann". On a mismatch the value is emptied, so nothing
// remains from an earlier line.
bool TMBackup::IsHeaderLine(const AnsiString& key, const AnsiString& line, AnsiString& value)
{
    // Views, not copies: a reader tries some twenty keys on every line, however long.
    const std::string_view k = TrimView(key);
    const std::string_view l = TrimView(line);
    if (l.size() < k.size() || !SameText(AnsiString(l.substr(0, k.size())), AnsiString(k))) {
        value.clear();
        return false;
    }
    value = AnsiString(TrimView(l.substr(k.size())));
    return true;
}

void TMBackup::WriteHeader(const TMBackupHeader& header, int blockCount, bool lastFile,
                           TDateTime start, TDateTime finish)
{
    uint8_t checksum = 0;
    auto put = [&](const AnsiString& line) {
        ComputeHeaderChecksum(checksum, line);
        DoWriteLine(line, kLineEnd);
    };
    put(kSignature);
    put(blockCount < 0 ? AnsiString(kUnfinished)
                       : "Blocks: " + TxTools(IntToStr(blockCount)).PadLeft('0', 9, 9));
    put("File index: " + IntToStr(header.FileIndex));
    put(AnsiString("Last file: ") + (lastFile ? "Y" : "N"));
    put("Block size: " + IntToStr(header.BlockSize));
    put("Start: " + DateText(start));
    put("Finish: " + DateText(finish));
    put("Current backup: " + DateText(header.CurrentBackup));
    put(AnsiString("Incremental: ") + (header.Incremental ? "Y" : "N"));
    put("Previous backup: " + DateText(header.PreviousBackup));
    put("Encryption method: " + header.EncryptionMethod);
    put("Program name: " + header.ProgramName);
    put("Program version: " + header.ProgramVersion);
    put("Database ID: " + header.DatabaseID);
    put("Backup type: " + header.BackupType);
    put("User: " + header.User);
    put("Station: " + header.Station);
    put("Comment: " + header.Comment);
    // Empty parameters get no line; Reset has already emptied them when the header is read, so the
    // result is the same.
    for (int i = 0; i < 8; ++i)
        if (!header.Params[i].empty())
            put("Param" + IntToStr(i + 1) + ": " + header.Params[i]);
    // Written directly and not through put, since the sum cannot include its own line.
    DoWriteLine("Checksum: " + TxTools::FromHexN(checksum, 2, true), kLineEnd);
}

namespace {

// The header fields read outside TMBackupHeader.
struct THeaderCounts {
    // References to the variables of ReadHeader's caller, so a parsed line lands there at once.
    int& BlockCount;
    bool& LastFile;
    TDateTime& Start;
    TDateTime& Finish;
};

// Takes the value of a header line ("Key: value") into its field; a line of no known key is
// passed over. No key starts another, so a line matches one key at most.
void TakeHeaderLine(const AnsiString& line, TMBackupHeader& header, const THeaderCounts& counts)
{
    const std::pair<const char*, int*> numbers[] = {
        {"Blocks:", &counts.BlockCount}, {"File index:", &header.FileIndex}, {"Block size:", &header.BlockSize}};
    const std::pair<const char*, bool*> flags[] = {{"Last file:", &counts.LastFile},
                                                   {"Incremental:", &header.Incremental}};
    const std::pair<const char*, TDateTime*> dates[] = {{"Start:", &counts.Start},
                                                        {"Finish:", &counts.Finish},
                                                        {"Current backup:", &header.CurrentBackup},
                                                        {"Previous backup:", &header.PreviousBackup}};
    const std::pair<AnsiString, AnsiString*> texts[] = {
        {"Encryption method:", &header.EncryptionMethod}, {"Program name:", &header.ProgramName},
        {"Program version:", &header.ProgramVersion},     {"Database ID:", &header.DatabaseID},
        {"Backup type:", &header.BackupType},             {"User:", &header.User},
        {"Station:", &header.Station},                    {"Comment:", &header.Comment},
        {"Param1:", &header.Params[0]},                   {"Param2:", &header.Params[1]},
        {"Param3:", &header.Params[2]},                   {"Param4:", &header.Params[3]},
        {"Param5:", &header.Params[4]},                   {"Param6:", &header.Params[5]},
        {"Param7:", &header.Params[6]},                   {"Param8:", &header.Params[7]}};

    AnsiString value;
    auto take = [&](const auto& table, auto convert) {
        for (const auto& [key, field] : table)
            if (TMBackup::IsHeaderLine(key, line, value)) {
                *field = convert(value);
                return true;
            }
        return false;
    };
    auto toInt = [](const AnsiString& v) {
        int n = 0;
        // A number that cannot be read becomes -1. For the file index and block size, Validate
        // later turns that into 0 and the smallest block size.
        return TryStrToInt(v, n) ? n : -1;
    };
    // Only a value starting with N or n is false; an empty or unknown value counts as true.
    auto toFlag = [](const AnsiString& v) { return v.empty() || UpperCase(v.substr(0, 1)) != "N"; };
    auto toDate = [](const AnsiString& v) { return TdtTools::FromString(v, fmtDateTimeCompressed).Value(); };
    auto asIs = [](const AnsiString& v) { return v; };
    // The || chain stops at the first table that took the line. The unfinished mark matches no
    // key, so the block count keeps the -1 set by ReadHeader.
    take(numbers, toInt) || take(flags, toFlag) || take(dates, toDate) || take(texts, asIs);
}

} // namespace

// Throws 1302 only when the signature line is wrong. False means that the checksum is absent or
// differs; the fields taken up to then stay filled in.
bool TMBackup::ReadHeader(TMBackupHeader& header, int& blockCount, bool& lastFile,
                          TDateTime& start, TDateTime& finish)
{
    header.Reset();
    blockCount = -1;
    lastFile = true;
    start = 0;
    finish = 0;

    // The signature line is compared in place: a string built of its two parts sets off a false
    // -Warray-bounds of GCC 12 at -O2.
    char first[21];
    const int got = DoRead(first, 21);
    const std::string_view firstLine(first, sizeof first);
    // The length is tested first, so after a short read the unfilled part of the buffer is not
    // looked at.
    if (got != 21 || !firstLine.starts_with(kSignature) || !firstLine.ends_with(kLineEnd))
        throw EMDataError::Create(1302, "");

    uint8_t checksum = 0;
    // The signature was read outside the loop but is part of the written sum, so it is added here.
    ComputeHeaderChecksum(checksum, kSignature);
    const THeaderCounts counts{blockCount, lastFile, start, finish};
    // A header has at most 26 lines before its checksum. Without a checksum line the reading
    // stops at the first block line (left to be read as a block) or after a few lines more.
    AnsiString line;
    AnsiString value;
    for (int lines = 0; lines < kMaxHeaderLines; ++lines) {
        const uint64_t lineStart = GetPointer();
        if (!DoReadLine(line, kLineEnd))
            return false;
        if (!line.empty() && uint8_t(line[0]) == kBlockMark) {
            SetPointer(lineStart);
            return false;
        }
        if (IsHeaderLine("Checksum:", line, value))
            return SameText(value, TxTools::FromHexN(checksum, 2, true));
        ComputeHeaderChecksum(checksum, line);
        TakeHeaderLine(line, header, counts);
    }
    return false;
}

// --- writing ---------------------------------------------------------------------------------

void TMBackup::BeginBackup(TMBackupHeader& header)
{
    // The caller's header is corrected in place. The guard is set before the buffers are
    // allocated, so a failure from there on closes the component again.
    CheckNotActive();
    header.Validate();
    SetRandomAccess(false);
    SetReadOnly(false);
    FBlockCounter = 0;
    TScopeFail close([this] { CloseAfterFailure(); });
    AllocBlocks(header.BlockSize);
    FWriting = true;
    FReading = false;
    Open();
    SetPointer(0);
    WriteHeader(header, -1, true, Now(), 0);
    // Cuts off whatever an earlier, longer file held behind the new header; otherwise old blocks
    // could follow the new ones.
    DoSetEof();
    DoFlush();
}

bool TMBackup::CanWriteMoreBlocks(uint64_t sizeLimit)
{
    CheckWriting();
    // Room for two coded blocks must remain below the limit. With FCodedSize 20000 and a limit of
    // 100000, a size of 59999 still passes and 60000 does not.
    return uint64_t(GetSize()) + 2 * uint64_t(FCodedSize) < sizeLimit;
}

// Writes one block from the current row onward and returns true if it holds at least one row, so a
// caller repeats it until false. False also comes when OnCanStoreRecord turned down all remaining
// rows; no block is written then. The checks before the guard leave the archive open when they
// throw.
bool TMBackup::WriteBlock(const AnsiString& dataType, TMCustomDataSet* dataSet)
{
    const AnsiString name = ValidateDataType(dataType);
    CheckWriting();
    if (!dataSet || !dataSet->Active() || dataSet->Eof())
        return false;
    int rows = 0;
    TScopeFail close([this] { CloseAfterFailure(); });
    ClearBlock();
    int position = 0;
    TMStrBuffer buffer;
    // Each block starts with the field definitions, ahead of its rows.
    const int stored = StoreFieldDefinitions(buffer, position, name, dataSet);
    while (!dataSet->Eof()) {
        bool canStore = true;
        if (OnCanStoreRecord)
            OnCanStoreRecord(this, name, dataSet, canStore);
        if (canStore) {
            if (StoreValues(buffer, position, name, dataSet, stored))
                ++rows;
            else if (rows > 0)
                break; // this row starts the next block
            else
                throw EMDataError::Create(1304, "");
        }
        dataSet->Next();
    }
    if (rows > 0) {
        uint8_t check = 0;
        const int length = EncodeBlock(check, position);
        WriteBlockHeader(FBlockCounter, name, length, check);
        WriteBlockData(length);
        // Blocks are numbered from 0, so after the increment the counter is also the number of
        // blocks written.
        ++FBlockCounter;
        DoFlush();
    }
    return rows > 0;
}

void TMBackup::WriteBlockHeader(int number, const AnsiString& dataType, int length, uint8_t check)
{
    // Mark, number, length and data check have fixed widths (1, 8, 8 and 2), so the name starts at
    // offset 19 and runs up to the last two characters, the line's own check. Block 10 with 300
    // coded bytes has 0000000A and 0000012C after the mark.
    AnsiString line = char(kBlockMark) + TxTools::FromHexN(uint32_t(number), 8, true)
                      + TxTools::FromHexN(uint32_t(length), 8, true)
                      + TxTools::FromHexN(check, 2, true) + dataType;
    uint8_t lineCheck = 0;
    for (char c : line)
        lineCheck ^= uint8_t(c);
    line += TxTools::FromHexN(lineCheck, 2, true);
    DoWriteLine(line, kLineEnd);
}

void TMBackup::WriteBlockData(int length)
{
    // The last piece may be shorter: 40000 bytes at a fetch size of 16384 go out as 16384, 16384
    // and 7232.
    for (int offset = 0; offset < length; offset += FFetchSize)
        DoWrite(FEscapedBuffer.get() + offset, std::min(FFetchSize, length - offset));
}

// Reads the header back from the file to recover the start time and the texts, then writes it
// again over the old one with the final count, finish time and last-file flag.
void TMBackup::EndBackup(int& blockCount, TDateTime& duration, bool lastFile)
{
    CheckWriting();
    blockCount = FBlockCounter;
    SetPointer(0);
    TMBackupHeader header;
    int count = 0;
    bool last = true;
    TDateTime start = 0;
    TDateTime finish = 0;
    ReadHeader(header, count, last, start, finish);
    header.Validate();
    SetPointer(0);
    finish = Now();
    duration = finish - start;
    // Blocks follow the header directly, so the new one must take exactly as many bytes as the
    // old. There is no DoSetEof here, as it would cut off the blocks.
    WriteHeader(header, FBlockCounter, lastFile, start, finish);
    Close();
}
