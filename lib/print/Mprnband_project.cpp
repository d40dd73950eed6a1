// The project file: named bands stored one after the other behind a header line.

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Ucstfile.h"
#include "lib/print/Mprnband.h"
#include "lib/print/Mprnband_p.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

using namespace mprnband_detail;

namespace {

const char* const kHeader = "Jw5PrintProject";
const char* const kLineEnd = "\r\n";
// The entry line holds a stream's length in 8 digits.
constexpr int kMaxStreamLength = 99999999;

// Closes the project file when an operation ends, also on errors.
class TFileCloser {
public:
    explicit TFileCloser(TMFile* file) : file_(file) {}
    ~TFileCloser()
    {
        try {
            file_->Close();
        } catch (...) {
            // The operation's own error (if any) is the one that counts.
        }
    }
    TFileCloser(const TFileCloser&) = delete;
    TFileCloser& operator=(const TFileCloser&) = delete;

private:
    TMFile* file_;
};

bool SameBandName(const AnsiString& a, const AnsiString& b)
{
    return AnsiUpperCase(Trim(a)) == AnsiUpperCase(Trim(b));
}

} // namespace

TMPrintProject::TMPrintProject(TComponent* AOwner) : TComponent(AOwner), FFile(std::make_unique<TMFile>(nullptr))
{
    FFile->SetRandomAccess(true);
}

TMPrintProject::~TMPrintProject()
{
    ClearBands();
}

const AnsiString& TMPrintProject::Path() const
{
    return FFile->GetPath();
}

void TMPrintProject::SetPath(const AnsiString& Value)
{
    FFile->SetPath(Value);
}

AnsiString TMPrintProject::ValidateBandName(const AnsiString& AName)
{
    const AnsiString folded = TxTools(Trim(AName)).NoPl();
    AnsiString out;
    for (char ch : folded)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')
            out.push_back(ch);
    if (!out.empty() && out[0] >= '0' && out[0] <= '9')
        out.insert(out.begin(), '_');
    return out;
}

void TMPrintProject::OpenFile(bool AReadOnly)
{
    FFile->SetReadOnly(AReadOnly);
    FFile->Open();
}

// --- entry parts ------------------------------------------------------------------------------------

void TMPrintProject::VerifyHeader()
{
    FFile->SetPointer(0);
    AnsiString line;
    const size_t n = std::char_traits<char>::length(kHeader);
    if (!FFile->ReadLine(line, kLineEnd) || line.size() < n
        || AnsiUpperCase(line.substr(0, n)) != AnsiUpperCase(kHeader))
        Raise(961, Path());
}

void TMPrintProject::WriteHeader()
{
    FFile->SetPointer(0);
    FFile->WriteLine(kHeader, kLineEnd);
}

bool TMPrintProject::ReadBandDescription(int& ALength, AnsiString& AName)
{
    AnsiString line;
    if (!FFile->ReadLine(line, kLineEnd))
        return false;
    line = Trim(line);
    ALength = int(TxTools(line).SubStringToUnsignedInt(0, 8));
    AName = ValidateBandName(Trim(line.substr(8)));
    return true;
}

void TMPrintProject::WriteBandDescription(int ALength, const AnsiString& AName)
{
    const AnsiString name = ValidateBandName(AName);
    if (ALength < 0 || ALength > kMaxStreamLength)
        Raise(966, name);
    if (name.empty())
        Raise(963, Path());
    FFile->WriteLine(TxTools(std::to_string(ALength)).PadLeft('0', 8, 8) + name, kLineEnd);
}

// Walks the entries from the current position (after the header). For each readable entry line
// `AEntry(start, length, name)` handles the entry and leaves the position at the next entry;
// it answers false to end the walk. Any failure while reading or handling an entry sets the
// position back to the entry's start and ends the walk, so the first damaged entry hides all
// behind it. The walk also ends when an entry leaves the position at or before its start.
template <class Entry> void TMPrintProject::WalkEntries(Entry AEntry)
{
    for (;;) {
        const uint64_t start = FFile->GetPointer();
        try {
            int length = 0;
            AnsiString name;
            if (!ReadBandDescription(length, name)) {
                FFile->SetPointer(start);
                return;
            }
            if (!AEntry(start, length, name))
                return;
        } catch (...) {
            FFile->SetPointer(start);
            return;
        }
        if (FFile->GetPointer() <= start)
            return;
    }
}

namespace {

// Reads the stream of an entry and its CR LF (N + 2 bytes) at the position; the silent abort when
// it is short or the CR LF is missing. The stored length is checked against the file before
// anything is allocated for it.
AnsiString ReadEntryStream(TMFile* file, int length)
{
    const uint64_t at = file->GetPointer();
    const uint64_t size = uint64_t(std::max<int64_t>(file->GetSize(), 0));
    if (length < 0 || at > size || uint64_t(length) + 2 > size - at)
        Abort();
    AnsiString bytes(size_t(length) + 2, '\0');
    if (file->Read(bytes.data(), length + 2) != length + 2 || bytes[size_t(length)] != '\r'
        || bytes[size_t(length) + 1] != '\n')
        Abort();
    return bytes;
}

} // namespace

// --- the file ---------------------------------------------------------------------------------------

int TMPrintProject::ReadBandNames(TStrings* ANames)
{
    ANames->Clear();
    if (!FileExists(Path()))
        return 0;
    OpenFile(true);
    TFileCloser closer(FFile.get());
    VerifyHeader();
    WalkEntries([&](uint64_t, int length, const AnsiString& name) {
        FFile->SetPointer(FFile->GetPointer() + uint64_t(length) + 2);
        ANames->Add(name);
        return true;
    });
    return ANames->Count();
}

bool TMPrintProject::ReadBand(TMPrintBand* ABand, const AnsiString& AName, bool ARequired)
{
    const AnsiString name = ValidateBandName(AName);
    const TMPrintBandPlacementEvent onPlacement = ABand->OnPlacement;
    const TMPrintBandPlacementEvent onModification = ABand->OnModification;
    const TMPrintBandPlacementEvent onRestore = ABand->OnRestore;
    const TMPrintBandOwnerDrawEvent onOwnerDraw = ABand->OnOwnerDraw;
    bool found = false;
    {
        // Reading replaces the band's contents; its events stay the caller's, also on an error.
        TScopeExit restoreEvents([&] {
            ABand->OnPlacement = onPlacement;
            ABand->OnModification = onModification;
            ABand->OnRestore = onRestore;
            ABand->OnOwnerDraw = onOwnerDraw;
        });
        OpenFile(true);
        TFileCloser closer(FFile.get());
        VerifyHeader();
        WalkEntries([&](uint64_t, int length, const AnsiString& entryName) {
            if (AnsiUpperCase(entryName) != AnsiUpperCase(name)) {
                FFile->SetPointer(FFile->GetPointer() + uint64_t(length) + 2);
                return true;
            }
            const AnsiString bytes = ReadEntryStream(FFile.get(), length);
            ABand->SetTextCondensed(false);
            ABand->ClearAll();
            TMPrintBand fresh(nullptr);
            fresh.ReadComponent(bytes.substr(0, size_t(length)));
            ABand->ForceAssign(&fresh);
            found = true;
            return false;
        });
    }
    if (ARequired && !found)
        Raise(962, name);
    return found;
}

bool TMPrintProject::DeleteBand(const AnsiString& AName)
{
    const AnsiString name = ValidateBandName(AName);
    if (!FileExists(Path()))
        return false;
    OpenFile(false);
    TFileCloser closer(FFile.get());
    VerifyHeader();
    bool matched = false;
    uint64_t write = 0;
    WalkEntries([&](uint64_t start, int length, const AnsiString& entryName) {
        const uint64_t end = FFile->GetPointer() + uint64_t(length) + 2;
        // An entry whose stream runs past the end of the file is damaged: cutting the file at
        // its end would pad the stream with zeros instead of removing it.
        if (end > uint64_t(FFile->GetSize()))
            Abort();
        if (!matched) {
            if (AnsiUpperCase(entryName) == AnsiUpperCase(name)) {
                matched = true;
                write = start;
            }
        } else {
            const AnsiString bytes = ReadEntryStream(FFile.get(), length);
            FFile->SetPointer(write);
            WriteBandDescription(length, entryName);
            FFile->Write(bytes.data(), int(bytes.size()));
            write = FFile->GetPointer();
        }
        FFile->SetPointer(end);
        return true;
    });
    if (matched)
        FFile->SetPointer(write);
    FFile->SetEof();
    return matched;
}

void TMPrintProject::WriteBand(TMPrintBand* ABand, const AnsiString& AName)
{
    // Everything that can refuse the band is checked before the file changes.
    const AnsiString stream = ABand->WriteComponent();
    if (stream.size() > size_t(kMaxStreamLength))
        Raise(966, ValidateBandName(AName));
    const AnsiString name = ValidateBandName(AName);
    if (name.empty() && !FileExists(Path()))
        Raise(963, Path());
    bool replaces = false;
    {
        OpenFile(false);
        TFileCloser closer(FFile.get());
        // A file that holds something else (picked by mistake) is refused, never overwritten; a
        // header line that passes the check stays as it is, whatever follows the name on it.
        if (FFile->GetSize() > 0)
            VerifyHeader();
        else
            WriteHeader();
        // The walk takes only entries that removing the old one can move up unchanged: the new
        // entry behind them must not be cut off with a damaged one.
        WalkEntries([&](uint64_t, int length, const AnsiString& entryName) {
            const uint64_t end = FFile->GetPointer() + uint64_t(length) + 2;
            if (entryName.empty() || end > uint64_t(FFile->GetSize()))
                Abort();
            char lineEnd[2] = {};
            FFile->SetPointer(end - 2);
            if (FFile->Read(lineEnd, 2) != 2 || lineEnd[0] != '\r' || lineEnd[1] != '\n')
                Abort();
            replaces = replaces || AnsiUpperCase(entryName) == AnsiUpperCase(name);
            return true;
        });
        // The new entry goes behind the readable ones before the old one is removed, so a write
        // that fails (a full disk) leaves the stored band in place.
        const uint64_t end = FFile->GetPointer();
        FFile->SetEof();
        TScopeFail cutOff([&] {
            try {
                FFile->SetPointer(end);
                FFile->SetEof();
            } catch (...) {
                // The half-written entry is unreadable and goes with the next write.
            }
        });
        WriteBandDescription(int(stream.size()), AName);
        FFile->Write(stream.data(), int(stream.size()));
        FFile->Write(kLineEnd, 2);
    }
    if (replaces)
        DeleteBand(AName);
}

// --- the in-memory bands ---------------------------------------------------------------------------------

void TMPrintProject::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetBandCount())
        throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

TMPrintBand* TMPrintProject::GetBands(int AIndex) const
{
    CheckIndex(AIndex);
    return FBands[size_t(AIndex)].get();
}

AnsiString TMPrintProject::GetBandNames(int AIndex) const
{
    CheckIndex(AIndex);
    return FNames[size_t(AIndex)];
}

void TMPrintProject::SetBandNames(int AIndex, const AnsiString& AName)
{
    CheckIndex(AIndex);
    const AnsiString name = Trim(ValidateBandName(AName));
    if (!name.empty())
        for (int i = 0; i < GetBandCount(); ++i)
            if (i != AIndex && SameBandName(FNames[size_t(i)], name))
                Raise(964, name);
    FNames[size_t(AIndex)] = name;
}

TMPrintBand* TMPrintProject::CreateBand()
{
    FBands.push_back(std::make_unique<TMPrintBand>(nullptr));
    FNames.emplace_back();
    return FBands.back().get();
}

void TMPrintProject::DestroyBand(int AIndex)
{
    CheckIndex(AIndex);
    std::unique_ptr<TMPrintBand> band = std::move(FBands[size_t(AIndex)]);
    FBands.erase(FBands.begin() + AIndex);
    FNames.erase(FNames.begin() + AIndex);
}

void TMPrintProject::ClearBands()
{
    while (!FBands.empty())
        DestroyBand(GetBandCount() - 1);
}

TMPrintBand* TMPrintProject::FindBand(const AnsiString& AName) const
{
    if (Trim(AName).empty())
        return nullptr;
    for (int i = 0; i < GetBandCount(); ++i)
        if (SameBandName(FNames[size_t(i)], AName))
            return FBands[size_t(i)].get();
    return nullptr;
}

TMPrintBand* TMPrintProject::BandByName(const AnsiString& AName) const
{
    TMPrintBand* band = FindBand(AName);
    if (!band)
        Raise(965, AName);
    return band;
}

void TMPrintProject::ExchangeBands(int AIndex1, int AIndex2)
{
    if (FBands.empty())
        return;
    const int last = GetBandCount() - 1;
    const size_t a = size_t(std::clamp(AIndex1, 0, last)), b = size_t(std::clamp(AIndex2, 0, last));
    if (a == b)
        return;
    std::swap(FBands[a], FBands[b]);
    std::swap(FNames[a], FNames[b]);
}

void TMPrintProject::LoadAllBands()
{
    ClearBands();
    TStringList names;
    ReadBandNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
        TMPrintBand* band = CreateBand();
        ReadBand(band, names.Get(i), true);
        SetBandNames(GetBandCount() - 1, names.Get(i));
    }
}

void TMPrintProject::SaveAllBands()
{
    try {
        TStringList names;
        ReadBandNames(&names);
        for (int i = 0; i < names.Count(); ++i)
            DeleteBand(names.Get(i));
    } catch (...) {
        // A missing file or a bad header: the bands below write it anew.
    }
    for (int i = 0; i < GetBandCount(); ++i)
        WriteBand(FBands[size_t(i)].get(), FNames[size_t(i)]);
}
