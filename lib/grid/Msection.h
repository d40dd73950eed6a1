#pragma once
// Named, sized sections kept by a master control, and the slave link that keeps other controls
// (grids, or another master that follows this one) in step with the sections.
//
// A master lays its sections out along one direction (a header side by side, a leader top to
// bottom). It never shows more than its narrowest slave can take, and tells its slaves when the
// sections change or when the first visible section moves.

#include <functional>
#include <vector>

#include "lib/data/Juvfield.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiHeader.h"
#include "platform/ui/UiStdCtrls.h"

class TMMaster;
class TMSections;
class TMSlave;
class TMCustomHeader;
class TMCustomLeader;

/// What a master tells its slave.
enum TMSlaveNotification {
    msnHeaderAttached = 0,
    msnHeaderDetached = 1,
    msnHeaderScrolled = 2,
    msnHeaderUpdated = 3,  ///< index: the section, -1 for all
    msnLeaderAttached = 4,
    msnLeaderDetached = 5,
    msnLeaderScrolled = 6,
    msnLeaderUpdated = 7,  ///< index: the section, -1 for all
};

using TMSlaveNotifyEvent = std::function<void(TMSlave* Sender, TMSlaveNotification Notification, int Index)>;
using TMSlaveGetSizeEvent = std::function<void(TMSlave* Sender, int& Width, int& Height)>;

class TMSection;
using TMMasterSectionClickEvent =
    std::function<void(TMMaster* Sender, TMSection* Section, TMouseButton Button, TShiftState Shift)>;
using TMMasterSectionResizeEvent = std::function<void(TMMaster* Sender, TMSection* Section)>;
using TMMasterSectionDragEvent =
    std::function<void(TMMaster* Sender, TMSection* FromSection, TMSection* ToSection, bool& AllowDrag)>;
using TMMasterSectionTrackEvent =
    std::function<void(TMMaster* Sender, TMSection* Section, int Width, TSectionTrackState State)>;
using TMMasterDrawSectionEvent = std::function<void(
    TMMaster* Sender, TMSection* Section, TCanvas* Canvas, const TRect& Rect, bool Pressed)>;

/// The largest section size and the default size of a new section.
constexpr int MSectionMaxSize = 10000;
constexpr int MSectionDefaultSize = 50;

// --- section -------------------------------------------------------------------------------------

/// One section of a master: a name, a caption, alignments, images and a size within its bounds.
class TMSection : public TCollectionItem {
    RTL_CLASS(TMSection, TCollectionItem)
    explicit TMSection(TCollection* collection);

    /// The trimmed name, or EMCtrlsError 511 (a character outside A-Z a-z 0-9 _) / 512 (a leading
    /// digit), argument the trimmed name. The empty name is valid.
    static AnsiString ValidateName(const AnsiString& name);
    /// True when both names, trimmed, are non-empty and equal ignoring case.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }

    const AnsiString& Name() const { return FName; }
    /// Trims and validates the name; EMCtrlsError 513 when another section of the list has it.
    /// A title that showed the old name follows the new one. A failed rename changes nothing.
    void SetName(const AnsiString& value);
    const AnsiString& Title() const { return FTitle; }
    /// A nameless section takes a name derived from the new title when that name is free and
    /// valid; no error is raised for a name that cannot be derived.
    void SetTitle(const AnsiString& value);
    TMAlignment Alignment() const { return FAlignment; }
    /// With FloatingTitles off in the master, the title alignment follows.
    void SetAlignment(TMAlignment value);
    TMAlignment TitleAlignment() const { return FTitleAlignment; }
    void SetTitleAlignment(TMAlignment value);
    int FirstImageIndex() const { return FFirstImageIndex; }
    void SetFirstImageIndex(int value);
    int SecondImageIndex() const { return FSecondImageIndex; }
    void SetSecondImageIndex(int value);
    bool AllowClick() const { return FAllowClick; }
    void SetAllowClick(bool value);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool value);
    int MinSize() const { return FMinSize; }
    /// Kept within 0..MaxSize; raises Size when needed.
    void SetMinSize(int value);
    int MaxSize() const { return FMaxSize; }
    /// Kept within MinSize..10000; lowers Size when needed.
    void SetMaxSize(int value);
    int Size() const { return FSize; }
    /// Kept within MinSize..MaxSize.
    void SetSize(int value);
    int Param() const { return FParam; }
    void SetParam(int value) { FParam = value; }
    bool Active() const { return FActive; }
    void SetActive(bool value);

    /// The size as shown: 0 when inactive, Size outside a master, else the master's shown size.
    int GetRealSize() const;
    /// The list's master, or null.
    TMMaster* Master() const;

    /// Copies a TMSection (or descendant); other sources go to the inherited Assign.
    void Assign(const TPersistent* source) override;
    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;

private:
    TMSections* Sections() const;
    bool FloatingTitles() const;

    AnsiString FName;
    AnsiString FTitle;
    TMAlignment FAlignment = maLeftTop;
    TMAlignment FTitleAlignment = maLeftTop;
    int FFirstImageIndex = -1;
    int FSecondImageIndex = -1;
    bool FAllowClick = true;
    bool FOwnerDraw = false;
    int FMinSize = 0;
    int FMaxSize = MSectionMaxSize;
    int FSize = MSectionDefaultSize;
    int FParam = 0;
    bool FActive = true;
};

/// The ordered section list of a master; every change is reported to the master.
class TMSections : public TCollection {
    RTL_CLASS(TMSections, TCollection)
    /// `owner` (may be null) is the master told of changes; not owned.
    explicit TMSections(TMMaster* owner);

    TMMaster* Owner() const { return FOwner; }
    /// EMCtrlsError 515 for an index outside 0..Count-1.
    TMSection* GetSections(int index) const;
    TMSection* operator[](int index) const { return GetSections(index); }
    /// Copies `value` into item `index` (EMCtrlsError 515 for a bad index).
    void SetSections(int index, const TMSection* value);
    /// EMCtrlsError 514 when no section came out.
    TMSection* Add();
    /// The first section that has `name` (trimmed, ignoring case), or null.
    TMSection* Find(const AnsiString& name) const;
    /// As Find; EMCtrlsError 516 when there is none.
    TMSection* ByName(const AnsiString& name) const;

protected:
    void Update(TCollectionItem* item) override;

private:
    TMMaster* FOwner;
};

// --- slave ---------------------------------------------------------------------------------------

/// Links a control to at most one header master and one leader master. Owned by the control's
/// owner (a grid owns its slave); masters only refer to it.
class TMSlave : public TComponent {
    RTL_CLASS(TMSlave, TComponent)
    /// `control` (borrowed, may be null) is the control the slave stands for.
    TMSlave(TComponent* owner, TWinControl* control);
    /// Clears the callbacks, then unlinks from the header and the leader.
    ~TMSlave() override;

    TWinControl* Control() const { return FControl; }
    TMCustomHeader* Header() const { return FHeader; }
    TMCustomLeader* Leader() const { return FLeader; }
    /// Links to `header` (null unlinks). Ignored when it is the current one or when `header`
    /// itself follows another header.
    void SetHeader(TMCustomHeader* header);
    void SetLeader(TMCustomLeader* leader);
    /// The screen size, or what OnGetSize answers while the control is showing. Re-entrant calls
    /// skip OnGetSize; an exception of OnGetSize passes on.
    void GetSize(int& width, int& height);
    /// The control's size changed: the linked masters recompute.
    void SizeChanged();

    TMSlaveNotifyEvent OnNotify;
    TMSlaveGetSizeEvent OnGetSize;

private:
    friend class TMMaster;
    void Notify(TMSlaveNotification n, int index);

    TWinControl* FControl;
    bool FBusy = false;
    TMCustomHeader* FHeader = nullptr;
    TMCustomLeader* FLeader = nullptr;
};

// --- master --------------------------------------------------------------------------------------

/// The abstract master. The most derived class's constructor calls AfterConstruction() last;
/// header and leader destructors call BeforeDestruction().
class TMMaster : public TWinControl {
    RTL_CLASS(TMMaster, TWinControl)
    explicit TMMaster(TComponent* owner);
    ~TMMaster() override;

    // Section look-up.
    TMSection* SectionByName(const AnsiString& name) const { return FSections->ByName(name); }
    TMSection* FindSection(const AnsiString& name) const { return FSections->Find(name); }
    TMSections* Sections() const { return FSections; }
    /// Copies `value`'s sections.
    void SetSections(const TMSections* value);

    // Geometry along the master's direction.
    /// The visible extent: the master's own extent, no larger than any slave's.
    int GetMaxSize() const;
    int GetFirstVisibleSection() const;
    int GetMaxFirstVisibleSection() const;
    int GetLastVisibleSection() const;
    int GetRealSectionSize(int index) const;
    /// Offset of section `index`'s leading edge from the first visible section's (negative for
    /// sections before it).
    int GetSectionPositions(int index) const;
    /// The section at `pos` (from the first visible section's edge); the 4 pixels at each edge
    /// of a section belong to none.
    TMSection* PositionToSection(int pos) const;

    // Active sections.
    int GetActiveSectionCount() const;
    int GetActiveSectionIndexes(int n) const;
    int GetActiveIndexOfSection(int index) const;
    /// EMCtrlsError 515 when there is no n-th active section.
    TMSection* GetActiveSections(int n) const;
    int GetFirstVisibleActiveSection() const;
    void SetFirstVisibleActiveSection(int n);
    bool IsIndexOfLastVisibleSection(int index) const;

    /// Section `index` (-1: all) changed.
    void SectionChanged(int index);
    void SizeChanged() { SectionChanged(-1); }
    void UpdateSlaves(int index);
    void ScrollSlaves();
    void FreeAllSlaves();
    int GetSlaveControlCount() const { return int(FSlaves.size()); }
    TWinControl* GetSlaveControls(int index) const;

    // Properties.
    bool LastSectionAdjust() const { return FLastSectionAdjust; }
    void SetLastSectionAdjust(bool value);
    bool FloatingTitles() const { return FFloatingTitles; }
    /// Turning it off aligns every title as its section.
    void SetFloatingTitles(bool value);
    /// Not owned.
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* value);
    /// Not owned; the master itself is refused.
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* value);
    bool DragReorder() const { return FDragReorder; }
    void SetDragReorder(bool value);
    bool FullDrag() const { return FFullDrag; }
    void SetFullDrag(bool value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);

    TNotifyEvent OnSectionScroll;
    TMMasterDrawSectionEvent OnDrawSection;
    TMMasterSectionClickEvent OnSectionClick;
    TMMasterSectionDragEvent OnSectionDrag;
    TNotifyEvent OnSectionEndDrag;
    TMMasterSectionTrackEvent OnSectionTrack;
    TMMasterSectionResizeEvent OnSectionResize;

    // Operations a kind of master fills in.
    virtual bool ChainedMasterDiffers(const TMMaster* master) const;
    virtual void AdjustToChainedMaster(TMMaster* master);
    virtual void AdjustChainedMasterSection(TMMaster* master, int index);
    virtual void SetFirstVisibleSection(int index);
    virtual void LocalSlaveNotify(TMSlave* slave, TMSlaveNotification notification, int index) = 0;
    /// Answers the master's own Width and Height.
    virtual void LocalSlaveGetSize(TMSlave* slave, int& width, int& height);
    virtual void UpdateSlave(TMSlave* slave, int index) const = 0;
    virtual void ScrollSlave(TMSlave* slave) const = 0;
    virtual void FreeSlave(TMSlave* slave) = 0;
    virtual void GetSlaveSize(TMSlave* slave, int& size) const = 0;
    virtual int GetBeginPos() const = 0;
    virtual int GetFullSize() const = 0;
    /// The user resized section `index` to `size`.
    virtual void DoSectionResize(int index, int size);
    /// Shows section `index` again; -1 all.
    virtual void RedrawSection(int index) = 0;

    /// The slave through which this master follows a chained master (owned).
    TMSlave* OwnSlave() const { return FOwnSlave; }

protected:
    /// Runs the first SectionChanged(-1).
    virtual void AfterConstruction();
    /// Frees the own slave, unlinks every slave and clears the sections, with change reports off.
    /// Runs once.
    void BeforeDestruction();
    bool MasterDestroying() const { return FDestroying; }
    /// Drops the Images and FocusControl references when those components go first.
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TMSlave;
    void AddSlave(TMSlave* slave) { FSlaves.push_back(slave); }
    void RemoveSlave(TMSlave* slave);
    /// Visible size of section k for extent m: min(m, Size), 0 when inactive.
    int VisibleSize(int k, int m) const;
    int MaxFirstVisible(int m) const;
    int FirstVisible(int m) const;
    int RealSectionSize(int index, int m, int first) const;

    TMSlave* FOwnSlave = nullptr;
    bool FLastSectionAdjust = true;
    bool FFloatingTitles = false;
    int FFirstVisibleSection = 0;
    TMSections* FSections; // owned
    std::vector<TMSlave*> FSlaves; // not owned
    TImageList* FImages = nullptr;
    TWinControl* FFocusControl = nullptr;
    bool FDragReorder = false;
    bool FFullDrag = false;
    bool FFlat = false;
    bool FDestroying = false;
};
