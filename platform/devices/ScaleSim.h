#pragma once
// Simulated scales: the files behind the devices of platform/devices and the registry of scale
// kinds that tools/tavrel-scalesim uses.
//
// A simulated scale is one text file in the scales folder, named after its link address. The
// file is a list of sections:
//
//     [scale]
//     kind=elzab
//     plu-capacity=2000
//     [plu 12]
//     name=...
//
// Lines before the first section belong to a section with an empty name. Values are bytes
// (cp1250 texts stay as they are); a value may not hold a line break, so writers escape them
// (EscapeValue/UnescapeValue). Every call a device receives is appended to the scale's journal,
// a second file "<address>.journal" next to the scale file, with the password masked.
//
// While a device is linked to a scale, what the scale accepts goes to a third file,
// "<address>.changes", an append-only record of changes, so that a call costs the same whatever
// the size of the scale. Each change is a section header line, "[name]" (the section replaced in
// place, or appended) followed by its key=value lines, or "-[name]" (the section removed). A
// commit is an empty line and a line "+", its changes, and a line "."; only whole commits count,
// so one cut short by a crash or a full disk is skipped, also when others follow it. LoadScale
// applies the record, so readers see what the scale holds at any time; closing the link folds it
// into the scale file, and SaveScale drops it. Links sharing a scale (in one process or several)
// take a lock on it to commit and to fold, an flock on the scales folder itself, which no
// removal can take away (ScaleSim_p.h), and first load what others committed: the scale keeps
// every change any of them committed.
//
// Only a scale is read, written or folded over: the file at an address is one when it is a
// regular file with one name (not a symbolic link, not a second name of another file) holding a
// "[scale]" section that names its kind, and a device's link reads only a scale of its own kind.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ScaleSim {

/// The scales folder: $TAVREL_SCALES, else $XDG_STATE_HOME/tavrel/scales, else
/// ~/.local/state/tavrel/scales. Not created here.
std::string ScalesFolder();

/// True when `address` can name a scale file: not empty, at most 200 bytes, no '/', '\\', NUL
/// or line break, not "." or "..", and not the name of a scale's own file beside it (its journal
/// "<address>.journal", its record of changes "<address>.changes", the lock file "<address>.lock"
/// that earlier versions kept beside it, a new file being written in its place) nor of the folder's
/// ".unregistered". Addresses come from settings files, so they may reach neither outside the
/// folder nor another scale's files.
bool IsValidAddress(const std::string& address);

/// The scale file of `address` and its journal (empty strings for an invalid address).
std::string ScaleFilePath(const std::string& address);
std::string JournalFilePath(const std::string& address);
std::string ChangesFilePath(const std::string& address);
/// The lock file earlier versions kept beside the scale; no longer used, removed with the scale.
std::string LockFilePath(const std::string& address);

/// One section of a scale file: its name and its key=value lines in file order.
struct TSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;

    /// The value of `key`, or `def` when the key is missing.
    std::string Get(const std::string& key, const std::string& def = "") const;
    /// The value as an integer; missing or not a whole number gives `def`.
    long long GetInt(const std::string& key, long long def = 0) const;
    bool Has(const std::string& key) const;
    /// Replaces the value of `key`, or appends the key.
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    /// Appends the "key=value\n" lines as the file has them.
    void AppendLines(std::string& out) const;
};

/// A whole scale file.
struct TScaleFile {
    std::vector<TSection> sections;

    /// The section called `name`, or null.
    TSection* Find(const std::string& name);
    const TSection* Find(const std::string& name) const;
    /// The section called `name`, appended when missing.
    TSection& Section(const std::string& name);
    /// Drops the section called `name` (nothing when missing).
    void Remove(const std::string& name);

    /// Parses the text of a file ("\r\n" and "\n" both end a line; empty lines are skipped).
    static TScaleFile Parse(const std::string& text);
    /// The text of the file, "\n" line ends.
    std::string Format() const;
};

/// "\\" -> "\\\\", CR -> "\\r", LF -> "\\n", and back.
std::string EscapeValue(const std::string& value);
std::string UnescapeValue(const std::string& value);

/// True when something is at the scale's address (a symbolic link not followed): a scale, or a
/// file that LoadScale and the links refuse, naming it.
bool ScaleExists(const std::string& address);
/// Reads the scale of `address` into `out`, with its record of changes applied; false when there
/// is no such scale (or the address is invalid). When the scale's lock cannot be taken (the folder
/// cannot be opened, or another process has held the lock for 2 s) it is read without the lock. `why`, when given, says why a file that is there
/// could not be read or is no scale (false) or was read without its lock (true), else "".
bool LoadScale(const std::string& address, TScaleFile& out, std::string* why = nullptr);
/// Writes the scale of `address` under its lock: a temporary file in the folder, then an atomic
/// rename; then drops the record of changes (the file holds the whole scale). Creates the
/// folder. A new scale is written without the lock. Throws std::runtime_error when the address
/// is invalid, the lock cannot be taken (naming the folder and why), the file at the address is
/// no scale (naming it and what it is: it stays as it is) or the write fails.
void SaveScale(const std::string& address, const TScaleFile& file);
/// SaveScale of the file's text (TScaleFile::Format).
void SaveScaleText(const std::string& address, const std::string& text);
/// Deletes the scale file, its record of changes, its journal and a lock file left by an earlier
/// version; false when there was no scale file. Throws std::runtime_error when the lock of the
/// scale cannot be taken.
bool RemoveScale(const std::string& address);

/// Whether the vendor component that drives scales of `kind` ("elzab", "epelsa") is registered on
/// this system. A property of the scales folder, not of a scale: its file ".unregistered" lists
/// the kinds whose component is missing, one a line, and a device of such a kind fails to load as
/// the real component would. Without the file every component is registered.
bool IsComponentRegistered(const std::string& kind);
/// Marks the component of `kind` registered or not (creates the folder). Throws
/// std::runtime_error when `kind` is empty or holds a line break, or the file cannot be written.
void SetComponentRegistered(const std::string& kind, bool registered);
/// The kinds whose component is not registered, sorted.
std::vector<std::string> UnregisteredComponents();

/// `text` with every occurrence of `password` replaced by "***" (an empty password masks
/// nothing).
std::string MaskPassword(const std::string& text, const std::string& password);
/// Appends one line (the masked `line` and "\n") to the journal of `address`. A journal is made
/// only for a scale that is there. Failures (also a journal that is not a regular file) are
/// swallowed: the journal is a record, never a reason for a device call to fail.
void AppendJournal(const std::string& address, const std::string& line, const std::string& password = "");
/// Makes every thread ask again, at its next journal line, whether its open journal file was
/// removed; called where a journal may have vanished behind it.
void RecheckJournals();
/// The whole journal of `address` ("" when there is none). Throws std::runtime_error naming
/// the file when it is not a regular file or cannot be read.
std::string ReadJournal(const std::string& address);

/// Sections indexed by name, in file order; removal leaves a gap until the next compaction.
/// A section is kept as its "key=value" lines, one string, and read back into a TSection when
/// Find or ForEach asks for it: a scale of many small sections holds little more than its text.
/// (A section whose lines would not read back the same, a key with '=' or a line break in a key
/// or value, keeps its values as they are.)
struct TSectionTable {
    struct TEntry {
        TSection section;   // the name; the values while not packed or once opened by Find
        std::string lines;  // the "key=value\n" lines of a packed section
        bool packed = false;
        bool opened = false;  // packed, and its values read into `section` by Find
        bool alive = true;
    };
    // Find opens packed sections in place. A deque: growing moves no section and holds no room
    // for as many again.
    mutable std::deque<TEntry> entries;
    // Positions in `entries`: "plu N" sections by N (position + 1, 0 when none), so that a scale
    // of many goods is looked up without hashing its names; every other name by name.
    std::vector<std::uint32_t> numbered;
    std::unordered_map<std::string, std::size_t> index;
    std::size_t dead = 0;

    void Load(TScaleFile file);
    /// The section called `name`, or null; valid until the table changes.
    const TSection* Find(const std::string& name) const;
    /// Every live section in file order; a packed one is read into a scratch section for `fn`.
    void ForEach(const std::function<void(const TSection&)>& fn) const;
    void Put(TSection section);
    /// Put of a section given as its "key=value\n" lines (no '=' in a key, no line break in a
    /// key or value).
    void PutLines(const std::string& name, std::string lines);
    void Remove(const std::string& name);
    /// Applies the whole commits of a record of changes (up to its last "." line).
    void Apply(const std::string& changes);
    TScaleFile ToFile() const;
    /// The sections moved out as a file; the table is left empty.
    TScaleFile Take();
    /// The text of the file (as ToFile().Format() gives it).
    std::string Format() const;

private:
    /// The position of the section called `name` in `entries`, or npos.
    std::size_t PositionOf(const std::string& name) const;
    void SetPosition(const std::string& name, std::size_t pos);
    void ErasePosition(const std::string& name);
    void Store(TEntry entry);
    void Compact();
};

class TScaleLock;

/// A device's link to one scale: the scale held in memory with its sections indexed by name;
/// changes are staged with Put/Remove and stored by Commit in the record of changes. Refresh
/// reloads the scale when someone else (the tool, another device) changed its files. Close (and
/// the destructor) folds the record into the scale file; what was put and not committed is
/// dropped. Not shared between threads.
class TScaleLink {
public:
    TScaleLink() = default;
    ~TScaleLink();
    TScaleLink(const TScaleLink&) = delete;
    TScaleLink& operator=(const TScaleLink&) = delete;

    /// Links to the scale of `address`, which must be of `kind` ("elzab", "epelsa"), closing a
    /// former link; false when there is no scale or the file there or its side files cannot be
    /// used (Fault()).
    bool Open(const std::string& address, const std::string& kind);
    /// Why the last Open, Refresh or CommitChecked ended the link although a file is at the
    /// address: its lock cannot be taken, a file of it cannot be read, or the file is no scale of
    /// the link's kind, naming the file and why; "" when nothing is there. After a Close that
    /// answered false, why its fold was refused.
    const std::string& Fault() const { return FFault; }
    /// Folds the record of changes into the scale file and ends the link. Never throws. False
    /// when the link stored changes that could not be folded (Fault() names the file and why):
    /// the file at the scale's address was no longer the scale the link read (it was left as it
    /// is), the scale was removed, its lock could not be taken or its new file not put in place.
    /// The record then stays beside the file; what the link stored is on no scale file.
    bool Close();
    bool IsOpen() const { return !FAddress.empty(); }
    /// Reloads when the scale's files changed behind the link; false (and the link ended) when
    /// the scale vanished.
    bool Refresh();

    /// The section called `name`, or null.
    const TSection* Find(const std::string& name) const;
    /// The "[scale]" section (an empty one when missing).
    const TSection& Scale() const;
    /// The sections in file order.
    void ForEach(const std::function<void(const TSection&)>& fn) const;
    /// The whole scale as a file.
    TScaleFile Snapshot() const;
    /// Counts reloads: indexes a device keeps beside the link are rebuilt when it moves.
    std::uint64_t Generation() const { return FGeneration; }

    /// Replaces the section of that name in place (appends it when missing).
    void Put(TSection section);
    /// Put of a section given as its "key=value\n" lines (no '=' in a key, no line break in a
    /// key or value): what a device builds without a TSection.
    void PutLines(const std::string& name, std::string lines);
    /// Removes the section called `name` (nothing when missing).
    void Remove(const std::string& name);
    /// Stores the staged changes with one append, after loading what others committed since the
    /// link last looked. Throws std::runtime_error when it fails (the link then holds what the
    /// scale's files hold).
    void Commit();
    /// Takes the scale's lock, brings the link up to date with what others committed, runs
    /// `step` and commits what it staged, all under that one lock: a check in `step` (a free
    /// place, a key in use) sees the scale as the commit extends it, and no other link commits
    /// in between. False (and the link ended) when the scale is gone or cannot be locked.
    /// Throws as Commit.
    bool CommitChecked(const std::function<void()>& step);

private:
    bool Reload();
    /// Reload for a caller holding the scale's lock.
    bool LoadLocked(const TScaleLock& lock);
    /// True when the files are not as the link's last own step left them.
    bool ChangedBehind(const TScaleLock& lock) const;
    /// Applies what others appended to the record since the link last looked; false when more
    /// than that changed.
    bool CatchUp(const TScaleLock& lock);
    /// Brings the table up to date under the lock, the staged changes kept over what others
    /// committed; false (and the link ended) when the scale is gone.
    bool Update(const TScaleLock& lock);
    /// Reloads the scale under the lock and applies `staged` over it, as staged changes.
    bool Rebuild(const TScaleLock& lock, std::string staged);
    /// Commit for a caller holding the scale's exclusive lock.
    void CommitLocked(TScaleLock& lock);
    void CloseChanges();

    std::string FAddress;
    std::string FKind;
    std::string FFault;
    TSectionTable FTable;
    std::string FStaged;
    int FChangesFd = -1;
    // What the files looked like after the link's last own step.
    struct TStamp {
        unsigned long long ino = 0, size = 0;
        long long mtime = 0;
        bool exists = false;
        bool operator==(const TStamp&) const = default;
    };
    TStamp FScaleStamp, FChangesStamp;
    std::uint64_t FGeneration = 0;
    // The link appended to the record since it was opened: its fold is the link's to answer for.
    bool FCommitted = false;
};

// --- the registry of scale kinds --------------------------------------------------------------

/// What tools/tavrel-scalesim does for one kind of simulated scale. Each function writes its
/// output to `out` and returns the program's exit code (0 on success); on failure it puts a
/// message in `out`.
struct TScaleSimKind {
    /// The name given to "--kind" ("elzab", "epelsa").
    std::string name;
    /// Creates (or replaces) the scale at `address` from the options after "--kind NAME
    /// --address ADDR" (e.g. {"--plu-capacity", "100"}).
    std::function<int(const std::string& address, const std::vector<std::string>& options, std::string& out)> add;
    /// The goods table of the scale, one line per entry.
    std::function<int(const std::string& address, std::string& out)> show;
    /// The description-text table (or the kind's other text table).
    std::function<int(const std::string& address, std::string& out)> texts;
    /// show and texts of a scale read already (`file`, with its changes), for a caller that has
    /// read it once and must not wait for its lock again.
    std::function<int(const TScaleFile& file, std::string& out)> list;
    std::function<int(const TScaleFile& file, std::string& out)> listTexts;
};

/// Adds (or replaces, by name) a kind.
void RegisterKind(const TScaleSimKind& kind);
/// The kind called `name`, or null.
const TScaleSimKind* FindKind(const std::string& name);
/// The names of all registered kinds, sorted.
std::vector<std::string> KindNames();

// Each kind offers one function that registers it; tools/tavrel-scalesim calls them at start.
// A scale file names its kind in "[scale] kind=NAME", so show/texts find it from the address.

/// Registers "elzab" (ElzabScaleSim.cpp).
void RegisterElzabKind();

}  // namespace ScaleSim
