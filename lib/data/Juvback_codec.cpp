// The backup archive: block buffers, the text form of a block's data, escaping and the check byte.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "lib/data/Juvback.h"
#include "lib/data/Juvback_p.h"
#include "lib/foundation/ItemNames.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

using juvback_detail::kMaxBlockSize;
using juvback_detail::kMinBlockSize;

// Turns record set rows into the plain data of a block, and that data into the escaped bytes of
// the file, and back again. When writing, StoreFieldDefinitions and StoreValues append lines to
// FDataBuffer, then EncodeBlock runs the optional transform into FCodedBuffer and escapes the
// result into FEscapedBuffer. Reading goes the other way: DecodeBlock refills FDataBuffer,
// RestoreFieldDefinitions parses the first line, MapFields ties the definitions to the target's
// fields and RestoreRow appends the rows. The methods share these three buffers, so AllocBlocks
// has to run first. The caller keeps the position in the plain data, and each step moves it past
// what it wrote or parsed.
constexpr char kSeparator = 0x04;
constexpr char kNull = 0x05;
constexpr char kHexEscape = 0x03;
// Works on the whole block after the transform, independently of kHexEscape, which protects single
// values inside the text. It escapes itself too, so a 0x02 in the data is not taken for the start
// of a pair.
constexpr uint8_t kByteEscape = 0x02;
// The escaped buffer holds twice the coded size plus one; keep that within an int.
constexpr int kMaxCodedSize = (INT_MAX - 1) / 2;

// The letters are part of the file format and must stay in step with LetterType. An integer field
// QTY is stored as "IQTY"; a type without a case of its own is stored as a string.
char TypeLetter(TMFieldType type)
{
    switch (type) {
    case mftInteger: return 'I';
    case mftFloat: return 'F';
    case mftExtended: return 'X';
    case mftDateTime: return 'D';
    default: return 'S';
    }
}

// Takes lower-case letters as well, though TypeLetter writes capitals. An unknown letter leaves
// the type unchanged and returns false, which makes RestoreFieldDefinitions refuse the whole line.
bool LetterType(char letter, TMFieldType& type)
{
    switch (letter) {
    case 'D': case 'd': type = mftDateTime; return true;
    case 'F': case 'f': type = mftFloat; return true;
    case 'I': case 'i': type = mftInteger; return true;
    case 'S': case 's': type = mftString; return true;
    case 'X': case 'x': type = mftExtended; return true;
    default: return false;
    }
}

// The array starts zero-filled. A failed allocation is turned into EOutOfMemory, the same
// exception AllocBlocks raises for an oversized coded buffer.
std::unique_ptr<uint8_t[]> Allocate(int size)
{
    try {
        return std::make_unique<uint8_t[]>(size_t(size));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

// The stored value at `position` up to its separator or line end, hex escapes undone; a value
// that starts with the null mark is null, the rest of it ignored. A value may hold the byte 0,
// which the text buffer cannot carry: it is collected here.
AnsiString ReadStoredValue(const uint8_t* data, int size, int& position, bool& isNull)
{
    AnsiString text;
    // Stops on the separator or line end without consuming it, because RestoreRow needs that byte
    // to tell whether another value follows.
    while (position < size && data[position] != kSeparator && data[position] != '\r' && data[position] != '\n') {
        const char c = char(data[position]);
        if (isNull) {
            // the rest of a null value is ignored
        } else if (c == kNull) {
            // A raw 0x05 can only mean null, since StoreValues writes a 0x05 inside a value as an
            // escape pair.
            isNull = true;
        } else if (c == kHexEscape && position + 1 < size) {
            bool ok = true;
            // The bytes 0x03 'D' give back 0x0D. When no hex digit follows, the 0x03 itself is
            // kept and the next byte is handled as an ordinary one in the next pass.
            const int v = TxTools::Char2Hex(char(data[position + 1]), ok);
            if (ok) {
                text.push_back(char(v));
                ++position;
            } else {
                text.push_back(c);
            }
        } else {
            text.push_back(c);
        }
        ++position;
    }
    return text;
}

// Sets a field from the stored text of a value of type `type`.
void PutStoredValue(TMField* field, TMFieldType type, const AnsiString& text)
{
    // The type is the one from the stored definition, not that of the target field: it decides how
    // the text is parsed, and the field's setter takes the parsed value. Integer text that does
    // not parse becomes 0.
    switch (type) {
    case mftInteger: field->SetAsInteger(StrToIntDef(text, 0)); break;
    case mftFloat: field->SetAsFloat(TfTools::FromDBField(text).Value()); break;
    case mftExtended: field->SetAsExtended(TxfTools::FromDBField(text).Value()); break;
    case mftDateTime: field->SetAsDateTime(TdtTools::FromString(text, fmtDateTimeCompressed).Value()); break;
    default: field->SetAsString(text); break;
    }
}

} // namespace

// --- buffers ---------------------------------------------------------------------------------

void TMBackup::AllocBlocks(int blockSize)
{
    FreeBlocks();
    // The size may come from a damaged file: hold it to the range a writer produces.
    FBlockSize = std::clamp(blockSize, kMinBlockSize, kMaxBlockSize);
    FCodedSize = FBlockSize;
    FCodeBlock = OnCodeBlock;
    // FCodedSize goes in holding the block size, so a handler that leaves it alone declares that
    // its output never grows.
    if (FCodeBlock)
        FCodeBlock(this, mbcBufferSize, nullptr, FCodedSize, nullptr, FBlockSize);
    // Also catches a zero or negative answer from the handler.
    FCodedSize = std::max(FCodedSize, kMinBlockSize);
    // At the limit of 1073741823, twice the size plus one is exactly 2147483647, the largest
    // 32-bit int. The test has to precede the allocations, where that product is computed.
    if (FCodedSize > kMaxCodedSize)
        throw EOutOfMemory("Out of memory");
    // The extra byte takes the terminating 0 that the store methods put after each line, even when
    // the lines fill the block exactly.
    FDataBuffer = Allocate(FBlockSize + 1);
    FCodedBuffer = Allocate(FCodedSize + 1);
    // Twice the coded size covers the worst case, in which every byte becomes an escape pair.
    FEscapedBuffer = Allocate(2 * FCodedSize + 1);
}

// FBlockSize and FCodedSize keep their values, so they do not tell whether buffers exist.
void TMBackup::FreeBlocks()
{
    FDataBuffer.reset();
    FCodedBuffer.reset();
    FEscapedBuffer.reset();
    FCodeBlock = nullptr;
}

// Clears the plain data only; without buffers it does nothing.
void TMBackup::ClearBlock()
{
    if (FDataBuffer)
        std::memset(FDataBuffer.get(), 0, size_t(FBlockSize) + 1);
}

// Index entries and the names passed to the lookups both go through here, so a type is found
// however the caller spelled it, as long as both reduce to the same name.
AnsiString TMBackup::ValidateDataType(const AnsiString& name)
{
    return item_names::NameFromText(name);
}

// --- definitions line ------------------------------------------------------------------------

int TMBackup::StoreFieldDefinitions(TMStrBuffer& buffer, int& position, const AnsiString& dataType,
                                    TMCustomDataSet* dataSet)
{
    buffer.Clear();
    const int fieldCount = dataSet->GetFieldCount();
    int entries = 0;
    // Runs past the last field on purpose, so the handler can add definitions. Without a handler
    // the first pass after the last field has a blank name and ends the loop.
    for (int i = 0;; ++i) {
        TMFieldType type = mftString;
        AnsiString name;
        if (i < fieldCount) {
            const TMField* field = dataSet->Fields()->GetFields(i);
            type = field->DataType();
            name = field->FieldName();
        }
        if (OnStoreFieldDefinition)
            OnStoreFieldDefinition(this, dataType, dataSet, i, type, name);
        if (Trim(name).empty()) {
            // A blank name ends the extra definitions; for a field of the set it would silently
            // drop that field and every one after it.
            if (i < fieldCount)
                throw EMDataError::Create(332, name);
            break;
        }
        // A reader refuses what is not a field name; a separator or line end would break the line.
        TMField::ValidateName(name);
        if (i > 0)
            buffer.AddChar(kSeparator);
        buffer.AddChar(TypeLetter(type));
        buffer.AddStr(name);
        ++entries;
        // Checked for each entry, which also bounds the loop when a handler keeps supplying names.
        if (position + buffer.Length > FBlockSize)
            throw EMDataError::Create(1303, "");
    }
    buffer.AddStr("\r\n");
    if (position + buffer.Length > FBlockSize)
        throw EMDataError::Create(1303, "");
    const AnsiString text = buffer.Data();
    std::memcpy(FDataBuffer.get() + position, text.data(), text.size());
    position += int(text.size());
    FDataBuffer[size_t(position)] = 0;
    // StoreValues needs this count as storedFields: RestoreRow accepts a row only when it has as
    // many values as there are definitions.
    return entries;
}

// Parses by state: while `open` is false the next byte must be a type letter, afterwards bytes are
// collected as the name up to a separator or line end. "IQTY", 0x04, "SNAME" gives an integer QTY
// and a string NAME. An empty entry between two separators is skipped.
bool TMBackup::RestoreFieldDefinitions(TMStrBuffer& buffer, TMFields* fields, int& position, int size)
{
    fields->Clear();
    buffer.Clear();
    bool open = false;
    TMFieldType type = mftString;
    for (;;) {
        // The end of the data counts as a line end, so the last definition is still added and
        // nothing beyond `size` is read.
        const char c = position < size ? char(FDataBuffer[size_t(position)]) : '\n';
        if (c == kSeparator || c == '\r' || c == '\n') {
            if (open) {
                TMField* field = fields->Add();
                field->SetType(type);
                field->SetName(Trim(buffer.Data()));
            }
            if (c != kSeparator)
                break;
            open = false;
            buffer.Clear();
        } else if (open) {
            if (c == '\0')
                return false; // no field name holds it, and the text buffer cannot carry it
            buffer.AddChar(c);
        } else {
            if (!LetterType(c, type))
                return false;
            open = true;
        }
        ++position;
    }
    while (position < size && (FDataBuffer[size_t(position)] == '\r' || FDataBuffer[size_t(position)] == '\n'))
        ++position;
    return true;
}

// Has to run before RestoreRow and again whenever the target's fields change, because rows are
// placed by the index kept in Param and not by name.
void TMBackup::MapFields(TMFields* stored, TMFields* target)
{
    for (int i = 0; i < stored->Count(); ++i) {
        TMField* def = stored->GetFields(i);
        const TMField* match = target->Find(def->FieldName());
        def->Param = match ? match->Index() : -1;
    }
}

// --- value lines -----------------------------------------------------------------------------

bool TMBackup::StoreValues(TMStrBuffer& buffer, int& position, const AnsiString& dataType,
                           TMCustomDataSet* dataSet, int storedFields)
{
    // Set once per row, not per field: a null field leaves the others as they were.
    AnsiString s;
    int n = 0;
    double d = 0;
    long double x = 0;
    TDateTime dt = 0;
    bool isNull = true;
    TMFieldType type = mftString;

    buffer.Clear();
    const int fieldCount = dataSet->GetFieldCount();
    for (int i = 0; i < storedFields; ++i) {
        if (i < fieldCount) {
            const TMField* field = dataSet->Fields()->GetFields(i);
            type = field->DataType();
            isNull = field->GetIsNull();
            if (!isNull) {
                switch (type) {
                case mftInteger: n = field->GetAsInteger(); break;
                case mftFloat: d = field->GetAsFloat(); break;
                case mftExtended: x = field->GetAsExtended(); break;
                case mftDateTime: dt = field->GetAsDateTime(); break;
                default: s = field->GetAsString(); break;
                }
            }
        } else {
            // A definition added by the handler has no field behind it; its value is null unless
            // the handler supplies one.
            type = mftString;
            isNull = true;
        }
        // The type the handler leaves behind selects which of the variables is written. The reader
        // parses by the letter in the definitions line, so a handler that changes a type has to do
        // so in both events.
        if (OnStoreFieldValue)
            OnStoreFieldValue(this, dataType, dataSet, i, type, isNull, s, n, d, x, dt);
        if (i > 0)
            buffer.AddChar(kSeparator);
        if (isNull) {
            buffer.AddChar(kNull);
            continue;
        }
        AnsiString text;
        switch (type) {
        case mftInteger: text = IntToStr(n); break;
        case mftFloat: text = TfTools(d).ToDBField(0, 12); break;
        case mftExtended: text = TxfTools(x).ToDBField(0, 12); break;
        case mftDateTime: text = TdtTools(dt).ToString(fmtDateTimeCompressed); break;
        default: text = s; break;
        }
        for (char c : text) {
            // Keeps separators, line ends and the null mark unambiguous: a CR inside a string is
            // written as 0x03 and the hex digit of 0x0D.
            if (uint8_t(c) < 0x10) {
                buffer.AddChar(kHexEscape);
                buffer.AddChar(TxTools::Hex2Char(uint8_t(c), true));
            } else {
                buffer.AddChar(c);
            }
        }
    }
    buffer.AddStr("\r\n");
    // Refusing leaves position and FDataBuffer untouched, so the same row can go into the next
    // block. With a block size of 16384 and position 16300, a line of 84 bytes still fits and one
    // of 85 does not.
    if (position + buffer.Length > FBlockSize)
        return false;
    const AnsiString line = buffer.Data();
    std::memcpy(FDataBuffer.get() + position, line.data(), line.size());
    position += int(line.size());
    FDataBuffer[size_t(position)] = 0;
    return true;
}

// Folds the end of the data and a damaged line into false. ReadBlockFromPointer calls RestoreRow
// directly because it has to tell them apart.
bool TMBackup::RestoreValues(TMStrBuffer& buffer, TMCustomDataSet* target, TMFields* stored,
                             int& position, int size)
{
    return RestoreRow(buffer, target, stored, position, size) == TRestore::Row;
}

TMBackup::TRestore TMBackup::RestoreRow(TMStrBuffer& buffer, TMCustomDataSet* target,
                                        TMFields* stored, int& position, int size)
{
    // No definitions also counts as the end, since the loop below looks up a definition for each
    // value it reads.
    if (position >= size || stored->Count() == 0)
        return TRestore::End;
    target->Append();
    const uint8_t* data = FDataBuffer.get();
    int values = 0;
    bool lineEnded = false;
    for (;;) {
        buffer.Clear();
        bool isNull = false;
        const AnsiString text = ReadStoredValue(data, size, position, isNull);
        // Must be taken before position moves past the stop byte.
        const bool more = position < size && data[position] == kSeparator;
        if (position < size) {
            const char stop = char(data[position]);
            ++position;
            if (!more) {
                lineEnded = true;
                // CR LF or LF CR counts as one line end. Two equal bytes are two line ends, so the
                // second one starts the next line.
                if (position < size
                    && ((stop == '\r' && data[position] == '\n') || (stop == '\n' && data[position] == '\r')))
                    ++position;
            }
        }
        TMField* def = stored->GetFields(values);
        ++values;
        // A definition without a target field still counts as a value; its text is read and
        // dropped.
        if (def->Param >= 0 && def->Param < target->GetFieldCount()) {
            TMField* field = target->Fields()->GetFields(def->Param);
            if (isNull)
                field->SetNull();
            else
                PutStoredValue(field, def->DataType(), text);
        }
        if (!more)
            break;
    }
    // A line with fewer values than definitions, or one cut off before its line end, is damaged.
    if (values == stored->Count() && lineEnded)
        return TRestore::Row;
    // The row was appended before its line was known to be complete, so it is removed again here.
    target->Delete();
    return TRestore::Damaged;
}

// --- escaping and check byte -----------------------------------------------------------------

int TMBackup::EncodeBlock(uint8_t& check, int plainLength)
{
    // The check covers the bytes after the transform and before escaping, the same bytes
    // DecodeBlock sums after unescaping. Without a transform, 0x41 0x01 gives the check 0x40 and
    // the output 0x41 0x02 0x31.
    check = 0;
    const uint8_t* source = FDataBuffer.get();
    int length = plainLength;
    if (FCodeBlock) {
        int n = plainLength;
        FCodeBlock(this, mbcEncode, FCodedBuffer.get(), n, FDataBuffer.get(), plainLength);
        source = FCodedBuffer.get();
        // Holds the length reported by the handler to the coded buffer, for which the escaped
        // buffer has room.
        length = std::clamp(n, 0, FCodedSize);
    }
    uint8_t* out = FEscapedBuffer.get();
    int written = 0;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = source[i];
        check ^= b;
        if (b <= kByteEscape) {
            out[written++] = kByteEscape;
            out[written++] = uint8_t('0' + b);
        } else {
            out[written++] = b;
        }
    }
    return written;
}

// The check is only computed here; comparing it with the one from the block line is the caller's
// task.
int TMBackup::DecodeBlock(uint8_t& check, int escapedLength)
{
    check = 0;
    uint8_t* out = FCodeBlock ? FCodedBuffer.get() : FDataBuffer.get();
    const uint8_t* in = FEscapedBuffer.get();
    escapedLength = std::clamp(escapedLength, 0, 2 * FCodedSize);
    int count = 0;
    for (int i = 0; i < escapedLength; ++i) {
        // Tested before each write, as escaped input may be up to twice as long as the buffer it
        // is unpacked into.
        if (count >= FCodedSize)
            return -1;
        uint8_t b = in[i];
        if (b == kByteEscape) {
            // An escape as the last byte, or one followed by anything but '0', '1' or '2', cannot
            // come from EncodeBlock.
            if (++i >= escapedLength || in[i] < '0' || in[i] > '2')
                return -1;
            b = uint8_t(in[i] - '0');
        }
        check ^= b;
        out[count++] = b;
    }
    if (!FCodeBlock)
        return count;
    // The handler gets the source length in `m` and leaves the plain length there; the clamp keeps
    // later parsing within the data buffer.
    int m = count;
    FCodeBlock(this, mbcDecode, FDataBuffer.get(), m, FCodedBuffer.get(), count);
    return std::clamp(m, 0, FBlockSize);
}
