// The record of changes of a simulated scale and a device's link to the scale.

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <stdexcept>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/devices/ScaleSim.h"
#include "platform/devices/ScaleSim_p.h"

namespace ScaleSim {

// --- the section table ---

namespace {
// True when the lines of `s` read back as the same values.
bool Packable(const TSection& s)
{
    for (const auto& [k, v] : s.values)
        if (k.find_first_of("=\n") != std::string::npos || v.find('\n') != std::string::npos)
            return false;
    return true;
}

// The values of packed "key=value\n" lines.
void ReadLines(const std::string& lines, std::vector<std::pair<std::string, std::string>>& values)
{
    values.reserve(values.size() + std::size_t(std::count(lines.begin(), lines.end(), '\n')));
    const char* const text = lines.data();
    std::size_t pos = 0;
    while (pos < lines.size()) {
        const std::size_t eol = lines.find('\n', pos);
        const std::size_t eq = lines.find('=', pos);
        values.emplace_back(std::piecewise_construct, std::forward_as_tuple(text + pos, eq - pos),
                            std::forward_as_tuple(text + eq + 1, eol - eq - 1));
        pos = eol + 1;
    }
}

// A record of changes as a link appends it: a line "+" before it (on a line of its own, though
// what went before was cut short), a line "." after it. Records of earlier versions have no
// start line.
const std::string kRecordStart = "\n+\n";
const std::string kRecordEnd = ".\n";

// Numbers below this are indexed by number: at most 4 MiB of positions.
constexpr unsigned kNumberedLimit = 1u << 20;

// N of a name "plu N" (N plain decimal, no leading zero, below kNumberedLimit), else -1: other
// spellings ("plu 07", "plu +7") are other names.
long NumberOf(const std::string& name)
{
    if (name.size() < 5 || name.size() > 11 || name.compare(0, 4, "plu ") != 0)
        return -1;
    const char* const first = name.data() + 4;
    const char* const last = name.data() + name.size();
    if (*first == '0' && last - first > 1)
        return -1;
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(first, last, n);
    return ec == std::errc{} && end == last && n < kNumberedLimit ? long(n) : -1;
}

// The entry's section with its values.
TSection Unpack(TSectionTable::TEntry&& e)
{
    if (e.packed && !e.opened)
        ReadLines(e.lines, e.section.values);
    return std::move(e.section);
}
}  // namespace

std::size_t TSectionTable::PositionOf(const std::string& name) const
{
    if (const long n = NumberOf(name); n >= 0)
        return std::size_t(n) < numbered.size() && numbered[std::size_t(n)] != 0
                   ? numbered[std::size_t(n)] - 1
                   : std::string::npos;
    const auto it = index.find(name);
    return it == index.end() ? std::string::npos : it->second;
}

void TSectionTable::SetPosition(const std::string& name, std::size_t pos)
{
    if (const long n = NumberOf(name); n >= 0) {
        if (std::size_t(n) >= numbered.size())
            numbered.resize(std::max(std::size_t(n) + 1, numbered.size() * 2));
        numbered[std::size_t(n)] = std::uint32_t(pos + 1);
    } else {
        index.insert_or_assign(name, pos);
    }
}

void TSectionTable::ErasePosition(const std::string& name)
{
    if (const long n = NumberOf(name); n >= 0) {
        if (std::size_t(n) < numbered.size())
            numbered[std::size_t(n)] = 0;
    } else {
        index.erase(name);
    }
}

void TSectionTable::Load(TScaleFile file)
{
    entries.clear();
    numbered.clear();
    index.clear();
    dead = 0;
    for (TSection& s : file.sections) {
        // The first of equal names wins, as in TScaleFile::Find: a later one is kept, not found.
        if (PositionOf(s.name) != std::string::npos) {
            entries.emplace_back();
            entries.back().section = std::move(s);
            continue;
        }
        Put(std::move(s));
    }
}

const TSection* TSectionTable::Find(const std::string& name) const
{
    const std::size_t pos = PositionOf(name);
    if (pos == std::string::npos)
        return nullptr;
    TEntry& e = entries[pos];
    if (e.packed && !e.opened) {
        ReadLines(e.lines, e.section.values);
        e.opened = true;
    }
    return &e.section;
}

void TSectionTable::ForEach(const std::function<void(const TSection&)>& fn) const
{
    TSection scratch;
    for (const TEntry& e : entries) {
        if (!e.alive)
            continue;
        if (!e.packed || e.opened) {
            fn(e.section);
            continue;
        }
        scratch.name = e.section.name;
        scratch.values.clear();
        ReadLines(e.lines, scratch.values);
        fn(scratch);
    }
}

void TSectionTable::Put(TSection section)
{
    if (!Packable(section)) {
        TEntry e;
        e.section = std::move(section);
        Store(std::move(e));
        return;
    }
    std::size_t size = 0;
    for (const auto& [k, v] : section.values)
        size += k.size() + v.size() + 2;
    std::string lines;
    lines.reserve(size);
    section.AppendLines(lines);
    PutLines(section.name, std::move(lines));
}

void TSectionTable::PutLines(const std::string& name, std::string lines)
{
    TEntry e;
    e.section.name = name;
    e.lines = std::move(lines);
    e.packed = true;
    Store(std::move(e));
}

// Replaces the section of that name in place, or appends it.
void TSectionTable::Store(TEntry entry)
{
    if (const std::size_t pos = PositionOf(entry.section.name); pos != std::string::npos) {
        entries[pos] = std::move(entry);
        return;
    }
    SetPosition(entry.section.name, entries.size());
    entries.push_back(std::move(entry));
}

void TSectionTable::Remove(const std::string& name)
{
    const std::size_t pos = PositionOf(name);
    if (pos == std::string::npos)
        return;
    entries[pos] = TEntry{};
    entries[pos].alive = false;
    ErasePosition(name);
    // Compacts once the gaps outnumber the sections, so the cost per change stays flat.
    if (++dead > 1024 && dead * 2 > entries.size())
        Compact();
}

void TSectionTable::Compact()
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].alive) {
            if (kept != i)
                entries[kept] = std::move(entries[i]);
            ++kept;
        }
    entries.resize(kept);
    entries.shrink_to_fit();
    numbered.clear();
    index.clear();
    dead = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (PositionOf(entries[i].section.name) == std::string::npos)  // the first of equal names
            SetPosition(entries[i].section.name, i);
}

void TSectionTable::Apply(const std::string& changes)
{
    // A change: remove (no section) or put.
    struct TChange {
        bool remove = false;
        TSection section;
    };
    std::vector<TChange> pending;
    std::size_t pos = 0;
    while (pos < changes.size()) {
        const std::size_t eol = changes.find('\n', pos);
        if (eol == std::string::npos)
            break;  // a line cut short ends the record
        std::string line = changes.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.empty())
            continue;
        if (line == "+") {
            pending.clear();  // what came before is a record cut short
        } else if (line == ".") {
            for (TChange& c : pending)
                c.remove ? Remove(c.section.name) : Put(std::move(c.section));
            pending.clear();
        } else if (line.size() >= 3 && line.compare(0, 2, "-[") == 0 && line.back() == ']') {
            pending.push_back(TChange{true, TSection{line.substr(2, line.size() - 3), {}}});
        } else if (line.front() == '[' && line.back() == ']') {
            pending.push_back(TChange{false, TSection{line.substr(1, line.size() - 2), {}}});
        } else if (!pending.empty() && !pending.back().remove) {
            const std::size_t eq = line.find('=');
            auto& values = pending.back().section.values;
            if (eq == std::string::npos)
                values.emplace_back(line, "");
            else
                values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    }
}

TScaleFile TSectionTable::ToFile() const
{
    TScaleFile file;
    file.sections.reserve(entries.size() - dead);
    for (const TEntry& e : entries)
        if (e.alive)
            file.sections.push_back(Unpack(TEntry(e)));
    return file;
}

TScaleFile TSectionTable::Take()
{
    TScaleFile file;
    file.sections.reserve(entries.size() - dead);
    for (TEntry& e : entries)
        if (e.alive)
            file.sections.push_back(Unpack(std::move(e)));
    *this = TSectionTable{};
    return file;
}

std::string TSectionTable::Format() const
{
    std::size_t size = 0;
    for (const TEntry& e : entries)
        size += e.section.name.size() + 3 + e.lines.size();
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const TEntry& e : entries) {
        if (!e.alive)
            continue;
        // As TScaleFile::Format: a nameless first section has no header line.
        if (!first || !e.section.name.empty())
            out.append("[").append(e.section.name).append("]\n");
        first = false;
        if (e.packed)
            out += e.lines;
        else
            e.section.AppendLines(out);
    }
    return out;
}

// --- the link ---

namespace {
template <typename Stamp>
Stamp StampOf(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

template <typename Stamp>
Stamp StampOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? StampOf<Stamp>(st) : Stamp{};
}
}  // namespace

TScaleLink::~TScaleLink()
{
    Close();
}

bool TScaleLink::Open(const std::string& address, const std::string& kind)
{
    Close();
    FFault.clear();
    if (!IsValidAddress(address))
        return false;
    FAddress = address;
    FKind = kind;
    return Reload();
}

void TScaleLink::CloseChanges()
{
    if (FChangesFd >= 0)
        ::close(FChangesFd);
    FChangesFd = -1;
}

bool TScaleLink::Reload()
{
    const TScaleLock lock(FAddress, false);
    return LoadLocked(lock);
}

bool TScaleLink::LoadLocked(const TScaleLock& lock)
{
    CloseChanges();
    FStaged.clear();
    ++FGeneration;
    RecheckJournals();  // the scale was opened, changed or removed behind the link
    TScaleFile file;
    FFault = lock.Fault();
    if (!lock.Held() || !LoadScaleLocked(FAddress, FKind, file, FFault)) {
        FAddress.clear();
        FTable = TSectionTable{};
        return false;
    }
    FTable.Load(std::move(file));
    // Under the lock the files are still what was read.
    FScaleStamp = StampOf<TStamp>(lock.ScaleStat());
    FChangesStamp = StampOf<TStamp>(ChangesFilePath(FAddress));
    FChangesStamp.mtime = 0;
    return true;
}

bool TScaleLink::ChangedBehind(const TScaleLock& lock) const
{
    if (StampOf<TStamp>(lock.ScaleStat()) != FScaleStamp)
        return true;
    if (FChangesFd >= 0) {
        struct stat st {};
        return ::fstat(FChangesFd, &st) != 0 || st.st_nlink == 0
               || static_cast<unsigned long long>(st.st_size) != FChangesStamp.size;
    }
    TStamp changes = StampOf<TStamp>(ChangesFilePath(FAddress));
    changes.mtime = 0;
    return changes != FChangesStamp;
}

bool TScaleLink::CatchUp(const TScaleLock& lock)
{
    // Only the record grew: its new end is read and applied, not the whole scale.
    if (StampOf<TStamp>(lock.ScaleStat()) != FScaleStamp)
        return false;
    std::string why;
    const int fd = OpenSideFile(ChangesFilePath(FAddress), O_RDONLY, why);
    if (fd < 0)
        return false;  // LoadLocked then names the fault
    struct stat st {};
    std::string tail;
    bool ok = ::fstat(fd, &st) == 0
              && (!FChangesStamp.exists
                  || (st.st_ino == FChangesStamp.ino && static_cast<unsigned long long>(st.st_size) >= FChangesStamp.size));
    const off_t from = FChangesStamp.exists ? static_cast<off_t>(FChangesStamp.size) : 0;
    if (ok) {
        tail.resize(static_cast<std::size_t>(st.st_size - from));
        std::size_t done = 0;
        while (ok && done < tail.size()) {
            const ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done, from + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    FTable.Apply(tail);
    FChangesStamp = StampOf<TStamp>(st);
    FChangesStamp.mtime = 0;
    ++FGeneration;
    return true;
}

bool TScaleLink::Update(const TScaleLock& lock)
{
    if (!ChangedBehind(lock))
        return true;
    std::string staged = std::move(FStaged);
    FStaged.clear();
    if (CatchUp(lock)) {
        if (!staged.empty())
            FTable.Apply(kRecordStart + staged + kRecordEnd);
        FStaged = std::move(staged);
        return true;
    }
    return Rebuild(lock, std::move(staged));
}

bool TScaleLink::Rebuild(const TScaleLock& lock, std::string staged)
{
    if (!LoadLocked(lock))
        return false;
    if (!staged.empty())
        FTable.Apply(kRecordStart + staged + kRecordEnd);
    FStaged = std::move(staged);
    return true;
}

bool TScaleLink::Refresh()
{
    if (!IsOpen())
        return false;
    // While the link holds its record open, that file alone tells whether someone else changed
    // the scale: their commits make it longer than the link's own appends did, and every save
    // of the scale file (the tool, another link closing, a removal) unlinks the record. Before
    // the link's first commit both paths are looked at. Commit and Close look again under the
    // scale's lock.
    if (FChangesFd >= 0) {
        struct stat st {};
        if (::fstat(FChangesFd, &st) == 0 && st.st_nlink > 0
            && static_cast<unsigned long long>(st.st_size) == FChangesStamp.size)
            return true;
    } else {
        TStamp changes = StampOf<TStamp>(ChangesFilePath(FAddress));
        changes.mtime = FChangesStamp.mtime;  // the link's own appends move it
        if (changes == FChangesStamp && StampOf<TStamp>(ScaleFilePath(FAddress)) == FScaleStamp)
            return true;
    }
    const TScaleLock lock(FAddress, false);
    return Update(lock);
}

bool TScaleLink::Close()
{
    if (!IsOpen())
        return true;
    const std::string address = FAddress;
    std::string failed;
    try {
        // The fold writes the table over the scale file: it must hold whatever others committed,
        // and nothing the link did not commit.
        const TScaleLock lock(FAddress, true);
        if (!lock.Held())
            failed = "cannot write scale " + address + ": "
                     + (lock.Fault().empty() ? ScaleFilePath(address) + ": It was removed meanwhile." : lock.Fault());
        else if (!(FStaged.empty() ? Update(lock) : LoadLocked(lock)))
            failed = "cannot write scale " + address + ": "
                     + (FFault.empty() ? ScaleFilePath(address) + ": It was removed meanwhile." : FFault);
        else if (StampOf<TStamp>(ChangesFilePath(FAddress)).exists)
            SaveScaleTextLocked(FAddress, FTable.Format(), &lock.ScaleStat());
    } catch (const std::exception& e) {
        // Something else took the scale's name, or the new file could not be put in place: the
        // file there stays as it is, and so does the record.
        failed = e.what();
    }
    // Only what this link stored is its own to answer for: a record of others' changes that
    // cannot be folded is theirs (they fold it, or the next link does).
    const bool own = FCommitted;
    FCommitted = false;
    CloseChanges();
    FAddress.clear();
    FTable = TSectionTable{};
    FStaged.clear();
    if (failed.empty() || !own)
        return true;
    FFault = failed;
    return false;
}

const TSection* TScaleLink::Find(const std::string& name) const
{
    return FTable.Find(name);
}

const TSection& TScaleLink::Scale() const
{
    static const TSection empty;
    const TSection* s = Find("scale");
    return s ? *s : empty;
}

void TScaleLink::ForEach(const std::function<void(const TSection&)>& fn) const
{
    FTable.ForEach(fn);
}

TScaleFile TScaleLink::Snapshot() const
{
    return FTable.ToFile();
}

void TScaleLink::Put(TSection section)
{
    FStaged.append("[").append(section.name).append("]\n");
    section.AppendLines(FStaged);
    FTable.Put(std::move(section));
}

void TScaleLink::PutLines(const std::string& name, std::string lines)
{
    FStaged.append("[").append(name).append("]\n").append(lines);
    FTable.PutLines(name, std::move(lines));
}

void TScaleLink::Remove(const std::string& name)
{
    FStaged += "-[" + name + "]\n";
    FTable.Remove(name);
}

void TScaleLink::Commit()
{
    if (FStaged.empty() || !IsOpen())
        return;
    TScaleLock lock(FAddress, true);
    CommitLocked(lock);
}

bool TScaleLink::CommitChecked(const std::function<void()>& step)
{
    if (!IsOpen())
        return false;
    TScaleLock lock(FAddress, true);
    if (!lock.Held() || !Update(lock)) {
        LoadLocked(lock);  // ends the link
        return false;
    }
    step();
    CommitLocked(lock);
    return true;
}

void TScaleLink::CommitLocked(TScaleLock& lock)
{
    if (FStaged.empty() || !IsOpen())
        return;
    const std::string path = ChangesFilePath(FAddress);
    // Others' commits since the link last looked go under the link's own, so that the fold at
    // Close keeps both.
    if (!lock.Held() || !Update(lock)) {
        const std::string fault = lock.Held() ? FFault : lock.Fault();
        LoadLocked(lock);  // ends the link
        throw std::runtime_error("cannot write scale changes " + path + ": "
                                 + (fault.empty() ? std::string("no scale") : fault));
    }
    if (FChangesFd < 0) {
        std::string why;
        FChangesFd = OpenSideFile(path, O_WRONLY | O_CREAT | O_APPEND, why);
        struct stat st {};
        if (FChangesFd < 0) {
            LoadLocked(lock);  // the scale keeps what its files hold
            throw std::runtime_error("cannot write scale changes: " + why);
        }
        if (::fstat(FChangesFd, &st) == 0) {
            FChangesStamp = StampOf<TStamp>(st);
            FChangesStamp.mtime = 0;
        }
    }
    // One write keeps a record whole when it is not cut short; a short write goes on. A record
    // starts on a line of its own, so one cut short before it cannot take its lines.
    const unsigned long long before = FChangesStamp.size;
    // A new record starts by naming its scale's kind (ParseScale checks it).
    const std::string record = (before == 0 ? kRecordKindKey + FKind + "\n" : std::string()) + kRecordStart + FStaged + kRecordEnd;
    FStaged.clear();
    bool ok = FChangesFd >= 0 && FChangesStamp.exists;
    std::size_t done = 0;
    while (ok && done < record.size()) {
        const ssize_t n = ::write(FChangesFd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    if (!ok) {
        // Drops the part written; should that fail too, readers skip the broken record.
        if (done > 0) {
            [[maybe_unused]] const int rc = ::ftruncate(FChangesFd, static_cast<off_t>(before));
        }
        LoadLocked(lock);  // the scale keeps what its files hold
        throw std::runtime_error("cannot write scale changes " + path);
    }
    // Counting the link's own appends: someone else's show as a different size.
    FChangesStamp.size += done;
    FCommitted = true;
}

}  // namespace ScaleSim
