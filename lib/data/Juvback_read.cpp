// The backup archive: opening for reading, the block index and reading blocks back.
#include <algorithm>
#include <climits>

#include "lib/data/Juvback.h"
#include "lib/data/Juvback_p.h"
#include "lib/data/MDataSet.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// Opens an archive, lists its blocks in an index and appends the rows of chosen blocks to a record
// set. BeginRestore leaves the file pointer on the first block mark, which is where
// CreateBlockIndex has to start; it calls FindNextBlock until the file ends. ReadBlock then picks
// an index entry by type and ordinal, and ReadBlockFromPointer loads, decodes and checks its data
// before adding rows. Every block read reuses the same buffers, so one block's content is gone
// once the next is read.
constexpr int kScanPiece = 1024;
using juvback_detail::kBlockMark;

} // namespace

// Relies on escaped data never holding 0x01, so the next such byte starts a block line. The
// pointer ends on the mark itself: a piece read from 1000 with the mark at offset 24 gives 1024.
void TMBackup::SeekNextMark()
{
    uint8_t piece[kScanPiece];
    for (;;) {
        const uint64_t start = GetPointer();
        const int got = DoRead(piece, kScanPiece);
        const uint8_t* mark = std::find(piece, piece + got, kBlockMark);
        if (mark != piece + got) {
            SetPointer(start + uint64_t(mark - piece));
            return;
        }
        // A short read means the end of the file, and the pointer already stands there.
        if (got < kScanPiece)
            return;
    }
}

int TMBackup::BeginRestore(TMBackupHeader& header, int& blockCount, bool& lastFile)
{
    CheckNotActive();
    header.Reset();
    blockCount = 0;
    lastFile = true;
    SetRandomAccess(true);
    SetReadOnly(true);
    FBlockCounter = 0;
    FWriting = false;
    // Set before Open, because an archive in neither mode refuses to become active.
    FReading = true;
    int result = 0;
    // From here on an exception, such as the one for a foreign file, closes the file again and
    // ends the reading mode.
    TScopeFail close([this] { CloseAfterFailure(); });
    Open();
    SetPointer(0);
    TDateTime start = 0;
    TDateTime finish = 0;
    // A header with a bad checksum does not stop the restore: the caller learns of it through the
    // result, and the blocks can still be read.
    if (!ReadHeader(header, blockCount, lastFile, start, finish))
        result = 1;
    else
        result = blockCount < 0 ? 2 : 0;
    FBlockCounter = blockCount;
    // AllocBlocks holds a damaged size to the range a writer produces.
    AllocBlocks(header.BlockSize);
    SeekNextMark();
    return result;
}

// Cuts the fixed-width parts off the front one by one; what remains is the type name and the two
// digits of the line check. Each output is assigned only when its part parsed, so a damaged line
// can still yield usable values alongside a false result.
bool TMBackup::ParseBlockHeader(const AnsiString& line, int& number, AnsiString& dataType,
                                int& length, uint8_t& check)
{
    AnsiString rest = TrimRight(line);
    uint8_t lineCheck = 0;
    // The sum includes the leading mark byte and leaves out the last two characters, which state
    // the check itself.
    for (size_t i = 0; i + 2 < rest.size(); ++i) // all bytes but the stated check
        lineCheck ^= uint8_t(rest[i]);
    if (!rest.empty())
        rest.erase(0, 1);

    bool ok = true;
    const uint32_t n = TxTools(rest).ToHexN(8, ok);
    if (ok)
        number = int(std::min<uint32_t>(n, INT_MAX));
    if (rest.size() >= 8)
        rest.erase(0, 8);
    const uint32_t len = TxTools(rest).ToHexN(8, ok);
    // A length beyond the int range cannot come from a writer.
    if (ok && len > uint32_t(INT_MAX))
        ok = false;
    if (ok)
        length = int(len);
    if (rest.size() >= 8)
        rest.erase(0, 8);
    const uint32_t c = TxTools(rest).ToHexN(2, ok);
    if (ok)
        check = uint8_t(c);
    if (rest.size() >= 2)
        rest.erase(0, 2);

    if (rest.size() < 2)
        return false;
    dataType = rest.substr(0, rest.size() - 2);
    bool checkOk = true;
    const uint32_t stated = TxTools(rest.substr(rest.size() - 2)).ToHexN(2, checkOk);
    return ok && checkOk && stated == lineCheck;
}

bool TMBackup::FindNextBlock(TMBackupIndexNode* node)
{
    *node = TMBackupIndexNode();
    CheckReading();
    AnsiString line;
    TScopeFail close([this] { CloseAfterFailure(); });
    // False at the end of the file is the normal end of the index loop, not an error.
    if (!DoReadLine(line, "\r\n"))
        return false;
    // A line that does not begin with the mark means the pointer was not on a block; the guard
    // above then closes the file.
    if (line.empty() || uint8_t(line[0]) != kBlockMark)
        throw EMDataError::Create(1301, "");
    node->HeaderLine = line;
    node->DataPointer = GetPointer();
    // The parts that parsed are kept even when a later part or the line check fails.
    if (ParseBlockHeader(line, node->Number, node->DataType, node->Length, node->Check))
        node->BadHeader = false;
    node->DataType = ValidateDataType(node->DataType);

    // A stated length of 0 skips this test and is measured below like a wrong one.
    if (node->Length > 0) {
        // With data at 100 and a length of 50, byte 150 must be the next mark, or the file must be
        // exactly 150 bytes long.
        const uint64_t end = node->DataPointer + uint64_t(node->Length);
        SetPointer(end);
        uint8_t first = 0;
        const int got = DoRead(&first, 1);
        // The data must end at the next block mark or exactly at the end of the file; a
        // length that runs past the end (a cut file) is measured like any other.
        if ((got == 1 && first == kBlockMark) || (got == 0 && uint64_t(GetSize()) == end)) {
            // Steps back onto the mark just read, so the next call starts its line there.
            SetPointer(end);
            node->BadLength = false;
        }
    }
    if (node->BadLength) {
        SetPointer(node->DataPointer);
        SeekNextMark();
        // The measured length replaces the stated one, so ReadBlock can still try the data when
        // the caller accepts bad lengths.
        node->Length = int(std::min<uint64_t>(GetPointer() - node->DataPointer, INT_MAX));
    }
    return true;
}

int TMBackup::CreateBlockIndex(int& badHeaders, int& badLengths)
{
    CheckReading();
    badHeaders = 0;
    badLengths = 0;
    TScopeFail close([this] { CloseAfterFailure(); });
    // Replaces any earlier index, which makes node pointers obtained from it invalid.
    AllocBlockIndex();
    for (;;) {
        auto node = std::make_unique<TMBackupIndexNode>();
        if (!FindNextBlock(node.get()))
            break;
        if (node->BadHeader)
            ++badHeaders;
        if (node->BadLength)
            ++badLengths;
        FBlockIndex->push_back(std::move(node));
    }
    return GetBlockIndexSize();
}

bool TMBackup::ReadBlock(const AnsiString& dataType, int index, TMCustomDataSet* dataSet,
                         bool acceptBadHeader, bool acceptBadLength)
{
    const AnsiString name = ValidateDataType(dataType);
    if (!FReading || !FBlockIndex)
        throw EMDataError::Create(1301, "");
    CheckActive(false);
    if (index < 0)
        return false;

    const int size = GetBlockIndexSize();
    int position = 0;
    int ordinal = 0;
    // Goes on from the last block read successfully, so reading a type with index 0, 1, 2 does not
    // search from the start each time. With types A, B, A, reading A at index 1 stores position 2
    // and ordinal 1, and index 2 continues there. Another type or a smaller index starts over.
    if (FResumeIndex >= 0 && FResumeIndex < size && FResumeOrdinal >= 0
        && SameText((*FBlockIndex)[size_t(FResumeIndex)]->DataType, name) && index >= FResumeOrdinal) {
        position = FResumeIndex;
        ordinal = FResumeOrdinal;
    } else {
        FResumeIndex = -1;
        FResumeOrdinal = -1;
    }
    const TMBackupIndexNode* node = nullptr;
    for (; position < size; ++position) {
        const TMBackupIndexNode* candidate = (*FBlockIndex)[size_t(position)].get();
        if (!SameText(candidate->DataType, name))
            continue;
        if (ordinal == index) {
            node = candidate;
            break;
        }
        ++ordinal;
    }
    if (!node)
        return false;
    if (node->BadHeader && !acceptBadHeader)
        throw EMDataError::Create(1305, "");
    if (node->BadLength && !acceptBadLength)
        throw EMDataError::Create(1306, "");
    if (!ReadBlockFromPointer(node->DataPointer, node->Length, node->Check, dataSet))
        throw EMDataError::Create(1307, "");
    // Stored only after success; a block that raised an error does not become the starting point.
    FResumeIndex = position;
    FResumeOrdinal = ordinal;
    return true;
}

bool TMBackup::ReadBlockFromPointer(uint64_t dataPointer, int length, uint8_t check,
                                    TMCustomDataSet* dataSet)
{
    CheckReading();
    if (!dataSet || length < 0)
        return false;
    // Holds this block's own definitions, since its fields may differ in order or number from
    // those of the target.
    TMDataSet defs(nullptr);
    bool ok = false;
    TScopeFail close([this] { CloseAfterFailure(); });
    const uint64_t saved = GetPointer();
    SetPointer(dataPointer);
    TMStrBuffer buffer;
    uint8_t decodedCheck = 0;
    int plain = -1;
    int position = 0;
    // The order matters: each test uses the result of the one before, and nothing touches the
    // target until the check byte matches and the definitions parse.
    if (ReadBlockData(length) >= length && (plain = DecodeBlock(decodedCheck, length)) >= 0
        && decodedCheck == check && RestoreFieldDefinitions(buffer, defs.Fields(), position, plain)) {
        // A closed target takes its fields from the block. An open one keeps its own, and stored
        // fields it lacks are dropped.
        if (!dataSet->Active()) {
            dataSet->SetFields(defs.Fields());
            dataSet->Open();
        }
        MapFields(defs.Fields(), dataSet->Fields());
        ok = true;
        for (;;) {
            const TRestore r = RestoreRow(buffer, dataSet, defs.Fields(), position, plain);
            if (r == TRestore::End)
                break;
            // Rows added before the damaged line stay in the target, although the block is
            // reported as failed.
            if (r == TRestore::Damaged) {
                ok = false;
                break;
            }
        }
    }
    // Puts the pointer back after a failed block too, so reading blocks does not disturb a walk
    // through the file.
    SetPointer(saved);
    return ok;
}

int TMBackup::ReadBlockData(int length)
{
    // For a block longer than the escaped buffer the returned total stays below the length asked
    // for, and callers treat that as unreadable. With a coded size of 16384 at most 32768 bytes
    // are read.
    length = std::min(length, 2 * FCodedSize);
    int total = 0;
    for (int offset = 0; offset < length; offset += FFetchSize) {
        const int want = std::min(FFetchSize, length - offset);
        const int got = DoRead(FEscapedBuffer.get() + offset, want);
        total += got;
        if (got < want)
            break;
    }
    return total;
}

// Counts damaged blocks as well, so the result is the upper bound for the index passed to
// ReadBlock.
int TMBackup::CountBlocksOfType(const AnsiString& dataType)
{
    const AnsiString name = ValidateDataType(dataType);
    if (!FBlockIndex)
        throw EMDataError::Create(1301, "");
    return int(std::count_if(FBlockIndex->begin(), FBlockIndex->end(),
                             [&](const auto& node) { return SameText(node->DataType, name); }));
}

int TMBackup::GetFieldDefsFromBlockOfType(TMFields* fields, const AnsiString& dataType)
{
    const AnsiString name = ValidateDataType(dataType);
    if (!FReading || !FBlockIndex)
        throw EMDataError::Create(1301, "");
    fields->Clear();
    for (const auto& node : *FBlockIndex) {
        if (!SameText(node->DataType, name))
            continue;
        const uint64_t saved = GetPointer();
        SetPointer(node->DataPointer);
        uint8_t check = 0;
        int plain = -1;
        if (node->Length >= 0 && ReadBlockData(node->Length) >= node->Length
            && (plain = DecodeBlock(check, node->Length)) >= 0 && check == node->Check) {
            TMStrBuffer buffer;
            int position = 0;
            RestoreFieldDefinitions(buffer, fields, position, plain);
        }
        SetPointer(saved);
        // Only the first block of the type is tried; when its data is unreadable, later ones are
        // not consulted and the result is 0.
        break;
    }
    return fields->Count();
}

void TMBackup::EndRestore()
{
    CheckReading();
    Close();
}

int TMBackup::GetBlockIndexSize() const
{
    return FBlockIndex ? int(FBlockIndex->size()) : 0;
}

// The index keeps ownership; the pointer is valid until the index is rebuilt or freed.
TMBackupIndexNode* TMBackup::GetBlockIndexNodes(int position) const
{
    if (position < 0 || position >= GetBlockIndexSize())
        return nullptr;
    return (*FBlockIndex)[size_t(position)].get();
}

void TMBackup::AllocBlockIndex()
{
    // The resume position refers to entries of the old index, so it is reset together with it.
    FBlockIndex = std::make_unique<std::vector<std::unique_ptr<TMBackupIndexNode>>>();
    FResumeIndex = -1;
    FResumeOrdinal = -1;
}

void TMBackup::FreeBlockIndex()
{
    FBlockIndex.reset();
    FResumeIndex = -1;
    FResumeOrdinal = -1;
}
