// The record of changes of a simulated scale and a device's link to the scale.

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/devices/ScaleSim.h"

namespace ScaleSim {

// --- the section table ---

void TSectionTable::Load(TScaleFile file)
{
    sections = std::move(file.sections);
    alive.assign(sections.size(), true);
    index.clear();
    dead = 0;
    for (std::size_t i = 0; i < sections.size(); ++i)
        index.emplace(sections[i].name, i);  // the first of equal names wins, as in TScaleFile::Find
}

const TSection* TSectionTable::Find(const std::string& name) const
{
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &sections[it->second];
}

void TSectionTable::Put(TSection section)
{
    if (const auto it = index.find(section.name); it != index.end()) {
        sections[it->second] = std::move(section);
        return;
    }
    index.emplace(section.name, sections.size());
    sections.push_back(std::move(section));
    alive.push_back(true);
}

void TSectionTable::Remove(const std::string& name)
{
    const auto it = index.find(name);
    if (it == index.end())
        return;
    alive[it->second] = false;
    sections[it->second] = TSection{};
    index.erase(it);
    // Compacts once the gaps outnumber the sections, so the cost per change stays flat.
    if (++dead > 1024 && dead * 2 > sections.size())
        Load(Take());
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
        if (line == ".") {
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
    file.sections.reserve(sections.size() - dead);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (alive[i])
            file.sections.push_back(sections[i]);
    return file;
}

TScaleFile TSectionTable::Take()
{
    TScaleFile file;
    file.sections.reserve(sections.size() - dead);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (alive[i])
            file.sections.push_back(std::move(sections[i]));
    *this = TSectionTable{};
    return file;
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

bool TScaleLink::Open(const std::string& address)
{
    Close();
    if (!IsValidAddress(address))
        return false;
    FAddress = address;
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
    CloseChanges();
    FStaged.clear();
    ++FGeneration;
    RecheckJournals();  // the scale was opened, changed or removed behind the link
    TScaleFile file;
    if (!LoadScale(FAddress, file)) {
        FAddress.clear();
        FTable = TSectionTable{};
        return false;
    }
    FTable.Load(std::move(file));
    FScaleStamp = StampOf<TStamp>(ScaleFilePath(FAddress));
    FChangesStamp = StampOf<TStamp>(ChangesFilePath(FAddress));
    FChangesStamp.mtime = 0;
    return true;
}

bool TScaleLink::Refresh()
{
    if (!IsOpen())
        return false;
    // While the link holds its record open, that file alone tells whether someone else changed
    // the scale: their commits make it longer than the link's own appends did, and every save
    // of the scale file (the tool, another link closing, a removal) unlinks the record. Before
    // the link's first commit both paths are looked at.
    if (FChangesFd >= 0) {
        struct stat st {};
        if (::fstat(FChangesFd, &st) == 0 && st.st_nlink > 0
            && static_cast<unsigned long long>(st.st_size) == FChangesStamp.size)
            return true;
        return Reload();
    }
    TStamp changes = StampOf<TStamp>(ChangesFilePath(FAddress));
    changes.mtime = FChangesStamp.mtime;  // the link's own appends move it
    if (changes == FChangesStamp && StampOf<TStamp>(ScaleFilePath(FAddress)) == FScaleStamp)
        return true;
    return Reload();
}

void TScaleLink::Close()
{
    if (!IsOpen())
        return;
    try {
        if (Refresh() && StampOf<TStamp>(ChangesFilePath(FAddress)).exists)
            SaveScale(FAddress, FTable.Take());
    } catch (const std::exception&) {
        // The record stays beside the scale file; the next reader still applies it.
    }
    CloseChanges();
    FAddress.clear();
    FTable = TSectionTable{};
    FStaged.clear();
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
    for (std::size_t i = 0; i < FTable.sections.size(); ++i)
        if (FTable.alive[i])
            fn(FTable.sections[i]);
}

TScaleFile TScaleLink::Snapshot() const
{
    return FTable.ToFile();
}

void TScaleLink::Put(TSection section)
{
    FStaged += "[" + section.name + "]\n";
    for (const auto& [k, v] : section.values)
        FStaged += k + "=" + v + "\n";
    FTable.Put(std::move(section));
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
    FStaged += ".\n";
    const std::string path = ChangesFilePath(FAddress);
    struct stat st {};
    if (FChangesFd < 0) {
        FChangesFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (FChangesFd >= 0 && ::fstat(FChangesFd, &st) == 0) {
            FChangesStamp = StampOf<TStamp>(st);
            FChangesStamp.mtime = 0;
        }
    }
    bool ok = FChangesFd >= 0 && FChangesStamp.exists;
    // One write keeps a record whole when it is not cut short; a short write goes on.
    std::size_t done = 0;
    while (ok && done < FStaged.size()) {
        const ssize_t n = ::write(FChangesFd, FStaged.data() + done, FStaged.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    FStaged.clear();
    if (!ok) {
        Reload();  // the scale keeps what its files hold
        throw std::runtime_error("cannot write scale changes " + path);
    }
    // Counting the link's own appends: someone else's show as a different size.
    FChangesStamp.size += done;
}

}  // namespace ScaleSim
