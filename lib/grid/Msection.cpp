/*
 * Keeps the sections that divide a header or leader and turns their sizes, active flags and scroll
 * position into pixels. A section's setter stores its value and reports the change; the collection
 * passes it to the master's SectionChanged, which corrects the first visible section, redraws and
 * tells the linked slaves. In return the master asks the slaves for their sizes, and the smallest
 * one limits how much can be shown. Sections are counted in two ways, among all of them and among
 * the active ones, and the two must not be mixed. Links are taken apart in BeforeDestruction, with
 * the destructor as a second chance.
 */
#include "lib/grid/Msection.h"

#include <algorithm>

#include "lib/foundation/ItemNames.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "lib/grid/Umheader.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiScreen.h"

// --- TMSection -----------------------------------------------------------------------------------

TMSection::TMSection(TCollection* collection) : TCollectionItem(collection) {}

AnsiString TMSection::ValidateName(const AnsiString& name)
{
    return item_names::ValidateName<EMCtrlsError>(Trim(name), 511, 512);
}

bool TMSection::IsTheSameName(const AnsiString& a, const AnsiString& b) { return item_names::IsTheSameName(a, b); }

TMSections* TMSection::Sections() const { return static_cast<TMSections*>(Collection()); }

TMMaster* TMSection::Master() const { return Sections() ? Sections()->Owner() : nullptr; }

bool TMSection::FloatingTitles() const
{
    TMMaster* m = Master();
    // A section without a master counts as floating, so its two alignments can be set
    // independently.
    return !m || m->FloatingTitles();
}

void TMSection::SetName(const AnsiString& value)
{
    const std::optional<AnsiString> name = item_names::NewName<EMCtrlsError>(this, FName, value, 513);
    if (!name)
        return;
    // The title follows the name as long as both are the same: renaming A to B changes a title A
    // too, while a title Total stays. The test needs the old name, so it comes before FName is
    // overwritten.
    if ((FTitle.empty() && FName.empty()) || IsTheSameName(FTitle, FName))
        FTitle = *name;
    FName = *name;
    Changed(false);
}

void TMSection::SetTitle(const AnsiString& value)
{
    if (value == FTitle)
        return;
    FTitle = value;
    // Only a section still without a name takes one from its title; an existing name is not
    // touched.
    if (FName.empty())
        item_names::TakeNameFromText(this, value);
    Changed(false);
}

void TMSection::SetAlignment(TMAlignment value)
{
    if (value == FAlignment)
        return;
    FAlignment = value;
    // With fixed titles both alignments are one value. The field is written directly, so the
    // change is reported once and the two setters do not call each other.
    if (!FloatingTitles())
        FTitleAlignment = value;
    Changed(false);
}

void TMSection::SetTitleAlignment(TMAlignment value)
{
    if (value == FTitleAlignment)
        return;
    FTitleAlignment = value;
    if (!FloatingTitles())
        FAlignment = value;
    Changed(false);
}

void TMSection::SetFirstImageIndex(int value)
{
    if (value == FFirstImageIndex)
        return;
    FFirstImageIndex = value;
    Changed(false);
}

void TMSection::SetSecondImageIndex(int value)
{
    if (value == FSecondImageIndex)
        return;
    FSecondImageIndex = value;
    Changed(false);
}

void TMSection::SetAllowClick(bool value)
{
    if (value == FAllowClick)
        return;
    FAllowClick = value;
    Changed(false);
}

void TMSection::SetOwnerDraw(bool value)
{
    if (value == FOwnerDraw)
        return;
    FOwnerDraw = value;
    Changed(false);
}

void TMSection::SetSize(int value)
{
    // Brings the value into the section's bounds: with 10 to 100, a request for 5 gives 10 and one
    // for 500 gives 100.
    value = std::min(std::max(value, FMinSize), FMaxSize);
    if (value == FSize)
        return;
    FSize = value;
    // A new width moves the sections behind it, so the change is reported for the whole list;
    // setters that affect just this section pass false.
    Changed(true);
}

void TMSection::SetMinSize(int value)
{
    // The minimum cannot pass the maximum, so the bounds stay in order: 0 <= minimum <= maximum.
    value = std::min(std::max(value, 0), FMaxSize);
    if (value == FMinSize)
        return;
    FMinSize = value;
    // The size is pulled along to stay in bounds: at size 50, a minimum of 80 makes it 80, and
    // then the whole list has changed.
    if (FSize < value) {
        FSize = value;
        Changed(true);
    } else {
        Changed(false);
    }
}

void TMSection::SetMaxSize(int value)
{
    // Limited from both sides: never above MSectionMaxSize, and with a minimum of 20 a request for
    // 10 gives 20.
    value = std::max(std::min(value, MSectionMaxSize), FMinSize);
    if (value == FMaxSize)
        return;
    FMaxSize = value;
    if (FSize > value) {
        FSize = value;
        Changed(true);
    } else {
        Changed(false);
    }
}

void TMSection::SetActive(bool value)
{
    if (value == FActive)
        return;
    FActive = value;
    Changed(true);
}

int TMSection::GetRealSize() const
{
    if (!FActive)
        return 0;
    TMMaster* m = Master();
    // The master may show less than FSize when the view is narrow, or more when the last section
    // is stretched; without a master the stored size is the answer.
    return m ? m->GetRealSectionSize(Index()) : FSize;
}

void TMSection::Assign(const TPersistent* source)
{
    if (!source || !source->InheritsFromName("TMSection")) {
        TCollectionItem::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMSection*>(source);
    TMSections* list = Sections();
    if (list)
        list->BeginUpdate();
    try {
        // Names are not doubled within a list: a name already present is not copied, and one that
        // SetName refuses is dropped without failing the whole copy.
        if (list && list->Find(src->FName)) {
            FName.clear();
        } else {
            try {
                SetName(src->FName);
            } catch (const Exception&) {
                FName.clear();
            }
        }
        // Comes after the name, because SetTitle tries to form a name from the title when the name
        // is still empty.
        SetTitle(src->FTitle);
        SetAlignment(src->FAlignment);
        // With fixed titles this later call decides both alignments; with floating titles each
        // keeps the source's value.
        SetTitleAlignment(src->FTitleAlignment);
        SetFirstImageIndex(src->FFirstImageIndex);
        SetSecondImageIndex(src->FSecondImageIndex);
        SetAllowClick(src->FAllowClick);
        SetOwnerDraw(src->FOwnerDraw);
        // The widest bounds first, so that the source's bounds always fit.
        SetMaxSize(MSectionMaxSize);
        // From bounds 10 to 50, copying 100 to 200 would cap the minimum at 50 had the maximum not
        // been widened first.
        SetMinSize(src->FMinSize);
        SetMaxSize(src->FMaxSize);
        SetSize(src->FSize);
        FParam = src->FParam;
        SetActive(src->FActive);
    } catch (...) {
        // The update count must come down on this path too, or the list would stay silent
        // afterwards.
        if (list)
            list->EndUpdate();
        throw;
    }
    if (list)
        list->EndUpdate();
}

AnsiString TMSection::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMSection::GetNamePath() const
{
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

// --- TMSections ----------------------------------------------------------------------------------

TMSections::TMSections(TMMaster* owner) : TCollection(ItemFactory<TMSection>(), owner), FOwner(owner)
{
    SetPropName("Sections");
}

TMSection* TMSections::GetSections(int index) const
{
    return item_names::At<EMCtrlsError, TMSection>(*this, index, 515);
}

void TMSections::SetSections(int index, const TMSection* value) { GetSections(index)->Assign(value); }

TMSection* TMSections::Add() { return item_names::Add<EMCtrlsError, TMSection>(*this, 514); }

TMSection* TMSections::Find(const AnsiString& name) const { return item_names::Find<TMSection>(this, name); }

TMSection* TMSections::ByName(const AnsiString& name) const
{
    return item_names::ByName<EMCtrlsError, TMSection>(this, name, 516);
}

void TMSections::Update(TCollectionItem* item)
{
    // No single item means the list as a whole changed, which the master knows as index -1.
    if (FOwner)
        FOwner->SectionChanged(item ? item->Index() : -1);
}

// --- TMSlave -------------------------------------------------------------------------------------

TMSlave::TMSlave(TComponent* owner, TWinControl* control) : TComponent(owner), FControl(control) {}

TMSlave::~TMSlave()
{
    // The handlers go first, so the unlinking below does not call an owner that may itself be
    // going.
    OnNotify = nullptr;
    OnGetSize = nullptr;
    try {
        SetHeader(nullptr);
        SetLeader(nullptr);
    } catch (...) {
        // A master that fails to recompute must not stop the slave from going.
    }
}

void TMSlave::Notify(TMSlaveNotification n, int index)
{
    if (OnNotify)
        OnNotify(this, n, index);
}

void TMSlave::SetHeader(TMCustomHeader* header)
{
    // A header that follows another header is not accepted; the present link then stays as it is.
    if (header == FHeader || (header && header->GetHeader()))
        return;
    if (TMCustomHeader* old = FHeader) {
        // The handler is told while FHeader still points to the old header, so it can still reach
        // it.
        Notify(msnHeaderDetached, -1);
        old->RemoveSlave(this);
        FHeader = nullptr;
        // Called after the link is cut, so the old header computes its size without this slave's
        // limit.
        old->SizeChanged();
    }
    FHeader = header;
    if (!header)
        return;
    header->AddSlave(this);
    Notify(msnHeaderAttached, -1);
    header->SizeChanged();
}

void TMSlave::SetLeader(TMCustomLeader* leader)
{
    // The same order as in SetHeader: tell, unlink, let the old leader recompute, then link to the
    // new one and tell again.
    if (leader == FLeader || (leader && leader->GetLeader()))
        return;
    if (TMCustomLeader* old = FLeader) {
        Notify(msnLeaderDetached, -1);
        old->RemoveSlave(this);
        FLeader = nullptr;
        old->SizeChanged();
    }
    FLeader = leader;
    if (!leader)
        return;
    leader->AddSlave(this);
    Notify(msnLeaderAttached, -1);
    leader->SizeChanged();
}

void TMSlave::GetSize(int& width, int& height)
{
    // The screen size stands for having no limit of its own: a hidden control, or one without a
    // size handler, does not narrow the master this way.
    width = Screen()->Width();
    height = Screen()->Height();
    if (FBusy || !OnGetSize || !FControl || !FControl->Showing())
        return;
    // The size handler may ask the master, which asks its slaves again; the inner call gets the
    // screen size and the recursion ends.
    FBusy = true;
    TScopeExit done([this] { FBusy = false; });
    OnGetSize(this, width, height);
}

void TMSlave::SizeChanged()
{
    if (FHeader)
        FHeader->SizeChanged();
    if (FLeader)
        FLeader->SizeChanged();
}

// --- TMMaster ------------------------------------------------------------------------------------

TMMaster::TMMaster(TComponent* owner) : TWinControl(owner), FSections(new TMSections(this))
{
    // The master is the control of a slave of its own, so its own size can enter the size query in
    // the same way as that of a linked control.
    FOwnSlave = new TMSlave(this, this);
    FOwnSlave->OnNotify = [this](TMSlave* s, TMSlaveNotification n, int i) { LocalSlaveNotify(s, n, i); };
    FOwnSlave->OnGetSize = [this](TMSlave* s, int& w, int& h) { LocalSlaveGetSize(s, w, h); };
}

TMMaster::~TMMaster()
{
    FDestroying = true;
    // Anything the derived destructors left linked is dropped without calling back.
    for (TMSlave* s : FSlaves) {
        // Only addresses are compared, since the derived part of this object is already destroyed
        // here.
        if (s->FHeader == static_cast<void*>(this))
            s->FHeader = nullptr;
        if (s->FLeader == static_cast<void*>(this))
            s->FLeader = nullptr;
    }
    FSlaves.clear();
    delete FOwnSlave;
    delete FSections;
}

// The first layout waits until the derived constructors are done.
void TMMaster::AfterConstruction() { SectionChanged(-1); }

void TMMaster::BeforeDestruction()
{
    if (FDestroying)
        return;
    // Set before anything is taken apart: from here on SectionChanged returns at once, so clearing
    // the sections neither redraws nor calls slaves.
    FDestroying = true;
    if (FOwnSlave) {
        FOwnSlave->OnNotify = nullptr;
        FOwnSlave->OnGetSize = nullptr;
        TMSlave* own = FOwnSlave;
        // Emptied before the delete, so the destructor later finds null and does not delete the
        // slave twice.
        FOwnSlave = nullptr;
        delete own;
    }
    FreeAllSlaves();
    FSections->Clear();
}

void TMMaster::RemoveSlave(TMSlave* slave)
{
    FSlaves.erase(std::remove(FSlaves.begin(), FSlaves.end(), slave), FSlaves.end());
}

void TMMaster::SetSections(const TMSections* value) { FSections->Assign(value); }

int TMMaster::GetMaxSize() const
{
    // The result is the smallest of the full size and the slaves' sizes: 600 with slaves of 580
    // and 420 gives 420.
    int m = GetFullSize();
    // A slave's size query may run code that links or unlinks slaves; walk a copy.
    const std::vector<TMSlave*> slaves = FSlaves;
    for (TMSlave* s : slaves) {
        int size = 0;
        GetSlaveSize(s, size);
        m = std::min(m, size);
    }
    return m;
}

int TMMaster::VisibleSize(int k, int m) const
{
    const TMSection* s = FSections->GetSections(k);
    // An inactive section takes no room, and one wider than the view counts as a full view, so a
    // single section cannot exceed m.
    return s->Active() ? std::min(m, s->Size()) : 0;
}

// The furthest the view can scroll: the first section from which the rest still fits. Three
// sections of 100 in a view of 250 add up to 100, 200 and 300 from the end, so section 0 is one
// too many and the answer is 1.
int TMMaster::MaxFirstVisible(int m) const
{
    const int n = FSections->Count();
    if (n == 0)
        return 0;
    int k = -1;
    int sum = 0;
    for (int i = n - 1; i >= 0; --i) {
        sum += VisibleSize(i, m);
        if (sum > m) {
            k = i;
            break;
        }
    }
    // Steps over inactive sections. If everything fits, k is still -1 and this finds the first
    // active section; with none active, -1 is returned.
    for (int i = k + 1; i < n; ++i)
        if (FSections->GetSections(i)->Active())
            return i;
    return k;
}

// The stored index may be too far right after the view grew or sections went. The corrected value
// is returned but not stored; SectionChanged and SetFirstVisibleSection do that.
int TMMaster::FirstVisible(int m) const
{
    int f = FFirstVisibleSection;
    const int maxFirst = MaxFirstVisible(m);
    if (f > maxFirst)
        f = maxFirst;
    return std::max(f, 0);
}

int TMMaster::GetMaxFirstVisibleSection() const { return MaxFirstVisible(GetMaxSize()); }

int TMMaster::GetFirstVisibleSection() const { return FirstVisible(GetMaxSize()); }

int TMMaster::GetLastVisibleSection() const
{
    const int m = GetMaxSize();
    const int n = FSections->Count();
    int sum = 0;
    for (int k = FirstVisible(m); k < n; ++k) {
        sum += VisibleSize(k, m);
        // The section that reaches the edge is the last one, even if it is cut off. When the view
        // is not filled, the last of the list is returned, which is -1 for an empty list.
        if (sum >= m)
            return k;
    }
    return n - 1;
}

int TMMaster::RealSectionSize(int index, int m, int first) const
{
    if (index < 0 || index >= FSections->Count())
        return 0;
    const TMSection* s = FSections->GetSections(index);
    if (!s->Active())
        return 0;
    const int size = std::min(s->Size(), m);
    // The last active section takes up the space left over: with sections of 100, a view of 250
    // and section 1 first, section 2 gets 250 - 100 = 150 pixels.
    if (FLastSectionAdjust && IsIndexOfLastVisibleSection(index)) {
        int before = 0;
        for (int k = first; k < index; ++k)
            before += VisibleSize(k, m);
        return std::max(size, m - before);
    }
    return size;
}

int TMMaster::GetRealSectionSize(int index) const
{
    const int m = GetMaxSize();
    return RealSectionSize(index, m, FirstVisible(m));
}

// Positions are measured from the first visible section, so one scrolled off to the left is
// negative: with sections of 100 and section 1 first, section 0 is at -100.
int TMMaster::GetSectionPositions(int index) const
{
    const int n = FSections->Count();
    if (n == 0)
        return 0;
    const int m = GetMaxSize();
    // An index past the end gives the start of the last section, not the end of the list.
    const int i = std::clamp(index, 0, n - 1);
    const int f = std::clamp(FirstVisible(m), 0, n - 1);
    int sum = 0;
    if (f > i) {
        for (int k = i; k < f; ++k)
            sum -= RealSectionSize(k, m, f);
    } else {
        for (int k = f; k < i; ++k)
            sum += RealSectionSize(k, m, f);
    }
    return sum;
}

TMSection* TMMaster::PositionToSection(int pos) const
{
    if (pos < 0)
        return nullptr;
    const int n = FSections->Count();
    const int last = GetLastVisibleSection();
    for (int b = GetFirstVisibleSection(); b <= last && b < n; ++b) {
        const int p = GetSectionPositions(b);
        const int r = GetRealSectionSize(b);
        // Four pixels at either edge belong to no section: one at 100 that is 50 wide answers from
        // 104 to 146, and one narrower than 8 cannot be hit.
        if (p + 4 <= pos && pos <= p + r - 4)
            return FSections->GetSections(b);
    }
    return nullptr;
}

int TMMaster::GetActiveSectionCount() const
{
    int c = 0;
    for (int i = 0; i < FSections->Count(); ++i)
        c += FSections->GetSections(i)->Active() ? 1 : 0;
    return c;
}

int TMMaster::GetActiveSectionIndexes(int n) const
{
    if (n < 0)
        return -1;
    // n is counted down on active sections only, as && skips the decrement for the others. With
    // active, inactive, active and n = 1, the result is 2.
    for (int i = 0; i < FSections->Count(); ++i)
        if (FSections->GetSections(i)->Active() && n-- == 0)
            return i;
    return -1;
}

// The reverse of GetActiveSectionIndexes: with active, inactive, active, section 2 is column 1 and
// section 1 gives -1.
int TMMaster::GetActiveIndexOfSection(int index) const
{
    if (index < 0 || index >= FSections->Count() || !FSections->GetSections(index)->Active())
        return -1;
    int c = 0;
    for (int i = 0; i < index; ++i)
        c += FSections->GetSections(i)->Active() ? 1 : 0;
    return c;
}

TMSection* TMMaster::GetActiveSections(int n) const
{
    const int i = GetActiveSectionIndexes(n);
    if (i < 0)
        throw EMCtrlsError::Create(515, IntToStr(n));
    return FSections->GetSections(i);
}

int TMMaster::GetFirstVisibleActiveSection() const
{
    const int f = GetFirstVisibleSection();
    int c = 0;
    for (int i = 0; i < f && i < FSections->Count(); ++i)
        c += FSections->GetSections(i)->Active() ? 1 : 0;
    return c;
}

// An n without an active section gives -1, which SetFirstVisibleSection turns into the start of
// the list.
void TMMaster::SetFirstVisibleActiveSection(int n) { SetFirstVisibleSection(GetActiveSectionIndexes(n)); }

// Goes by the Active flags alone: true for the last active section, whether or not it is scrolled
// into view.
bool TMMaster::IsIndexOfLastVisibleSection(int index) const
{
    const int n = FSections->Count();
    if (index < 0 || index >= n || !FSections->GetSections(index)->Active())
        return false;
    for (int i = index + 1; i < n; ++i)
        if (FSections->GetSections(i)->Active())
            return false;
    return true;
}

void TMMaster::SectionChanged(int index)
{
    if (FDestroying)
        return;
    // A changed size or flag can make the stored first section invalid, so it is corrected before
    // the redraw and the slaves use it.
    const int f = GetFirstVisibleSection();
    if (f != FFirstVisibleSection) {
        FFirstVisibleSection = f;
        if (OnSectionScroll)
            OnSectionScroll(this);
    }
    RedrawSection(index);
    // Slaves hear of every change, one section's too (its alignment is their columns'), so
    // that they can repaint just that section's part.
    UpdateSlaves(index);
}

void TMMaster::UpdateSlaves(int index)
{
    // A copy is walked because a slave may link or unlink while it is being told, which would
    // upset the loop over the list itself.
    const std::vector<TMSlave*> slaves = FSlaves;
    for (TMSlave* s : slaves)
        UpdateSlave(s, index);
}

void TMMaster::ScrollSlaves()
{
    const std::vector<TMSlave*> slaves = FSlaves;
    for (TMSlave* s : slaves)
        ScrollSlave(s);
}

void TMMaster::FreeAllSlaves()
{
    while (!FSlaves.empty()) {
        TMSlave* s = FSlaves.front();
        FreeSlave(s);
        // A slave that did not leave (linked elsewhere by mistake) must not loop forever.
        if (!FSlaves.empty() && FSlaves.front() == s)
            RemoveSlave(s);
    }
}

TWinControl* TMMaster::GetSlaveControls(int index) const
{
    if (index < 0 || index >= int(FSlaves.size()))
        throw EListError(rtl_detail::ListIndexError(index));
    return FSlaves[size_t(index)]->Control();
}

void TMMaster::SetLastSectionAdjust(bool value)
{
    if (value == FLastSectionAdjust)
        return;
    FLastSectionAdjust = value;
    SectionChanged(-1);
}

void TMMaster::SetFloatingTitles(bool value)
{
    if (value == FFloatingTitles)
        return;
    FFloatingTitles = value;
    if (value)
        return;
    // Turning floating off makes the titles take their section's alignment. The scope gathers
    // these changes into one update of the list.
    TUpdateScope update(FSections);
    for (int i = 0; i < FSections->Count(); ++i) {
        TMSection* s = FSections->GetSections(i);
        s->SetTitleAlignment(s->Alignment());
    }
}

void TMMaster::SetImages(TImageList* value)
{
    if (value == FImages)
        return;
    // One component may serve as both images and focus control; the notification is then kept, as
    // the other reference still needs it.
    if (FImages && FImages != static_cast<TComponent*>(FFocusControl))
        FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value)
        value->FreeNotification(this);
    SectionChanged(-1);
}

void TMMaster::SetFocusControl(TWinControl* value)
{
    if (value == this || value == FFocusControl)
        return;
    if (FFocusControl && static_cast<TComponent*>(FFocusControl) != FImages)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = value;
    if (value)
        value->FreeNotification(this);
}

void TMMaster::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Both references are checked, since the same component may be held twice. Losing the images
    // also changes the look, hence the full refresh.
    if (component == static_cast<TComponent*>(FFocusControl))
        FFocusControl = nullptr;
    if (component == FImages) {
        FImages = nullptr;
        SectionChanged(-1);
    }
}

void TMMaster::SetDragReorder(bool value)
{
    if (value == FDragReorder)
        return;
    FDragReorder = value;
    SectionChanged(-1);
}

void TMMaster::SetFullDrag(bool value)
{
    if (value == FFullDrag)
        return;
    FFullDrag = value;
    SectionChanged(-1);
}

void TMMaster::SetFlat(bool value)
{
    if (value == FFlat)
        return;
    FFlat = value;
    SectionChanged(-1);
}

// Compares the sections in order, so the same sections in a different order count as different.
// The scroll position and the master's own settings are not compared.
bool TMMaster::ChainedMasterDiffers(const TMMaster* master) const
{
    const TMSections* a = FSections;
    const TMSections* b = master->Sections();
    if (a->Count() != b->Count())
        return true;
    for (int i = 0; i < a->Count(); ++i) {
        const TMSection* x = a->GetSections(i);
        const TMSection* y = b->GetSections(i);
        if (x->Name() != y->Name() || x->Title() != y->Title() || x->Alignment() != y->Alignment() ||
            x->TitleAlignment() != y->TitleAlignment() || x->FirstImageIndex() != y->FirstImageIndex() ||
            x->SecondImageIndex() != y->SecondImageIndex() || x->AllowClick() != y->AllowClick() ||
            x->OwnerDraw() != y->OwnerDraw() || x->MinSize() != y->MinSize() ||
            x->MaxSize() != y->MaxSize() || x->Size() != y->Size() || x->Param() != y->Param() ||
            x->Active() != y->Active())
            return true;
    }
    return false;
}

void TMMaster::AdjustToChainedMaster(TMMaster* master) { FSections->Assign(master->Sections()); }

void TMMaster::AdjustChainedMasterSection(TMMaster* master, int index)
{
    if (index >= FSections->Count() || index >= master->Sections()->Count())
        return;
    // A negative index copies the whole list to the other master, while a single section passes on
    // just its size.
    if (index < 0)
        master->Sections()->Assign(FSections);
    else
        master->Sections()->GetSections(index)->SetSize(FSections->GetSections(index)->Size());
}

void TMMaster::SetFirstVisibleSection(int index)
{
    const int m = GetMaxSize();
    index = std::max(std::min(index, MaxFirstVisible(m)), 0);
    // The view already starts there, so only the stored index is brought in line, with no event
    // and no redraw.
    if (index == FirstVisible(m)) {
        FFirstVisibleSection = index;
        return;
    }
    FFirstVisibleSection = index;
    if (OnSectionScroll)
        OnSectionScroll(this);
    RedrawSection(-1);
    ScrollSlaves();
}

void TMMaster::LocalSlaveGetSize(TMSlave*, int& width, int& height)
{
    width = Width();
    height = Height();
}

void TMMaster::DoSectionResize(int index, int size)
{
    if (index < 0 || index >= FSections->Count())
        return;
    TMSection* s = FSections->GetSections(index);
    // SetSize may limit the value, so the handler should read the section's size; it is called
    // even when the size did not change.
    s->SetSize(size);
    if (OnSectionResize)
        OnSectionResize(this, s);
}
