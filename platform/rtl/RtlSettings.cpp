/*
 * Keeps registry-style keys and values in one text file per root and edits them through TRegistry.
 * Nothing is cached between calls: a method resolves its key name to a root and a path, takes the
 * one mutex, parses the whole file into a map and looks there. A change edits that map and writes
 * the whole file back before the mutex is released, so threads of the process cannot lose each
 * other's changes. The registry object itself holds only its position: the open root and path, and
 * whether that key is open and writable. Lookups go by folded names, while the stored spelling is
 * what gets listed and saved.
 */
#include "platform/rtl/RtlSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

namespace {

// isInteger decides which of the two payloads counts; the other one keeps its default and is not
// saved.
struct TRegValue {
    AnsiString name;
    bool isInteger = false;
    AnsiString text;
    int32_t integer = 0;
};

struct TRegKey {
    AnsiString path; ///< as first written
    std::vector<TRegValue> values;
};

/// One root's keys by folded full path. "" is the root itself.
using TRegStore = std::map<AnsiString, TRegKey>;

// Held from before a load until after the matching save. It is not recursive, so code that holds
// it must not call another method that locks; ReadBool and WriteBool therefore take no lock of
// their own.
std::mutex& StoreMutex()
{
    static std::mutex m;
    return m;
}

// The one rule for comparing key paths and value names. Map keys must be built with it, and
// GetKeyNames also relies on it keeping the byte length of a text.
AnsiString Fold(std::string_view s)
{
    return AnsiUpperCase(s);
}

// The first usable variable wins, and one that is set but empty counts as unset. The first is
// taken as the folder itself, the others get a subfolder; a relative XDG_CONFIG_HOME is passed
// over. With an empty result, loads give a store with only its root key and saves fail.
std::string ConfigFolder()
{
    if (const char* dir = std::getenv("TAVREL_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/tavrel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tavrel";
    return {};
}

/// The settings file of a root, or "" when the root has none.
std::string StoreFile(HKEY root)
{
    const char* name = root == HKEY_CURRENT_USER ? "registry-hkcu.ini"
        : root == HKEY_LOCAL_MACHINE             ? "registry-hklm.ini"
                                                 : nullptr;
    std::string folder = ConfigFolder();
    if (!name || folder.empty())
        return {};
    return folder + "/" + name;
}

// --- escaping --------------------------------------------------------------------------------

const char kHex[] = "0123456789ABCDEF";

// Makes a name or text fit on one line that Unescape can turn back. In a name, '=' becomes \x3D,
// because the parser cuts at the first '='; a leading '[' or ';' is written as hex too, or the
// line would load as a section or a comment. In a text these characters stay as they are.
std::string Escape(std::string_view s, bool isName)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool special = isName && (c == '=' || (i == 0 && (c == '[' || c == ';')));
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7F || special) {
            out += "\\x";
            // High half first: '=' is 0x3D, so the digits are kHex[3] and kHex[13], "3D".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else
            out += char(c);
    }
    return out;
}

/// False on a malformed escape.
bool Unescape(std::string_view s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (++i >= s.size())
            return false;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 'x': {
            // Both digits must exist: in "\x4" the x is at 1 and the size is 3, so 1 + 2 is
            // already past the end.
            if (i + 2 >= s.size())
                return false;
            const int hi = HexDigitValue(s[i + 1]), lo = HexDigitValue(s[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += char(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// --- paths -----------------------------------------------------------------------------------

/// Joins `key` to `base` (unless `key` is absolute) into a clean "A\B\C" path. False when a
/// segment holds a control byte.
bool ResolvePath(std::string_view base, std::string_view key, AnsiString& out)
{
    std::string joined;
    // An absolute key drops the base. Otherwise a separator is always put between the two, which
    // does no harm with an empty base, since empty segments are skipped below.
    if (!key.empty() && key.front() == '\\')
        joined = key;
    else
        joined = std::string(base) + "\\" + std::string(key);
    out.clear();
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('\\', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string_view seg(joined.data() + start, end - start);
        // Paths are written between brackets without escaping, so a line break in one would split
        // its section line.
        for (char c : seg)
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
        // Doubled, leading and trailing backslashes vanish here: "\A\\B\" becomes "A\B", and a key
        // of backslashes alone becomes "", the root.
        if (!seg.empty()) {
            if (!out.empty())
                out += '\\';
            out += seg;
        }
        start = end + 1;
    }
    return true;
}

// "A\B" gives "A", and "A" gives "", which ends the climb in AddKey.
AnsiString ParentOf(std::string_view path)
{
    const size_t p = path.rfind('\\');
    return p == std::string_view::npos ? AnsiString() : AnsiString(path.substr(0, p));
}

/// Adds `path` and every parent to the store (existing entries keep their spelling).
void AddKey(TRegStore& store, const AnsiString& path)
{
    AnsiString p = path;
    for (;;) {
        // Adding "A\B" visits "A\B", "A" and "". try_emplace leaves an entry that is already there
        // alone, with its values.
        auto [it, inserted] = store.try_emplace(Fold(p));
        if (inserted)
            it->second.path = p;
        if (p.empty())
            break;
        p = ParentOf(p);
    }
}

// --- file ------------------------------------------------------------------------------------

/// A "name=str:text" or "name=int:number" line; false for any other line.
bool ParseValueLine(std::string_view line, TRegValue& v)
{
    // The first '=' is the separator, since Escape leaves none in a name; the text may hold more.
    // "a\x3Db=str:c=d" gives the name "a=b" and the text "c=d".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || !Unescape(line.substr(0, eq), v.name))
        return false;
    std::string_view rest = line.substr(eq + 1);
    if (rest.starts_with("str:"))
        return Unescape(rest.substr(4), v.text);
    if (!rest.starts_with("int:"))
        return false;
    rest.remove_prefix(4);
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v.integer);
    // The whole rest must be a number that fits 32 bits: an empty rest, "12x" and 2147483648 are
    // all refused. The caller then drops the half-filled value.
    if (ec != std::errc() || ptr != rest.data() + rest.size())
        return false;
    v.isInteger = true;
    return true;
}

/// `v` replaces the key's value of the same name (in any case), or is added after the others.
void SetValue(TRegKey& key, TRegValue v)
{
    // When a file repeats a name, the later line wins, spelling included, but stays at the place
    // of the first. StoreValue differs: it keeps the old spelling.
    const AnsiString folded = Fold(v.name);
    auto same = std::find_if(key.values.begin(), key.values.end(),
        [&](const TRegValue& x) { return Fold(x.name) == folded; });
    if (same != key.values.end())
        *same = std::move(v);
    else
        key.values.push_back(std::move(v));
}

/// The store in `file`; a missing file is an empty store. `whole` becomes false when the file is
/// there but cannot be read, so that a change never overwrites settings it could not see.
TRegStore LoadStore(const std::string& file, bool* whole = nullptr)
{
    TRegStore store;
    // The root key exists in any loaded store, even without a file, so opening "" succeeds and
    // AddKey has an end to reach.
    store[""].path = "";
    if (whole)
        *whole = true;
    if (file.empty())
        return store;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Opening failed. If stat still finds the file, it is there but unreadable, and SaveStore
        // must refuse to replace it.
        struct stat st { };
        if (whole && ::stat(file.c_str(), &st) == 0)
            *whole = false;
        return store;
    }
    std::string line;
    TRegKey* current = nullptr;
    while (std::getline(in, line)) {
        // Accepts files with CR LF line ends. A CR that belongs to a value was written as an
        // escape, so none is lost here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Cleared first, so that values below a malformed section line are ignored instead of
            // landing in the section before it.
            current = nullptr;
            // The last ']' closes the section, so a path may contain one itself: "[A]B]" names the
            // key "A]B".
            const size_t close = line.rfind(']');
            AnsiString path;
            if (close == std::string::npos
                || !ResolvePath("", std::string_view(line).substr(1, close - 1), path))
                continue;
            AddKey(store, path);
            // The pointer stays valid while later sections add keys, because a std::map does not
            // move its entries. A section that appears twice continues the same key.
            current = &store[Fold(path)];
            continue;
        }
        TRegValue v;
        if (current && ParseValueLine(line, v))
            SetValue(*current, std::move(v));
    }
    // The normal end of the file sets only eof and fail; bad means that a read broke off, so the
    // store may lack its tail.
    if (whole && in.bad())
        *whole = false;
    return store;
}

bool MakeFolders(const std::string& folder)
{
    // Makes one level at a time, parents first: "/a/b" has stops at 2 and 4, giving "/a" and
    // "/a/b". Starting at 1 keeps a leading '/' from yielding an empty name. A folder that already
    // exists is fine.
    for (size_t p = 1; p <= folder.size(); ++p) {
        if (p != folder.size() && folder[p] != '/')
            continue;
        const std::string part = folder.substr(0, p);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

/// Writes the store through a temporary file and a rename; false (old file untouched) on
/// any failure.
bool SaveStore(const std::string& file, const TRegStore& store, bool whole)
{
    // `whole` is what LoadStore reported. Saving an incomplete store would erase the settings that
    // could not be read.
    if (file.empty() || !whole)
        return false;
    std::string text = "; Settings store. Values: name=str:text or name=int:number.\n";
    for (const auto& [folded, key] : store) {
        // The root needs no section while it has no values, since loading creates it anyway. With
        // values it is written as "[]", which loads back as "". Other keys are written even when
        // empty, or they would cease to exist.
        if (key.path.empty() && key.values.empty())
            continue;
        text += "[" + key.path + "]\n";
        for (const TRegValue& v : key.values) {
            text += Escape(v.name, true);
            text += v.isInteger ? "=int:" + std::to_string(v.integer) : "=str:" + Escape(v.text, false);
            text += '\n';
        }
    }
    if (!MakeFolders(file.substr(0, file.rfind('/'))))
        return false;
    // A new store is the user's own.
    TFileReplacement out(file, 0600);
    // The order matters: Commit is reached only when the whole text was written, so a failed write
    // cannot replace the old file.
    return out.Open() && out.Write(text) && IsWritten(out.Commit());
}

const TRegValue* FindValue(const TRegKey& key, std::string_view name)
{
    const AnsiString folded = Fold(name);
    for (const TRegValue& v : key.values)
        if (Fold(v.name) == folded)
            return &v;
    return nullptr;
}

/// The root and full path that `key` names for a registry whose open key is (open, root, path).
bool Locate(bool open, HKEY openRoot, const AnsiString& openPath, HKEY rootKey, std::string_view key,
    HKEY& root, AnsiString& path)
{
    // With "Soft\App" open, "View" means "Soft\App\View" in the open root, while "\View" means
    // "View" in RootKey, whichever root is open. An empty key names the open key itself.
    const bool absolute = !key.empty() && key.front() == '\\';
    const bool relative = open && !absolute;
    root = relative ? openRoot : rootKey;
    return ResolvePath(relative ? openPath : AnsiString(), key, path);
}

// Being noreturn, it lets callers use a pointer right after the null check that calls it.
[[noreturn]] void Fail(const char* what, std::string_view name)
{
    throw ERegistryException(AnsiString(what) + " '" + AnsiString(name) + "'");
}

} // namespace

// The position changes only at the end, so a false answer or an exception leaves the previously
// open key open. False means a malformed path, or a missing key that may not be created; a
// creation that cannot be saved throws.
bool TRegistry::OpenKey(std::string_view key, bool canCreate)
{
    AnsiString path;
    HKEY root;
    if (!Locate(m_open, m_root, m_path, RootKey, key, root, path))
        return false;
    const std::string file = StoreFile(root);
    {
        std::lock_guard lock(StoreMutex());
        bool whole = true;
        TRegStore store = LoadStore(file, &whole);
        if (!store.contains(Fold(path))) {
            if (!canCreate)
                return false;
            AddKey(store, path);
            if (!SaveStore(file, store, whole))
                throw ERegistryException("Failed to create key " + path);
        }
    }
    m_root = root;
    m_path = path;
    m_open = true;
    m_readOnly = false;
    return true;
}

// Never creates the key. The read-only mark makes value writes throw and DeleteValue answer false
// until another key is opened.
bool TRegistry::OpenKeyReadOnly(std::string_view key)
{
    AnsiString path;
    HKEY root;
    if (!Locate(m_open, m_root, m_path, RootKey, key, root, path))
        return false;
    {
        std::lock_guard lock(StoreMutex());
        if (!LoadStore(StoreFile(root)).contains(Fold(path)))
            return false;
    }
    m_root = root;
    m_path = path;
    m_open = true;
    m_readOnly = true;
    return true;
}

// Also true when the key is already there, and then nothing is written. Missing parents are
// created with it, and the open key stays as it was.
bool TRegistry::CreateKey(std::string_view key)
{
    AnsiString path;
    HKEY root;
    if (!Locate(m_open, m_root, m_path, RootKey, key, root, path))
        return false;
    const std::string file = StoreFile(root);
    std::lock_guard lock(StoreMutex());
    bool whole = true;
    TRegStore store = LoadStore(file, &whole);
    if (store.contains(Fold(path)))
        return true;
    AddKey(store, path);
    if (!SaveStore(file, store, whole))
        throw ERegistryException("Failed to create key " + path);
    return true;
}

// m_root may keep its old value: the methods here use it only while m_open is set.
void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_path.clear();
}

bool TRegistry::KeyExists(std::string_view key) const
{
    AnsiString path;
    HKEY root;
    if (!Locate(m_open, m_root, m_path, RootKey, key, root, path))
        return false;
    std::lock_guard lock(StoreMutex());
    return LoadStore(StoreFile(root)).contains(Fold(path));
}

// Removes the key with all keys below it in one save. The root is refused. A registry that has the
// deleted key open stays open, which is why the value methods look their key up again each time.
bool TRegistry::DeleteKey(std::string_view key)
{
    AnsiString path;
    HKEY root;
    if (!Locate(m_open, m_root, m_path, RootKey, key, root, path) || path.empty())
        return false;
    const std::string file = StoreFile(root);
    std::lock_guard lock(StoreMutex());
    bool whole = true;
    TRegStore store = LoadStore(file, &whole);
    const AnsiString folded = Fold(path);
    if (!store.contains(folded))
        return false;
    // The backslash limits the match to real descendants: deleting "SOFT\APP" takes
    // "SOFT\APP\VIEW" but leaves "SOFT\APP2".
    const AnsiString prefix = folded + "\\";
    std::erase_if(
        store, [&](const auto& entry) { return entry.first == folded || entry.first.starts_with(prefix); });
    if (!SaveStore(file, store, whole))
        throw ERegistryException("Failed to delete key " + path);
    return true;
}

bool TRegistry::ValueExists(std::string_view name) const
{
    if (!m_open)
        return false;
    std::lock_guard lock(StoreMutex());
    const TRegStore store = LoadStore(StoreFile(m_root));
    auto it = store.find(Fold(m_path));
    return it != store.end() && FindValue(it->second, name);
}

bool TRegistry::DeleteValue(std::string_view name)
{
    if (!m_open || m_readOnly)
        return false;
    const std::string file = StoreFile(m_root);
    std::lock_guard lock(StoreMutex());
    bool whole = true;
    TRegStore store = LoadStore(file, &whole);
    auto it = store.find(Fold(m_path));
    if (it == store.end())
        return false;
    const AnsiString folded = Fold(name);
    const size_t removed
        = std::erase_if(it->second.values, [&](const TRegValue& v) { return Fold(v.name) == folded; });
    // Nothing matched, so the file is not rewritten.
    if (removed == 0)
        return false;
    if (!SaveStore(file, store, whole))
        throw ERegistryException("Failed to delete value '" + AnsiString(name) + "'");
    return true;
}

// A closed registry, a missing key and a missing value all read as ""; only a value stored as an
// integer throws. ValueExists tells a missing value from an empty one.
AnsiString TRegistry::ReadString(std::string_view name) const
{
    if (!m_open)
        return {};
    std::lock_guard lock(StoreMutex());
    const TRegStore store = LoadStore(StoreFile(m_root));
    auto it = store.find(Fold(m_path));
    const TRegValue* v = it == store.end() ? nullptr : FindValue(it->second, name);
    if (!v)
        return {};
    if (v->isInteger)
        Fail("Invalid data type for", name);
    return v->text;
}

// Unlike ReadString, it throws when there is nothing to read, as no number could stand for
// "missing".
int32_t TRegistry::ReadInteger(std::string_view name) const
{
    if (!m_open)
        Fail("Failed to get data for", name);
    std::lock_guard lock(StoreMutex());
    const TRegStore store = LoadStore(StoreFile(m_root));
    auto it = store.find(Fold(m_path));
    const TRegValue* v = it == store.end() ? nullptr : FindValue(it->second, name);
    if (!v)
        Fail("Failed to get data for", name);
    if (!v->isInteger)
        Fail("Invalid data type for", name);
    return v->integer;
}

bool TRegistry::ReadBool(std::string_view name) const
{
    return ReadInteger(name) != 0;
}

namespace {

// The shared end of the Write methods. It throws unless the key is open for writing and still
// exists in the file; it does not recreate a deleted key. The old value is replaced whole, so a
// write may turn a text into an integer.
void StoreValue(HKEY root, const AnsiString& path, bool open, bool readOnly, TRegValue value)
{
    if (!open || readOnly)
        Fail("Failed to set data for", value.name);
    const std::string file = StoreFile(root);
    std::lock_guard lock(StoreMutex());
    bool whole = true;
    TRegStore store = LoadStore(file, &whole);
    auto it = store.find(Fold(path));
    if (it == store.end())
        Fail("Failed to set data for", value.name);
    const AnsiString folded = Fold(value.name);
    auto& values = it->second.values;
    auto same = std::find_if(
        values.begin(), values.end(), [&](const TRegValue& x) { return Fold(x.name) == folded; });
    // Copied before the move below empties `value`, because the error message after the save still
    // needs the name as the caller spelled it.
    const AnsiString name = value.name;
    if (same != values.end()) {
        value.name = same->name; // the value keeps its first spelling, as the registry does
        *same = std::move(value);
    } else
        values.push_back(std::move(value));
    if (!SaveStore(file, store, whole))
        Fail("Failed to set data for", name);
}

} // namespace

void TRegistry::WriteString(std::string_view name, std::string_view value)
{
    TRegValue v;
    v.name = name;
    v.text = value;
    StoreValue(m_root, m_path, m_open, m_readOnly, std::move(v));
}

void TRegistry::WriteInteger(std::string_view name, int32_t value)
{
    TRegValue v;
    v.name = name;
    v.isInteger = true;
    v.integer = value;
    StoreValue(m_root, m_path, m_open, m_readOnly, std::move(v));
}

// Stored as the integer 1 or 0, so ReadString on such a value throws.
void TRegistry::WriteBool(std::string_view name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

std::vector<AnsiString> TRegistry::GetValueNames() const
{
    std::vector<AnsiString> names;
    if (!m_open)
        return names;
    std::lock_guard lock(StoreMutex());
    const TRegStore store = LoadStore(StoreFile(m_root));
    if (auto it = store.find(Fold(m_path)); it != store.end())
        for (const TRegValue& v : it->second.values)
            names.push_back(v.name);
    return names;
}

// Lists direct children only, without their paths. At the root the prefix is empty, so the
// children are the paths without a backslash.
std::vector<AnsiString> TRegistry::GetKeyNames() const
{
    std::vector<AnsiString> names;
    if (!m_open)
        return names;
    std::lock_guard lock(StoreMutex());
    const TRegStore store = LoadStore(StoreFile(m_root));
    const AnsiString folded = Fold(m_path);
    const AnsiString prefix = folded.empty() ? AnsiString() : folded + "\\";
    // The map is ordered by folded path, so direct children come out sorted.
    for (const auto& [path, key] : store) {
        if (path.empty() || !path.starts_with(prefix))
            continue;
        const std::string_view rest = std::string_view(path).substr(prefix.size());
        // Cuts the last segment from the stored spelling by length: for "SOFT\APP\VIEW" below
        // "SOFT\APP", `rest` has 4 bytes, and "Soft\App\View" with 13 is cut at 9, giving "View".
        if (!rest.empty() && rest.find('\\') == std::string_view::npos)
            names.push_back(key.path.substr(key.path.size() - rest.size()));
    }
    return names;
}
