// The tool panel's model and layout: items and their name rules, the panel's properties, text
// metrics, placement of every item, item rectangles and the content size.

#include "lib/controls/Mtoolpan.h"

#include <algorithm>
#include <cmath>

#include "lib/controls/MPicList.h"
#include "lib/controls/NamedItems_p.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlText.h"

namespace {

// Goes by class name and answers false for null. Assign relies on a true answer here for its
// static_cast.
bool IsToolPanelButton(const TPersistent* p) { return p && IsNameOfObjectParentClass(p, "TMToolPanelButton", true); }

} // namespace

// --- TMToolPanelButton ---------------------------------------------------------------------------

TMToolPanelButton::TMToolPanelButton(TCollection* collection) : TCollectionItem(collection) {}

// The handler runs while the item's own fields are still intact, so it can read the name or title
// of the button that is going. An item without a panel goes silently.
TMToolPanelButton::~TMToolPanelButton()
{
    TMToolPanel* panel = GetToolPanel();
    if (panel && panel->OnButtonDelete) {
        try {
            panel->OnButtonDelete(panel, this);
        } catch (...) {
            // A destructor must not throw; the item goes whatever the handler says.
        }
    }
}

// Null when the item has no collection or sits in a collection of another class. GetToolPanel
// passes that null on, so every caller has to check for it.
TMToolPanelButtons* TMToolPanelButton::GetButtons() const { return dynamic_cast<TMToolPanelButtons*>(Collection()); }

TMToolPanel* TMToolPanelButton::GetToolPanel() const
{
    TMToolPanelButtons* b = GetButtons();
    return b ? b->Panel() : nullptr;
}

AnsiString TMToolPanelButton::ValidateName(const AnsiString& name)
{
    return named_items::ValidateName(Trim(name), 531, 532);
}

bool TMToolPanelButton::IsTheSameName(const AnsiString& a, const AnsiString& b)
{
    return named_items::IsTheSameName(a, b);
}

void TMToolPanelButton::SetName(const AnsiString& value)
{
    // Repaints only when the helper reports a rename; a name does not affect placement, hence
    // Changed(false).
    if (named_items::RenameWithCaption(this, FName, FTitle, value, 533))
        Changed(false);
}

void TMToolPanelButton::SetTitle(const AnsiString& value)
{
    if (value == FTitle)
        return;
    FTitle = value;
    Changed(false);
    // An item still without a name gets one derived from its title. Once FName is set, later title
    // changes leave it alone.
    if (FName.empty())
        named_items::TakeNameFromCaption(this, value);
}

void TMToolPanelButton::SetPictureName(const AnsiString& value)
{
    if (value == FPictureName)
        return;
    FPictureName = Trim(value);
    Changed(false);
}

void TMToolPanelButton::SetEnabled(bool value)
{
    // Sections ignore this setter, so a caller that sets both properties must set Enabled before
    // turning the item into a section.
    if (FIsSection || value == FEnabled)
        return;
    FEnabled = value;
    Changed(false);
}

void TMToolPanelButton::SetIsSection(bool value)
{
    if (value == FIsSection)
        return;
    FIsSection = value;
    // Turning a button into a title or back shifts the placement of the items after it, so the
    // whole collection is reported as changed, not just this item.
    Changed(true);
}

// Does nothing for an ordinary button. The new state is stored and the layout change reported
// before OnSectionExpandOrCollapse fires, so the handler already sees the new state.
void TMToolPanelButton::SetIsCollapsedSection(bool value)
{
    if (!FIsSection || value == GetIsCollapsedSection())
        return;
    TMToolPanel* panel = GetToolPanel();
    if (value && panel) {
        // A section that holds the selected button stays open.
        const int sel = panel->GetSelBtn();
        // The selection index is checked against the collection before use, since it may be
        // negative when nothing is selected. A selected section title does not block collapsing;
        // only an ordinary button inside this section does.
        if (sel >= 0 && sel < Collection()->Count()) {
            auto* selected = static_cast<TMToolPanelButton*>(Collection()->Items(sel));
            if (!selected->FIsSection && selected->FindOwnSection() == Index())
                return;
        }
    }
    FIsCollapsed = value;
    Changed(true);
    if (panel && panel->OnSectionExpandOrCollapse) {
        try {
            panel->OnSectionExpandOrCollapse(panel, this, Index());
        } catch (...) {
            // The section has changed already; a failing listener cannot undo the change it hears of.
        }
    }
}

AnsiString TMToolPanelButton::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMToolPanelButton::GetNamePath() const
{
    // A named item is addressed by its name instead of the base class's path: an item named Open
    // yields the collection's path followed by ".Open".
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

// Copies another button through the setters, so their rules and notifications apply. A source of
// any other class is left to the base class.
void TMToolPanelButton::Assign(const TPersistent* source)
{
    if (!IsToolPanelButton(source)) {
        TCollectionItem::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMToolPanelButton*>(source);
    // Copied first: the source may be an item of the same collection.
    const AnsiString name = src->FName, title = src->FTitle, hint = src->FHint, picture = src->FPictureName;
    const bool enabled = src->GetEnabled(), section = src->FIsSection, collapsed = src->GetIsCollapsedSection();
    TUpdateScope scope(Collection());
    // The order of these calls matters. SetTitle derives a name only while FName is empty, so the
    // name comes first. SetEnabled ignores sections and must precede SetIsSection, while
    // SetIsCollapsedSection ignores ordinary buttons and must follow it.
    named_items::TakeFreeName(this, Collection(), name);
    SetTitle(title);
    FHint = hint;
    SetPictureName(picture);
    SetEnabled(enabled);
    SetIsSection(section);
    SetIsCollapsedSection(collapsed);
}

// Walks back from the item itself to the nearest title, so a section finds its own index. Buttons
// placed before the first title belong to no section and get -1.
int TMToolPanelButton::FindOwnSection() const
{
    TCollection* c = Collection();
    if (!c)
        return FIsSection ? -1 : -1;
    for (int i = Index(); i >= 0; --i)
        if (static_cast<TMToolPanelButton*>(c->Items(i))->FIsSection)
            return i;
    return -1;
}

// Counts from just after the owning title up to the next title or the end, including buttons
// hidden by collapsing. For buttons ahead of the first title FindOwnSection gives -1, so the count
// starts at index 0. A button outside any collection counts as 1.
int TMToolPanelButton::CountButtonsInSection() const
{
    TCollection* c = Collection();
    if (!c)
        return FIsSection ? 0 : 1;
    const int start = FindOwnSection() + 1;
    int n = 0;
    for (int i = start; i < c->Count(); ++i) {
        if (static_cast<TMToolPanelButton*>(c->Items(i))->FIsSection)
            break;
        ++n;
    }
    return n;
}

// Works out the rectangle in total coordinates from the numbers stored by ComputeButtonPlacement,
// so it is only as current as the last layout. Returns false for an empty rectangle, which is how
// hidden buttons drop out of hit testing; without a panel all four coordinates are -1.
bool TMToolPanelButton::GetTotalRect(TRect& r) const
{
    r = TRect(-1, -1, -1, -1);
    TMToolPanel* p = GetToolPanel();
    if (!p)
        return false;
    // Each title above adds one section step and each row above adds one button step. With section
    // height 20, button height 30 and vertical space 4, a button with section number 1 and row 2
    // starts at 1 * 24 + 4 + 2 * 34 = 96.
    r.Top = FSectionNumber * (p->SectionHeight() + p->BtnVertSpace()) + p->BtnVertSpace() +
            FRowNumber * (p->BtnHeight() + p->BtnVertSpace());
    if (FIsSection) {
        r.Left = p->BtnHorzSpace();
        r.Right = r.Left + p->RowWidth();
        r.Bottom = r.Top + p->SectionHeight();
    } else {
        r.Left = FColumn * (p->BtnWidth() + p->BtnHorzSpace()) + p->BtnHorzSpace();
        if (FHidden) {
            r.Right = r.Left;
            r.Bottom = r.Top;
        } else {
            r.Right = r.Left + p->BtnWidth();
            r.Bottom = r.Top + p->BtnHeight();
        }
    }
    return r.Width() > 0 && r.Height() > 0;
}

// Gives the area from the section's title down to its last button, across the full row width; a
// collapsed section is just its title. Buttons before the first title form a group without a
// title. Without a panel the result stays at -1 in all coordinates.
void TMToolPanelButton::GetSectionBoundary(TRect& r) const
{
    r = TRect(-1, -1, -1, -1);
    TMToolPanel* p = GetToolPanel();
    if (!p)
        return;
    TCollection* c = Collection();
    r.Left = p->BtnHorzSpace();
    r.Right = r.Left + p->RowWidth();
    const int section = FindOwnSection();
    TRect item;
    if (section < 0) {
        r.Top = p->BtnVertSpace();
        for (int i = 0; i < c->Count(); ++i) {
            auto* b = static_cast<TMToolPanelButton*>(c->Items(i));
            if (b->FIsSection)
                break;
            b->GetTotalRect(item);
            // Rows never go back up as the index grows, so the last button visited has the lowest
            // edge and no maximum is needed.
            r.Bottom = item.Bottom;
        }
        return;
    }
    auto* title = static_cast<TMToolPanelButton*>(c->Items(section));
    title->GetTotalRect(item);
    r.Top = item.Top;
    r.Bottom = item.Bottom;
    if (title->GetIsCollapsedSection())
        return;
    for (int i = section + 1; i < c->Count(); ++i) {
        auto* b = static_cast<TMToolPanelButton*>(c->Items(i));
        if (b->FIsSection)
            break;
        b->GetTotalRect(item);
        r.Bottom = item.Bottom;
    }
}

// --- TMToolPanelButtons --------------------------------------------------------------------------

TMToolPanelButtons::TMToolPanelButtons(TMToolPanel* panel)
    : TCollection(TCollection::ItemFactory<TMToolPanelButton>(), panel), FPanel(panel)
{
    SetPropName("Buttons");
}

TMToolPanelButton* TMToolPanelButtons::Add() { return named_items::Add<TMToolPanelButton>(*this, 547); }

TMToolPanelButton* TMToolPanelButtons::GetButtons(int index) const
{
    return named_items::At<TMToolPanelButton>(*this, index, 545);
}

// Copies the content into the existing item; the collection does not take over the object passed
// in.
void TMToolPanelButtons::SetButtons(int index, const TMToolPanelButton* button) { GetButtons(index)->Assign(button); }

TMToolPanelButton* TMToolPanelButtons::Find(const AnsiString& name) const
{
    return named_items::Find<TMToolPanelButton>(this, name);
}

TMToolPanelButton* TMToolPanelButtons::ByName(const AnsiString& name) const
{
    return named_items::ByName<TMToolPanelButton>(this, name, 536);
}

// Numbers the items in one pass; GetTotalRect and GetTotalHeight turn these numbers into pixels.
// With three buttons per row, a title followed by four buttons and another title gives: title at
// section 0, row 0; buttons at section 1, row 0, columns 0 to 2, then row 1, column 0; second
// title at section 1, row 2.
void TMToolPanelButtons::ComputeButtonPlacement(int maxInRow)
{
    int sections = 0, rows = 0, column = 0;
    bool collapsed = false;
    for (int i = 0; i < Count(); ++i) {
        auto* b = static_cast<TMToolPanelButton*>(Items(i));
        if (b->FIsSection) {
            // Closes a partly filled row. After an exactly full row the column is already 0 and
            // the row already advanced, so counting again would leave an empty row.
            if (column > 0)
                ++rows;
            b->FSectionNumber = sections;
            b->FRowNumber = rows;
            b->FColumn = 0;
            b->FHidden = false;
            collapsed = b->GetIsCollapsedSection();
            column = 0;
            // Raised after the title took its number, so a title counts only the titles above it,
            // while its buttons count it too.
            ++sections;
        } else {
            b->FSectionNumber = sections;
            b->FRowNumber = rows;
            b->FColumn = column;
            b->FHidden = collapsed;
            // Hidden buttons do not advance the column, so a collapsed section takes no rows and
            // all its buttons share one position.
            if (!collapsed && ++column >= maxInRow) {
                column = 0;
                ++rows;
            }
        }
    }
}

// Expects total coordinates, so a client point must be converted first. Section titles can be hit
// as well; gaps between items and hidden buttons give null.
TMToolPanelButton* TMToolPanelButtons::TestButtonAtPoint(int x, int y) const
{
    TRect r;
    for (int i = 0; i < Count(); ++i) {
        auto* b = static_cast<TMToolPanelButton*>(Items(i));
        if (b->GetTotalRect(r) && r.Contains({x, y}))
            return b;
    }
    return nullptr;
}

// A change of one item only repaints that item; a null item stands for a change of the whole
// collection and redoes the layout.
void TMToolPanelButtons::Update(TCollectionItem* item)
{
    if (!FPanel)
        return;
    if (item)
        FPanel->InvalidateButton(item->Index());
    else
        FPanel->CalcAutoRange();
}

// --- TMToolPanel: construction and properties ----------------------------------------------------

TMToolPanel::TMToolPanel(TComponent* owner) : TMAutoScrollingControl(owner)
{
    SetColor(clWindow);
    SetTabStop(false);
    SetHint("");
    FButtons = std::make_unique<TMToolPanelButtons>(this);
    FBackgroundPicture = std::make_unique<TPicture>();
    FBackgroundPicture->OnChange = [this](TObject* sender) { BackgroundPictureChanged(sender); };
    FSectionFont = std::make_unique<TFont>();
    // The font is copied before its OnChange is connected, so the initial copy does not trigger a
    // layout.
    FSectionFont->Assign(Font());
    FSectionFont->OnChange = [this](TObject* sender) { SectionFontChanged(sender); };
    SetBounds(Left(), Top(), 96, 96);
}

TMToolPanel::~TMToolPanel()
{
    // Must come first: clearing the buttons below can reach CalcAutoRange through the collection's
    // Update, and Alive then stops it before any measuring or placement.
    Destroying();
    if (HandleAllocated())
        KillTimer(Handle(), AutoScrollTimerId);
    DestroyBackgroundBmp();
    FSectionFont->OnChange = nullptr;
    FSectionFont.reset();
    FBackgroundPicture->OnChange = nullptr;
    FBackgroundPicture.reset();
    // Emptied while FButtons still points to the collection, so an OnButtonDelete handler can
    // still reach the remaining buttons through the panel.
    FButtons->Clear();
    FButtons.reset();
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
}

// Guards work that needs a window and the buttons. FButtons is null early in construction and late
// in destruction.
bool TMToolPanel::Alive() const
{
    return WindowCreated() && !ComponentState().Contains(csDestroying) && FButtons != nullptr;
}

// Does not check the index itself; use ValidIndex first for an index that may be stale.
TMToolPanelButton* TMToolPanel::Item(int index) const { return static_cast<TMToolPanelButton*>(FButtons->Items(index)); }

bool TMToolPanel::ValidIndex(int index) const { return FButtons && index >= 0 && index < FButtons->Count(); }

void TMToolPanel::Relayout() { CalcAutoRange(); }

void TMToolPanel::SectionFontChanged(TObject*) { Relayout(); }

void TMToolPanel::Notification(TComponent* component, TOperation operation)
{
    TMAutoScrollingControl::Notification(component, operation);
    // The list is not owned and may be freed before the panel; dropping the pointer here keeps
    // later painting and the destructor from using a dead object.
    if (operation == opRemove && component == FPictureList)
        FPictureList = nullptr;
}

void TMToolPanel::SetButtons(const TMToolPanelButtons* value)
{
    if (value)
        FButtons->Assign(value);
}

void TMToolPanel::SetBackgroundPicture(const TPicture* value) { FBackgroundPicture->Assign(value); }

namespace {
/// Stores `value` and answers whether it changed.
bool Store(int& field, int value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TMToolPanel::SetBtnWidth(int value)
{
    if (Store(FBtnWidth, std::clamp(value, 10, 1000)))
        Relayout();
}

void TMToolPanel::SetBtnHeight(int value)
{
    if (Store(FBtnHeight, std::clamp(value, 10, 1000)))
        Relayout();
}

void TMToolPanel::SetSectionHeight(int value)
{
    if (Store(FSectionHeight, std::clamp(value, 10, 1000)))
        Relayout();
}

void TMToolPanel::SetIconTitleSpacing(int value)
{
    // Icon and text settings apply inside a button whose size is fixed by BtnWidth and BtnHeight,
    // so a repaint is enough and the placement stays.
    if (Store(FIconTitleSpacing, std::clamp(value, 0, 100)) && WindowCreated())
        Invalidate();
}

void TMToolPanel::SetIconWidth(int value)
{
    if (Store(FIconWidth, std::clamp(value, 4, 1000)) && WindowCreated())
        Invalidate();
}

void TMToolPanel::SetIconHeight(int value)
{
    if (Store(FIconHeight, std::clamp(value, 4, 1000)) && WindowCreated())
        Invalidate();
}

void TMToolPanel::SetBtnHorzSpace(int value)
{
    // At least one pixel always separates the buttons; there is no upper limit.
    if (Store(FBtnHorzSpace, value <= 0 ? 1 : value))
        Relayout();
}

void TMToolPanel::SetBtnVertSpace(int value)
{
    if (Store(FBtnVertSpace, value <= 0 ? 1 : value))
        Relayout();
}

void TMToolPanel::SetLinesOfText(int value)
{
    if (Store(FLinesOfText, std::clamp(value, 0, 10)) && WindowCreated())
        Invalidate();
}

void TMToolPanel::SetShowAmps(bool value)
{
    if (value == FShowAmps)
        return;
    FShowAmps = value;
    // The accelerator underline is measured only while ShowAmps is on, so switching it needs the
    // measuring step of the layout, not just a repaint.
    Relayout();
}

void TMToolPanel::SetPictureList(TMPicList* value)
{
    if (value != FPictureList) {
        if (FPictureList)
            FPictureList->RemoveFreeNotification(this);
        FPictureList = value;
        if (value)
            value->FreeNotification(this);
    }
    // Assigning the same list again still repaints the panel.
    if (WindowCreated())
        Invalidate();
}

void TMToolPanel::SetBgStdColor(TColor value)
{
    if (value == FBgStdColor)
        return;
    FBgStdColor = value;
    Invalidate();
}

void TMToolPanel::SetBgSelColor(TColor value)
{
    if (value == FBgSelColor)
        return;
    FBgSelColor = value;
    Invalidate();
}

TMToolPanelButton* TMToolPanel::ButtonByName(const AnsiString& name) const { return FButtons->ByName(name); }
TMToolPanelButton* TMToolPanel::FindButton(const AnsiString& name) const { return FButtons->Find(name); }

// --- layout --------------------------------------------------------------------------------------

int TMToolPanel::MaxButtonsInRow() const
{
    // A row of n buttons has only n - 1 gaps, so one extra gap is added to the room to allow plain
    // division. With row width 200, button width 60 and space 5, 205 / 65 gives 3. The result is
    // at least 1, which keeps placement working in a very narrow panel.
    const int room = std::max(FRowWidth + FBtnHorzSpace, 0);
    const int per = std::max(FBtnWidth + FBtnHorzSpace, 1);
    return std::max(room / per, 1);
}

int TMToolPanel::GetTotalWidth()
{
    if (!FButtons || FButtons->Count() == 0)
        return 0;
    return MaxButtonsInRow() * (FBtnWidth + FBtnHorzSpace) + FBtnHorzSpace;
}

int TMToolPanel::GetTotalHeight()
{
    if (!FButtons || FButtons->Count() == 0)
        return 0;
    // The last item alone determines the height, because its numbers already include everything
    // above it. With section height 20, button height 30, space 4 and three per row, one title and
    // four buttons give 4 + 24 + 34 = 62, plus 34 for the last row: 96. A hidden last button adds
    // nothing.
    const TMToolPanelButton* last = Item(FButtons->Count() - 1);
    int h = FBtnVertSpace + last->SectionNumber() * (FSectionHeight + FBtnVertSpace) +
            last->RowNumber() * (FBtnHeight + FBtnVertSpace);
    if (last->IsSection())
        h += FSectionHeight + FBtnVertSpace;
    else if (!last->Hidden())
        h += FBtnHeight + FBtnVertSpace;
    return h;
}

// Redoes the whole layout. The steps depend on each other: measuring sets the row width, placement
// needs it for the buttons per row, and the base class then asks for the total size, which reads
// the placement.
void TMToolPanel::CalcAutoRange()
{
    // Press, drag and hover states refer to the old layout and are dropped first. This happens
    // even without a window or during destruction, so these calls must cope with both.
    EndSelBtnClicked();
    EndDragMode(-1, -1);
    FHotBtn = -1;
    if (!Alive())
        return;
    AdjustMouseCapture();
    ComputeTextAccelParams();
    FButtons->ComputeButtonPlacement(MaxButtonsInRow());
    TMAutoScrollingControl::CalcAutoRange();
    Invalidate();
}

void TMToolPanel::ComputeTextAccelParams()
{
    // These fallbacks remain when there is no window to measure with, so later divisions and
    // layout sums still get usable values. An accelerator top of -1 means that no underline was
    // measured.
    FRowWidth = FBtnWidth;
    FSectionTextHeight = FTextHeight = FLineHeight = 1;
    FAccelTop = FAccelBottom = -1;
    if (!WindowCreated() || ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading))
        return;
    // Never narrower than one button, so a panel smaller than that gets a total width it can
    // scroll over.
    FRowWidth = std::max(ClientWidth() - 2 * FBtnHorzSpace, FBtnWidth);
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(FSectionFont.get());
    FSectionTextHeight = std::max(canvas->TextHeight("Wg_"), 1);
    canvas->Font()->Assign(Font());
    FTextHeight = std::max(canvas->TextHeight("Wg_"), 1);
    FLineHeight = std::max(int(std::lround(FTextHeight * 1.0)), 0);
    if (!FShowAmps)
        return;
    const int w = std::max(canvas->TextWidth("_"), 2);
    const int h = 2 * FTextHeight;
    // Finds where the font draws its underscore by painting a black one on white and scanning the
    // middle column downwards. If rows 14 and 15 are dark, the top becomes 14 and the bottom 16,
    // the first white row after it. The bitmap is two text heights tall to leave room below the
    // line.
    TBitmap probe(w, h, pf24bit);
    TCanvas* pc = probe.Canvas();
    pc->Brush()->SetColor(clWhite);
    pc->Brush()->SetStyle(bsSolid);
    pc->FillRect(TRect(0, 0, w, h));
    pc->Font()->Assign(Font());
    pc->Font()->SetColor(clBlack);
    pc->Brush()->SetStyle(bsClear);
    pc->TextOut(0, 0, "_");
    const int x = w / 2;
    for (int y = 0; y < h; ++y) {
        const bool white = (ColorToRGB(pc->Pixel(x, y)) & 0xFFFFFF) == 0xFFFFFF;
        if (FAccelTop < 0) {
            if (!white)
                FAccelTop = y;
        } else if (white) {
            FAccelBottom = y;
            break;
        }
    }
    // If the dark part runs to the end of the bitmap, no white row sets the bottom; the underline
    // then counts as one pixel high.
    if (FAccelTop >= 0)
        FAccelBottom = std::max(FAccelBottom, FAccelTop + 1);
}
