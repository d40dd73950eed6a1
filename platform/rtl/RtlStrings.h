#pragma once
// String lists: lines of cp1250 text, each with an optional object, with name=value access,
// text as CR LF lines, sorting and files.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/RtlClasses.h"

/// What a sorted string list does with a string it already holds.
enum TDuplicates {
    dupIgnore, ///< the new string is not added; Add returns the index of the one held
    dupAccept, ///< added beside the one held
    dupError, ///< EStringListError "String list does not allow duplicates"
};

/// The abstract list of strings. A descendant stores the strings (TStringList, or a control's
/// lines) and supplies Count, Get, Insert, Delete and Clear; everything else works through them.
///
/// Index errors raise EStringListError "List index out of bounds (i)". Names and strings are
/// compared through CompareStrings: ignoring case by the cp1250 table unless a descendant says
/// otherwise. Objects are pointers the list does not own (see TStringList::OwnsObjects).
class TStrings : public TPersistent {
    RTL_CLASS(TStrings, TPersistent)
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    // --- storage, supplied by the descendant ---
    virtual int Count() const = 0;
    virtual AnsiString Get(int index) const = 0;
    /// Replaces the string at `index`, keeping its object.
    virtual void Put(int index, const AnsiString& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Insert(int index, const AnsiString& s) = 0;
    virtual void InsertObject(int index, const AnsiString& s, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // --- access ---
    AnsiString Strings(int index) const { return Get(index); }
    void SetStrings(int index, const AnsiString& s) { Put(index, s); }
    AnsiString operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    /// Appends (a sorted list puts it in place); returns the index of the new string.
    virtual int Add(const AnsiString& s);
    virtual int AddObject(const AnsiString& s, TObject* object);
    /// Adds the strings and objects of `strings`, in one update.
    virtual void AddStrings(const TStrings* strings);
    /// Swaps two lines with their objects.
    virtual void Exchange(int index1, int index2);
    /// Takes the line at `curIndex` out and puts it back at `newIndex`.
    virtual void Move(int curIndex, int newIndex);

    /// The first line equal to `s` (CompareStrings), or -1.
    virtual int IndexOf(const AnsiString& s) const;
    int IndexOfObject(TObject* object) const;

    // --- name=value lines ---
    /// The first line whose part before its first "=" equals `name` (CompareStrings), or -1.
    int IndexOfName(const AnsiString& name) const;
    /// The part before the first "="; "" for a line without one.
    AnsiString Names(int index) const;
    /// The part after the first "=" of the line named `name`; "" when there is none.
    AnsiString Values(const AnsiString& name) const;
    /// Sets the value of the line named `name`, adding "name=value" when there is none; an
    /// empty value deletes the line.
    void SetValues(const AnsiString& name, const AnsiString& value);
    /// The part after the first "=" of line `index` ("" without one).
    AnsiString ValueFromIndex(int index) const;

    // --- text ---
    /// Every line followed by CR LF.
    AnsiString Text() const;
    /// Replaces the lines by those of `text`, split at CR LF, CR or LF; a line end at the very
    /// end does not start another line. Objects are dropped.
    virtual void SetText(const AnsiString& text);

    /// Reads the file's bytes as they are and sets them as Text. Raises EFOpenError
    /// "Cannot open file \"path\". <reason>" when it cannot be read or is not a regular file (a
    /// FIFO or a device is refused at once, never waited on; see OpenInputFile). A file of more
    /// than `maxSize` bytes raises EReadError "File \"path\" is larger than <maxSize> bytes; ..."
    /// without being read further.
    void LoadFromFile(const AnsiString& fileName, size_t maxSize = SIZE_MAX);
    /// Writes every line followed by CR LF, bytes as they are. Raises EFCreateError
    /// "Cannot create file \"path\". <reason>" when it cannot be created, EWriteError when
    /// writing fails.
    void SaveToFile(const AnsiString& fileName) const;

    // --- updates ---
    /// Nested; the list announces its change once, when the outermost update ends (a
    /// TStringList fires OnChanging at the first BeginUpdate and OnChange at the last EndUpdate,
    /// whether or not anything changed).
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    /// From another string list: Clear, then AddStrings (objects are copied as pointers), in one
    /// update. Other sources: the inherited Assign.
    void Assign(const TPersistent* source) override;

    /// Orders two strings: negative, 0 or positive. By default ignoring case, in the Polish
    /// alphabet order (AnsiCompareText).
    virtual int CompareStrings(const AnsiString& s1, const AnsiString& s2) const;

protected:
    /// Called with true when the outermost update begins and with false when it ends.
    virtual void SetUpdateState(bool updating);
    /// Raises EStringListError "List index out of bounds (index)".
    [[noreturn]] static void IndexError(int index);

private:
    int FUpdateCount = 0;
};

class TStringList;
/// Orders the strings at two indexes of a list: negative, 0 or positive.
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

/// The string list that stores its strings and objects itself.
///
/// Sorted keeps the strings in CompareStrings order: Add and AddObject insert in place (and
/// apply Duplicates), Insert and Put raise EStringListError "Operation not allowed on sorted
/// list", IndexOf and Find search binary. CaseSensitive switches CompareStrings to a
/// case-sensitive comparison. Duplicates applies to sorted lists only.
///
/// OwnsObjects: the list deletes the objects of the lines it deletes or clears, and all of them
/// when it dies. Replacing an object through PutObject does not delete the old one.
///
/// Every change fires OnChanging before and OnChange after, except inside BeginUpdate/EndUpdate.
class TStringList : public TStrings {
    RTL_CLASS(TStringList, TStrings)
    TStringList() = default;
    explicit TStringList(bool ownsObjects)
        : FOwnsObjects(ownsObjects)
    {
    }
    ~TStringList() override;

    int Count() const override { return int(FList.size()); }
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const AnsiString& s) override;
    void InsertObject(int index, const AnsiString& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;
    void Exchange(int index1, int index2) override;
    /// Raises EStringListError "Operation not allowed on sorted list" on a sorted list.
    void Move(int curIndex, int newIndex) override;
    int IndexOf(const AnsiString& s) const override;
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;

    /// Binary search of a sorted list: true and the index of the first equal string when found,
    /// else false and the index where `s` would go. Meaningless on an unsorted list.
    bool Find(const AnsiString& s, int& index) const;
    /// Sorts by CompareStrings (nothing for a sorted list, which is in order already).
    virtual void Sort();
    /// Sorts with `compare` (not stable).
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return FSorted; }
    /// Turning sorting on sorts the list.
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    /// A sorted list is sorted again by the new comparison.
    void SetCaseSensitive(bool value);
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    /// Fire OnChanging / OnChange unless an update is in progress.
    virtual void Changing();
    virtual void Changed();

private:
    struct Item {
        AnsiString String;
        TObject* Object = nullptr;
    };
    void Check(int index) const;
    void InsertItem(int index, const AnsiString& s, TObject* object);
    void SortNow();

    std::vector<Item> FList;
    TDuplicates FDuplicates = dupIgnore;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
};
