/*
 * Implements lists of text lines that may each carry an object: general algorithms in TStrings,
 * and vector storage in TStringList. The general methods reach the lines through virtual calls
 * such as Get, Put, Insert and Delete, so they work on whatever storage a descendant supplies.
 * TStringList overrides many of them to act on its items directly, to keep a sorted order and to
 * delete objects it owns. Its changes are bracketed by Changing and Changed, which stay silent
 * while an update is open. BeginUpdate and EndUpdate must therefore be paired, which UpdateScope
 * does for compound operations.
 */
#include "platform/rtl/RtlStrings.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

namespace {

AnsiString ErrnoText(int error)
{
    return std::generic_category().message(error);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Ends an update also when the work inside throws.
class UpdateScope {
public:
    explicit UpdateScope(TStrings& s)
        : FStrings(s)
    {
        FStrings.BeginUpdate();
    }
    ~UpdateScope() { FStrings.EndUpdate(); }
    // A copy would run EndUpdate a second time for one BeginUpdate, closing an outer update too
    // early.
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TStrings& FStrings;
};

} // namespace

// --- TStrings -------------------------------------------------------------------------------

void TStrings::IndexError(int index)
{
    throw EStringListError(rtl_detail::ListIndexError(index));
}

// Fallback for descendants that cannot replace a line in place: the line is deleted and inserted
// again at the same index. The object is fetched first because the deletion takes it off the list.
void TStrings::Put(int index, const AnsiString& s)
{
    TObject* object = GetObject(index);
    UpdateScope scope(*this);
    Delete(index);
    InsertObject(index, s, object);
}

TObject* TStrings::GetObject(int) const
{
    return nullptr;
}

// Storage without objects ignores them here, so AddObject and InsertObject still add the text on
// such a list.
void TStrings::PutObject(int, TObject*) { }

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object)
{
    UpdateScope scope(*this);
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const AnsiString& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const AnsiString& s, TObject* object)
{
    UpdateScope scope(*this);
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings* strings)
{
    if (!strings)
        return;
    UpdateScope scope(*this);
    // Count is read each time: adding a list to itself adds each line once.
    const int n = strings->Count();
    for (int i = 0; i < n; ++i)
        AddObject(strings->Get(i), strings->GetObject(i));
}

void TStrings::Exchange(int index1, int index2)
{
    UpdateScope scope(*this);
    // Both lines and both objects are read before the first write, because Put at index1
    // overwrites what index2 has to receive.
    AnsiString s1 = Get(index1), s2 = Get(index2);
    TObject* o1 = GetObject(index1);
    TObject* o2 = GetObject(index2);
    Put(index1, s2);
    PutObject(index1, o2);
    Put(index2, s1);
    PutObject(index2, o1);
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // The target is checked before anything is removed, so a bad index cannot cost the list its
    // line. A bad curIndex is left to Get, which also runs before the removal.
    if (newIndex < 0 || newIndex >= Count())
        IndexError(newIndex);
    UpdateScope scope(*this);
    AnsiString s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    // Take the object out first so that an owning list does not delete it with the line.
    PutObject(curIndex, nullptr);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

int TStrings::IndexOf(const AnsiString& s) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

// Compares pointers, not contents; passing null finds the first line that has no object.
int TStrings::IndexOfObject(TObject* object) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

int TStrings::IndexOfName(const AnsiString& name) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        AnsiString s = Get(i);
        size_t eq = s.find('=');
        // Lines without "=" are passed over, so the line "abc" is not found under the name "abc".
        // A line "=x" has the empty name.
        if (eq != AnsiString::npos && CompareStrings(s.substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

AnsiString TStrings::Names(int index) const
{
    AnsiString s = Get(index);
    size_t eq = s.find('=');
    return eq == AnsiString::npos ? AnsiString() : s.substr(0, eq);
}

AnsiString TStrings::Values(const AnsiString& name) const
{
    int index = IndexOfName(name);
    return index < 0 ? AnsiString() : ValueFromIndex(index);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value)
{
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
    } else if (index < 0) {
        Add(name + "=" + value);
    } else {
        // The whole line is rewritten with the caller's spelling of the name: where case is
        // ignored, setting "name" to "2" turns "Name=1" into "name=2".
        Put(index, name + "=" + value);
    }
}

AnsiString TStrings::ValueFromIndex(int index) const
{
    AnsiString s = Get(index);
    size_t eq = s.find('=');
    // Just the first "=" separates, so "a=b=c" yields "b=c".
    return eq == AnsiString::npos ? AnsiString() : s.substr(eq + 1);
}

// An empty list gives "", while a list holding one empty line gives CR LF, so SetText can tell the
// two apart when reading the text back. A line that itself contains a line break comes back as
// several lines.
AnsiString TStrings::Text() const
{
    AnsiString text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        text += Get(i);
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(const AnsiString& text)
{
    UpdateScope scope(*this);
    Clear();
    size_t start = 0;
    const size_t n = text.size();
    while (start < n) {
        size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        Add(text.substr(start, end - start));
        // CR LF is consumed as one line end, otherwise each pair would produce an extra empty
        // line. For "a", CR LF, CR LF, "b", LF the start moves 0, 3, 5, 7 and the lines are "a",
        // "" and "b"; at 7 the text is used up, so no fourth line is added.
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
            start = end + 2;
        else
            start = end + 1;
    }
}

void TStrings::LoadFromFile(const AnsiString& fileName, size_t maxSize)
{
    AnsiString error;
    const int fd = OpenInputFile(fileName, error);
    if (fd < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + error);
    // From here the stream owns the descriptor and closes it through FilePtr, also when a later
    // check throws. When fdopen fails, ownership has not passed and the descriptor must be closed
    // by hand.
    FilePtr f(::fdopen(fd, "rb"));
    if (!f) {
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + ErrnoText(errno));
    }
    // Its size is looked at first (a sparse file of gigabytes is refused before a byte is read),
    // and the read stops past the limit all the same (a file may grow meanwhile).
    auto tooLarge = [&] {
        throw EReadError("File \"" + fileName + "\" is larger than " + IntToStr(int64_t(maxSize)) +
                         " bytes; it is not read.");
    };
    struct stat st;
    // A failing fstat is not an error here, since the read loop enforces the limit by itself.
    if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > maxSize)
        tooLarge();
    AnsiString bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        // Subtracting avoids the overflow that adding the two sizes could cause with a limit near
        // SIZE_MAX. It cannot wrap below zero, because bytes never grows past maxSize. With a
        // limit of 10 and 8 bytes held, a block of 2 passes and one of 3 is refused.
        if (got > maxSize - bytes.size())
            tooLarge();
        bytes.append(buffer, got);
    }
    if (std::ferror(f.get()))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + ErrnoText(errno));
    // The lines are replaced after the whole file has been read, so a failed load leaves the list
    // as it was.
    SetText(bytes);
}

void TStrings::SaveToFile(const AnsiString& fileName) const
{
    FilePtr f(std::fopen(ToOsPath(fileName).c_str(), "wb"));
    if (!f)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + ErrnoText(errno));
    AnsiString text = Text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    // Closing flushes buffered bytes, so a write error may show up only here. release() keeps
    // FilePtr from closing the stream again, and fclose stands before "&& ok" so that it runs even
    // after a short write.
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok)
        throw EWriteError("Stream write error: \"" + fileName + "\"");
}

void TStrings::BeginUpdate()
{
    // The state change is announced before the count goes up, because TStringList::Changing fires
    // just while the count is 0. EndUpdate mirrors this by lowering the count first.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count cannot become negative and upset later updates.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) { }

void TStrings::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TStrings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a list to itself must stop here, because Clear would empty the source before it is
    // copied.
    if (other == this)
        return;
    UpdateScope scope(*this);
    Clear();
    // Lines arrive through AddObject, so a sorted target places them in its own order and applies
    // its own Duplicates setting; the source's settings are not taken over.
    AddStrings(other);
}

int TStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const
{
    return AnsiCompareText(s1, s2);
}

// --- TStringList ----------------------------------------------------------------------------

TStringList::~TStringList()
{
    if (FOwnsObjects)
        for (Item& item : FList)
            delete item.Object;
}

void TStringList::Check(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

AnsiString TStringList::Get(int index) const
{
    Check(index);
    return FList[size_t(index)].String;
}

void TStringList::Put(int index, const AnsiString& s)
{
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    Check(index);
    Changing();
    FList[size_t(index)].String = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const
{
    Check(index);
    return FList[size_t(index)].Object;
}

void TStringList::PutObject(int index, TObject* object)
{
    Check(index);
    Changing();
    FList[size_t(index)].Object = object;
    Changed();
}

void TStringList::Insert(int index, const AnsiString& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const AnsiString& s, TObject* object)
{
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    InsertItem(index, s, object);
}

// Does the insertion without checking range or sorting; callers must pass an index from 0 to
// Count. AddObject comes here directly because InsertObject refuses sorted lists.
void TStringList::InsertItem(int index, const AnsiString& s, TObject* object)
{
    Changing();
    FList.insert(FList.begin() + index, Item { s, object });
    Changed();
}

void TStringList::Delete(int index)
{
    Check(index);
    Changing();
    TObject* object = FList[size_t(index)].Object;
    FList.erase(FList.begin() + index);
    // The object is deleted after its line has left the list, so its destructor cannot find a line
    // still pointing to it.
    if (FOwnsObjects)
        delete object;
    Changed();
}

void TStringList::Clear()
{
    if (FList.empty())
        return;
    Changing();
    std::vector<Item> old;
    // The items are moved out before any object is deleted, so code run by a destructor sees an
    // already empty list.
    old.swap(FList);
    if (FOwnsObjects)
        for (Item& item : old)
            delete item.Object;
    Changed();
}

int TStringList::Add(const AnsiString& s)
{
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const AnsiString& s, TObject* object)
{
    int index;
    if (!FSorted) {
        index = Count();
    } else if (Find(s, index)) {
        // The object passed in is not stored in this case, and the held line keeps its own; the
        // caller still has to deal with the new one.
        if (FDuplicates == dupIgnore)
            return index;
        if (FDuplicates == dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    // With dupAccept, Find has returned the first equal string, so the new line goes in front of
    // its equals.
    InsertItem(index, s, object);
    return index;
}

void TStringList::Exchange(int index1, int index2)
{
    Check(index1);
    Check(index2);
    Changing();
    std::swap(FList[size_t(index1)], FList[size_t(index2)]);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    Check(curIndex);
    Check(newIndex);
    Changing();
    Item item = std::move(FList[size_t(curIndex)]);
    FList.erase(FList.begin() + curIndex);
    // newIndex counts positions after the removal: moving 0 to 2 in A, B, C, D leaves B, C, D and
    // then gives B, C, A, D.
    FList.insert(FList.begin() + newIndex, std::move(item));
    Changed();
}

int TStringList::IndexOf(const AnsiString& s) const
{
    if (!FSorted)
        return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

int TStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const
{
    return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

// Everything before lo is smaller than s and everything after hi is equal or greater, so lo ends
// at the first equal string or at the insertion point. Searching "b" in a, b, b, c tests index 1
// (equal, hi becomes 0), then index 0 (smaller, lo becomes 1), and returns true with index 1.
bool TStringList::Find(const AnsiString& s, int& index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareStrings(FList[size_t(mid)].String, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0)
                found = true; // keep going left to the first equal string
        }
    }
    index = lo;
    return found;
}

void TStringList::SortNow()
{
    // Sorting works by index and swaps whole items, so each object travels with its string.
    rtl_detail::QuickSort(
        Count(),
        [this](int a, int b) { return CompareStrings(FList[size_t(a)].String, FList[size_t(b)].String); },
        [this](int a, int b) { std::swap(FList[size_t(a)], FList[size_t(b)]); });
}

void TStringList::Sort()
{
    if (FSorted || Count() < 2)
        return;
    Changing();
    SortNow();
    Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& compare)
{
    // A sorted list is left alone, since an order other than that of CompareStrings would break
    // the binary search in Find.
    if (FSorted || Count() < 2)
        return;
    Changing();
    rtl_detail::QuickSort(
        Count(), [&](int a, int b) { return compare(this, a, b); },
        [this](int a, int b) { std::swap(FList[size_t(a)], FList[size_t(b)]); });
    Changed();
}

void TStringList::SetSorted(bool value)
{
    if (value == FSorted)
        return;
    if (value && Count() > 1) {
        Changing();
        SortNow();
        // Set before Changed so that an OnChange handler already sees the list as sorted. The
        // assignment at the end covers turning sorting off and lists of fewer than two lines,
        // where no event fires.
        FSorted = true;
        Changed();
    }
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == FCaseSensitive)
        return;
    FCaseSensitive = value;
    // The order depends on the comparison, so a sorted list must be sorted again before Find can
    // be used. Lines that become equal under the new comparison all stay, as Duplicates is applied
    // just when adding.
    if (FSorted && Count() > 1) {
        Changing();
        SortNow();
        Changed();
    }
}

void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}
