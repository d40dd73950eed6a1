#pragma once
// The block backup archive of record sets.
//
// File layout (8-bit text, every line ends with CR LF):
//   header lines   "JW5DATA_BACKUP_FILE", "Blocks: 000000012" (or "<UNFINISHED FILE>"), ...,
//                  "Checksum: XX" (XOR of the trimmed lines before it)
//   blocks         0x01, number (8 hex), data length (8 hex), data check (2 hex), data-type name,
//                  line check (2 hex), CR LF, then the escaped data, which never holds 0x00 or 0x01
// A block's plain data is one definitions line (type letter + name, entries separated by 0x04)
// and one value line per row (values separated by 0x04, 0x05 = null, bytes below 0x10 written as
// 0x03 + hex digit).
//
// The archive is outside input when read: block sizes and lengths taken from a file are bounded
// before anything is allocated or read, a damaged block is indexed with flags and reported when
// it is read (EMDataError 1305, 1306, 1307), and reading never goes beyond the block's buffers.
//
//     TMBackup backup(nullptr);
//     backup.SetPath("/tmp/data.bak");
//     TMBackupHeader header;
//     backup.BeginBackup(header);
//     while (backup.WriteBlock("GOODS", &goods)) { }
//     backup.EndBackup(count, duration, true);
//
//     backup.BeginRestore(header, count, lastFile);
//     backup.CreateBlockIndex(badHeaders, badLengths);
//     for (int i = 0; backup.ReadBlock("GOODS", i, &copy, false, false); ++i) { }
//     backup.EndRestore();

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/data/Juvfield.h"
#include "lib/data/Umcustds.h"
#include "lib/foundation/Mstrbuff.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlDateTime.h"

class TMBackup;

/// The values that describe one archive file. Only the caller interprets them.
struct TMBackupHeader {
    TMBackupHeader() { Reset(); }

    int32_t FileIndex;
    int32_t BlockSize;
    TDateTime CurrentBackup;
    bool Incremental;
    TDateTime PreviousBackup;
    AnsiString EncryptionMethod;
    AnsiString ProgramName;
    AnsiString ProgramVersion;
    AnsiString DatabaseID;
    AnsiString BackupType;
    AnsiString User;
    AnsiString Station;
    AnsiString Comment;
    AnsiString Params[8];

    /// File index 0, block size 16384, current backup now, not incremental, previous backup 0,
    /// empty texts.
    void Reset();
    /// File index at least 0, block size within 1024 .. 1048576, previous backup 0 unless
    /// incremental and at most the current backup; each text trimmed and freed of CR, LF and NUL
    /// bytes (which a header line cannot hold).
    void Validate();
};

/// One block found in an archive that is read.
struct TMBackupIndexNode {
    bool BadHeader = true;     ///< the block line did not parse or its line check failed
    bool BadLength = true;     ///< the stated length did not lead to the next block; measured
    int32_t Number = -1;       ///< from the block line; -1 unknown
    uint64_t DataPointer = uint64_t(-1); ///< file offset of the block's data
    int32_t Length = -1;       ///< length of the data in the file
    uint8_t Check = 0;         ///< data check byte from the block line
    AnsiString DataType;       ///< data-type name (after ValidateDataType)
    AnsiString HeaderLine;     ///< the block line as read, without its line end
};

enum TMBackupCodeMode { mbcBufferSize, mbcEncode, mbcDecode };

/// Transform of a block's data. mbcBufferSize: ADestSize in = block size, out = the largest
/// transformed size. mbcEncode: ADest (coded buffer) receives at most coded-size bytes from the
/// plain data. mbcDecode: ADest (data buffer) receives at most block-size bytes. ADestSize in is
/// the source length, out the produced length.
using TMBackupCodeBlockEvent = std::function<void(TMBackup* Sender, TMBackupCodeMode ACodeMode,
                                                  uint8_t* ADest, int& ADestSize,
                                                  const uint8_t* ASrc, int ASrcSize)>;
/// Lets the caller skip the current row while a block is written.
using TMBackupCanStoreRecordEvent = std::function<void(
    TMBackup* Sender, const AnsiString& ADataType, TMCustomDataSet* ADataSet, bool& ACanStore)>;
/// Lets the caller change a stored definition; called once more after the last field with an
/// empty name, where a name adds a definition.
using TMBackupStoreFieldDefinitionEvent =
    std::function<void(TMBackup* Sender, const AnsiString& ADataType, TMCustomDataSet* ADataSet,
                       int AFieldIdx, TMFieldType& AFieldType, AnsiString& AFieldName)>;
/// Lets the caller change a stored value.
using TMBackupStoreFieldValueEvent = std::function<void(
    TMBackup* Sender, const AnsiString& ADataType, TMCustomDataSet* ADataSet, int AFieldIdx,
    TMFieldType& AFieldType, bool& AIsNull, AnsiString& AString, int& AInt, double& AFloat,
    long double& AExtended, TDateTime& ADateTime)>;

/// The archive file component. Idle until BeginBackup (writing) or BeginRestore (reading); every
/// failure is an exception: EMDataError 1301-1307, the file component's EMFileError, the field
/// and record-set errors. Failures inside a write or read step close the file (back to idle);
/// the mode checks and the block errors 1305-1307 leave it as it was.
class TMBackup : public TMCustomFile {
    RTL_CLASS(TMBackup, TMCustomFile)
    explicit TMBackup(TComponent* owner);
    ~TMBackup() override;

    TMBackupCodeBlockEvent OnCodeBlock;
    TMBackupCanStoreRecordEvent OnCanStoreRecord;
    TMBackupStoreFieldDefinitionEvent OnStoreFieldDefinition;
    TMBackupStoreFieldValueEvent OnStoreFieldValue;

    int GetFetchSize() const { return FFetchSize; }
    /// Clamped to 1024 .. 1048576.
    void SetFetchSize(int value);

    /// false: clears the mode, frees the index and the buffers, closes. true on an idle archive
    /// raises 1301: the file opens only through BeginBackup and BeginRestore.
    void SetActive(bool value) override;

    bool IsWriting() const { return FWriting; }
    bool IsReading() const { return FReading; }

    // --- writing ---

    /// Validates the header in place, creates or opens the file at Path, writes the unfinished
    /// header and enters the writing mode. 103 when the file is open.
    void BeginBackup(TMBackupHeader& header);
    /// Whether the file plus the largest escaped block stays below the limit.
    bool CanWriteMoreBlocks(uint64_t sizeLimit);
    /// Writes one block from the record set's current row on; false (nothing written) for a
    /// null, closed or finished set, or when every row was refused. A row that does not fit
    /// stays current for the next call. 1303 definitions too long, 1304 first row too long, 332
    /// a record-set field without a name or a stored name that is not a valid field name.
    bool WriteBlock(const AnsiString& dataType, TMCustomDataSet* dataSet);
    /// Rewrites the header as finished (same length) and closes the file. `duration` is the
    /// finish minus the start, in days.
    void EndBackup(int& blockCount, TDateTime& duration, bool lastFile);

    // --- header and block lines ---

    /// Writes the header lines at the current position; a negative count writes
    /// "<UNFINISHED FILE>". Does not validate.
    void WriteHeader(const TMBackupHeader& header, int blockCount, bool lastFile, TDateTime start,
                     TDateTime finish);
    /// Reads the header from the current position; true when the checksum line was found and
    /// matched. 1302 when the file does not begin with the signature line.
    bool ReadHeader(TMBackupHeader& header, int& blockCount, bool& lastFile, TDateTime& start,
                    TDateTime& finish);
    static void ComputeHeaderChecksum(uint8_t& checksum, const AnsiString& line);
    /// Whether the trimmed line begins with the trimmed key (ignoring case); `value` = the rest,
    /// trimmed.
    static bool IsHeaderLine(const AnsiString& key, const AnsiString& line, AnsiString& value);
    void WriteBlockHeader(int number, const AnsiString& dataType, int length, uint8_t check);
    void WriteBlockData(int length);

    // --- block codec ---

    /// Frees and allocates the block buffers for a block size held within 1024 .. 1048576.
    void AllocBlocks(int blockSize);
    void FreeBlocks();
    void ClearBlock();
    /// Trimmed, Polish letters folded, only A-Z a-z 0-9 _ kept, "_" before a leading digit.
    static AnsiString ValidateDataType(const AnsiString& name);
    int StoreFieldDefinitions(TMStrBuffer& buffer, int& position, const AnsiString& dataType,
                              TMCustomDataSet* dataSet);
    bool RestoreFieldDefinitions(TMStrBuffer& buffer, TMFields* fields, int& position, int size);
    /// Each stored definition's Param = the index of the target field of its name, or -1.
    static void MapFields(TMFields* stored, TMFields* target);
    bool StoreValues(TMStrBuffer& buffer, int& position, const AnsiString& dataType,
                     TMCustomDataSet* dataSet, int storedFields);
    /// Appends one row from the value line at `position`. False at the end of the data, and
    /// false (the row removed again) for a damaged line: fewer values than definitions, or no
    /// line end.
    bool RestoreValues(TMStrBuffer& buffer, TMCustomDataSet* target, TMFields* stored,
                       int& position, int size);
    /// Escapes the plain (or transformed) data; returns the escaped length.
    int EncodeBlock(uint8_t& check, int plainLength);
    /// Unescapes (and transforms back); the plain length, or -1 for damaged data.
    int DecodeBlock(uint8_t& check, int escapedLength);

    int GetBlockSize() const { return FBlockSize; }
    int GetCodedSize() const { return FCodedSize; }

    // --- reading ---

    /// Opens the file read-only, reads the header and moves to the first block mark. 0 header
    /// complete, 1 checksum missing or wrong, 2 unfinished file. 1302 for a foreign file.
    int BeginRestore(TMBackupHeader& header, int& blockCount, bool& lastFile);
    /// Indexes every block from the current position to the end; returns the index size.
    int CreateBlockIndex(int& badHeaders, int& badLengths);
    /// Appends the rows of the index-th block of that type (from 0). False when there is none.
    /// 1305 bad header, 1306 bad length (unless accepted), 1307 data unreadable or damaged.
    bool ReadBlock(const AnsiString& dataType, int index, TMCustomDataSet* dataSet,
                   bool acceptBadHeader, bool acceptBadLength);
    /// 1301 without an index.
    int CountBlocksOfType(const AnsiString& dataType);
    /// Fills `fields` with the definitions of the first block of that type; their number.
    int GetFieldDefsFromBlockOfType(TMFields* fields, const AnsiString& dataType);
    void EndRestore();

    bool ReadBlockFromPointer(uint64_t dataPointer, int length, uint8_t check, TMCustomDataSet* dataSet);
    bool FindNextBlock(TMBackupIndexNode* node);
    static bool ParseBlockHeader(const AnsiString& line, int& number, AnsiString& dataType,
                                 int& length, uint8_t& check);
    /// Reads up to `length` bytes, at most twice the coded size, into the escaped buffer.
    int ReadBlockData(int length);
    int GetBlockIndexSize() const;
    /// Null outside 0 .. size - 1.
    TMBackupIndexNode* GetBlockIndexNodes(int position) const;
    void AllocBlockIndex();
    void FreeBlockIndex();

private:
    enum class TRestore { End, Row, Damaged };

    void CheckWriting() const;
    void CheckReading() const;
    /// Closes after a failure inside a guarded step; swallows a failure of the close itself.
    void CloseAfterFailure() noexcept;
    /// Moves to the next 0x01 byte from the current position, or to the end of the file.
    void SeekNextMark();
    TRestore RestoreRow(TMStrBuffer& buffer, TMCustomDataSet* target, TMFields* stored,
                        int& position, int size);

    bool FWriting = false;
    bool FReading = false;
    int32_t FBlockCounter = 0;
    int32_t FBlockSize = 16384;
    int32_t FCodedSize = 16384;
    // The transform of the run in progress, taken when it begins: the buffers are sized for it.
    TMBackupCodeBlockEvent FCodeBlock;
    std::unique_ptr<uint8_t[]> FDataBuffer;
    std::unique_ptr<uint8_t[]> FCodedBuffer;
    std::unique_ptr<uint8_t[]> FEscapedBuffer;
    std::unique_ptr<std::vector<std::unique_ptr<TMBackupIndexNode>>> FBlockIndex;
    int FResumeIndex = -1;
    int FResumeOrdinal = -1;
    int FFetchSize = 4096;
};
