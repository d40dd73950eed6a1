/*
 * Keeps two kinds of section master in step with a chained master of their own kind, and paints a
 * header's sections over a platform header control. The link to the followed master sits in the
 * master's own slave: scrolling and resizing go up through it, and news comes back through
 * LocalSlaveNotify. RedrawSection mirrors the active sections into the platform control, SetBounds
 * places that control, and its events are mapped back to sections before the section list or a
 * user handler sees them. Painting runs from the control's draw event through a fitted layout to a
 * background that a wallpaper may supply.
 */
#include "lib/grid/Umheader.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

// --- TMCustomHeader ------------------------------------------------------------------------------

TMCustomHeader::TMCustomHeader(TComponent* owner) : TMMaster(owner) {}

// While this body runs, virtual calls still reach the overrides of this class; once the TMMaster
// destructor has started they no longer do. For a TMHeader the call happens twice, first from its
// own destructor.
TMCustomHeader::~TMCustomHeader() { BeforeDestruction(); }

// The link is stored in this header's own slave, and GetHeader reads it back from there. Without
// an own slave the call links nothing.
void TMCustomHeader::SetHeader(TMCustomHeader* header)
{
    // Following itself would send every scroll and update round in a circle.
    if (header == this)
        return;
    // A header that follows another one has no slaves of its own.
    if (header)
        FreeAllSlaves();
    if (OwnSlave())
        OwnSlave()->SetHeader(header);
}

void TMCustomHeader::SetAutoHeight(bool value)
{
    if (value == FAutoHeight)
        return;
    FAutoHeight = value;
    // The height is not worked out here: TMHeader::SetBounds does that from FAutoHeight, so the
    // flag must be stored before the change is announced.
    SectionChanged(-1);
}

// With a followed header, the index is first cut to that header's range and the followed header
// scrolls before this one, so both end on the same section: index 9 with a master maximum of 6
// scrolls both to 6. Without one, the index goes to the base class as given.
void TMCustomHeader::SetFirstVisibleSection(int index)
{
    if (TMCustomHeader* m = GetHeader()) {
        index = std::min(std::max(index, 0), m->GetMaxFirstVisibleSection());
        m->SetFirstVisibleSection(index);
    }
    TMMaster::SetFirstVisibleSection(index);
}

// Receives the news of the followed header through this header's own slave. Without a followed
// header nothing is done, so a late notification after unlinking is harmless to the sections.
void TMCustomHeader::LocalSlaveNotify(TMSlave*, TMSlaveNotification notification, int index)
{
    TMCustomHeader* m = GetHeader();
    if (!m)
        return;
    switch (notification) {
    case msnHeaderScrolled: SetFirstVisibleSection(m->GetFirstVisibleSection()); break;
    // The current bounds are passed in again on purpose: an override of SetBounds can then replace
    // them with a place lined up with the new master.
    case msnHeaderAttached: SetBounds(Left(), Top(), Width(), Height()); break;
    case msnHeaderUpdated:
        // A negative index means that the whole master changed and forces the adjustment. For a
        // single section it happens only on a difference, so an update that this header caused
        // itself, through DoSectionResize, ends here once both agree.
        if (index < 0 || ChainedMasterDiffers(m))
            AdjustToChainedMaster(m);
        break;
    default: break;
    }
}

void TMCustomHeader::UpdateSlave(TMSlave* slave, int index) const
{
    // A slave may by now be linked to another header, and its callback may be unset; in both cases
    // it is passed over.
    if (slave->Header() == this && slave->OnNotify)
        slave->OnNotify(slave, msnHeaderUpdated, index);
}

void TMCustomHeader::ScrollSlave(TMSlave* slave) const
{
    if (slave->Header() == this && slave->OnNotify)
        slave->OnNotify(slave, msnHeaderScrolled, -1);
}

// Cuts the link and leaves the slave object alive; deleting it is not done here.
void TMCustomHeader::FreeSlave(TMSlave* slave) { slave->SetHeader(nullptr); }

// A header bounds its sections by width, so the height that GetSize also delivers is dropped. A
// slave linked elsewhere reports 0.
void TMCustomHeader::GetSlaveSize(TMSlave* slave, int& size) const
{
    size = 0;
    if (slave->Header() == this) {
        int h = 0;
        slave->GetSize(size, h);
    }
}

void TMCustomHeader::DoSectionResize(int index, int size)
{
    // The base class comes first: the adjustment below is given just the index, so the new size
    // has to be in this header's section by then.
    TMMaster::DoSectionResize(index, size);
    if (TMCustomHeader* m = GetHeader())
        AdjustChainedMasterSection(m, index);
}

// --- TMCustomLeader ------------------------------------------------------------------------------

TMCustomLeader::TMCustomLeader(TComponent* owner) : TMMaster(owner) {}

TMCustomLeader::~TMCustomLeader() { BeforeDestruction(); }

// The vertical counterpart of TMCustomHeader::SetHeader, with the same order: the slaves are
// unlinked before the new link is made, and a null leader just cuts the link.
void TMCustomLeader::SetLeader(TMCustomLeader* leader)
{
    if (leader == this)
        return;
    if (leader)
        FreeAllSlaves();
    if (OwnSlave())
        OwnSlave()->SetLeader(leader);
}

void TMCustomLeader::SetFirstVisibleSection(int index)
{
    if (TMCustomLeader* m = GetLeader()) {
        // The clamping uses the followed leader's range, not this one's, because the leader
        // scrolls first and this one has to land on the same section.
        index = std::min(std::max(index, 0), m->GetMaxFirstVisibleSection());
        m->SetFirstVisibleSection(index);
    }
    TMMaster::SetFirstVisibleSection(index);
}

// Works as in TMCustomHeader but reacts to the leader notifications; header notifications fall
// through to the default and are ignored.
void TMCustomLeader::LocalSlaveNotify(TMSlave*, TMSlaveNotification notification, int index)
{
    TMCustomLeader* m = GetLeader();
    if (!m)
        return;
    switch (notification) {
    case msnLeaderScrolled: SetFirstVisibleSection(m->GetFirstVisibleSection()); break;
    case msnLeaderAttached: SetBounds(Left(), Top(), Width(), Height()); break;
    case msnLeaderUpdated:
        if (index < 0 || ChainedMasterDiffers(m))
            AdjustToChainedMaster(m);
        break;
    default: break;
    }
}

void TMCustomLeader::UpdateSlave(TMSlave* slave, int index) const
{
    if (slave->Leader() == this && slave->OnNotify)
        slave->OnNotify(slave, msnLeaderUpdated, index);
}

void TMCustomLeader::ScrollSlave(TMSlave* slave) const
{
    if (slave->Leader() == this && slave->OnNotify)
        slave->OnNotify(slave, msnLeaderScrolled, -1);
}

void TMCustomLeader::FreeSlave(TMSlave* slave) { slave->SetLeader(nullptr); }

// Here the height is the size that counts, so the width goes into the throwaway variable.
void TMCustomLeader::GetSlaveSize(TMSlave* slave, int& size) const
{
    size = 0;
    if (slave->Leader() == this) {
        int w = 0;
        slave->GetSize(w, size);
    }
}

void TMCustomLeader::DoSectionResize(int index, int size)
{
    // The new size must be stored in this leader before the followed one is adjusted from it.
    TMMaster::DoSectionResize(index, size);
    if (TMCustomLeader* m = GetLeader())
        AdjustChainedMasterSection(m, index);
}

// --- TMHeader ------------------------------------------------------------------------------------

TMHeader::TMHeader(TComponent* owner) : TMCustomHeader(owner)
{
    CommonConstruction();
    // A border at 75 percent of the button face colour; the other constructor does not make this
    // assignment.
    FSectionBorderColor = MakeSectionBorderColor(clBtnFace, -25);
    AfterConstruction();
    // Bounds set while FHeaderControl was still null never reached the platform control, so they
    // are applied once more now that it exists.
    SetBounds(Left(), Top(), Width(), Height());
}

TMHeader::TMHeader(TWinControl* parent) : TMCustomHeader(nullptr)
{
    CommonConstruction();
    SetParent(parent);
    AfterConstruction();
    SetBounds(Left(), Top(), Width(), Height());
}

void TMHeader::CommonConstruction()
{
    // Component ownership ties the control to this header, but the destructor deletes it itself,
    // after taking its handlers away.
    FHeaderControl = new THeaderControl(this);
    FHeaderControl->SetParent(this);
    FHeaderControl->OnSectionResize = [this](THeaderControl* hc, THeaderSection* s) { HCtrlSectionResize(hc, s); };
    FHeaderControl->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { HCtrlMouseMove(s, sh, x, y); };
    FHeaderControl->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        HCtrlMouseDown(s, b, sh, x, y);
    };
    FHeaderControl->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        HCtrlMouseUp(s, b, sh, x, y);
    };
    FHeaderControl->OnSectionDrag = [this](TObject* s, THeaderSection* f, THeaderSection* t, bool& allow) {
        HCtrlSectionDrag(s, f, t, allow);
    };
    FHeaderControl->OnSectionEndDrag = [this](TObject* s) { HCtrlSectionEndDrag(s); };
    FHeaderControl->OnSectionTrack = [this](THeaderControl* hc, THeaderSection* s, int w, TSectionTrackState st) {
        HCtrlSectionTrack(hc, s, w, st);
    };
    FHeaderControl->OnDrawSection = [this](THeaderControl* hc, THeaderSection* s, const TRect& r, bool p) {
        HCtrlDrawSection(hc, s, r, p);
    };
    FHeaderControl->SetParentFont(true);
    // The font's previous handler is kept because HCtrlFontChange has to pass the change on to it.
    // The destructor puts it back.
    FSavedFontChange = FHeaderControl->Font()->OnChange;
    FHeaderControl->Font()->OnChange = [this](TObject* s) { HCtrlFontChange(s); };
    // The control must not align itself: SetBounds places it by hand, shifted by the scroll
    // position.
    FHeaderControl->SetAlign(alNone);
    SetAlign(alTop);
    SetParentColor(false);
    SetColor(clBtnFace);
}

// The order matters: the wallpaper is released while the control still exists, then the handlers
// that capture this header are removed, and last the control is deleted.
TMHeader::~TMHeader()
{
    BeforeDestruction();
    try {
        SetWallpaper(nullptr);
    } catch (...) {
        // A destructor must not throw; the wallpaper forgets a header that is gone anyway.
    }
    if (FHeaderControl) {
        // The font outlives this line, and its handler would otherwise still call into a header
        // that is being destroyed.
        FHeaderControl->Font()->OnChange = FSavedFontChange;
        FHeaderControl->OnSectionResize = nullptr;
        FHeaderControl->OnMouseMove = nullptr;
        FHeaderControl->OnMouseDown = nullptr;
        FHeaderControl->OnMouseUp = nullptr;
        FHeaderControl->OnSectionDrag = nullptr;
        FHeaderControl->OnSectionEndDrag = nullptr;
        FHeaderControl->OnSectionTrack = nullptr;
        FHeaderControl->OnDrawSection = nullptr;
        THeaderControl* hc = FHeaderControl;
        // The member is cleared before the delete, so anything the deletion sets off that reaches
        // SetBounds or RedrawSection finds null and returns.
        FHeaderControl = nullptr;
        delete hc;
    }
}

TColor TMHeader::MakeSectionBorderColor(TColor color, int percent)
{
    // System colours such as clBtnFace are codes, not channel values, so they are resolved first.
    // With percent -25 a channel of 240 becomes 240 * 75 / 100 = 180; with +25 a channel of 220
    // would give 275 and is cut to 255.
    const uint32_t rgb = ColorToRGB(color);
    auto scale = [percent](int c) { return std::clamp(c * (100 + percent) / 100, 0, 255); };
    return RGB(scale(GetRValue(rgb)), scale(GetGValue(rgb)), scale(GetBValue(rgb)));
}

void TMHeader::SetBounds(int left, int top, int width, int height)
{
    // Kept from before the base call, which changes them, to tell below whether the sections have
    // to be announced again.
    const int oldLeft = Left(), oldWidth = Width();
    if (AutoHeight() && !ComponentState().Contains(csLoading)) {
        TCanvas measure;
        measure.Font()->Assign(Font());
        // The caller's height is overruled here; a text height of 13 gives 17.
        height = measure.TextHeight("Wg") + 4;
    }
    TMCustomHeader* m = GetHeader();
    // Lining up needs a common parent, since both Left values are then in the same coordinates. An
    // aligned header is placed by its parent instead.
    if (Align() == alNone && m && Parent() && m->Parent() == Parent()) {
        left = m->GetBeginPos() + m->Left();
        width = m->GetFullSize();
    }
    // Must be worked out before the base call, while Left and Top still hold the old place. A
    // wallpaper positioned by the form shows another part of itself after a move, even when the
    // size is unchanged.
    const bool repaint = (left != Left() || top != Top()) && FWallpaper && FWallpaper->FormPosition();
    TMCustomHeader::SetBounds(left, top, width, height);
    if (!FHeaderControl || MasterDestroying())
        return;
    // Once scrolled, the first section starts left of the header. With p = -40 and a width of 200
    // the control is put at -40 and made 240 wide, so its right edge still meets the header's.
    const int p = GetSectionPositions(0);
    FHeaderControl->SetBounds(p, 0, Width() - p, Height());
    // RedrawSection(-1) calls back here with the current bounds. Comparing with the old values
    // keeps such a call, which moves nothing, from announcing the change again.
    if (Left() != oldLeft || Width() != oldWidth || repaint)
        SectionChanged(-1);
    if (repaint)
        FHeaderControl->Invalidate();
}

void TMHeader::HCtrlFontChange(TObject* sender)
{
    // The previous handler runs first, so the control has dealt with its font before the automatic
    // height is measured again.
    if (FSavedFontChange)
        FSavedFontChange(sender);
    SetBounds(Left(), Top(), Width(), Height());
}

namespace {

/// Header-control section h takes over section s (number k): owner drawn, k as its text, the
/// bounds and the width; the maximum grows first so that the new bounds always fit.
void SyncHeaderSection(THeaderSection* h, const TMSection* s, int k)
{
    const int real = s->GetRealSize();
    const AnsiString text = IntToStr(k);
    if (h->Style() != hsOwnerDraw)
        h->SetStyle(hsOwnerDraw);
    // The text is never shown by the control, since the section is owner drawn; it lets
    // HCtrlSectionEndDrag recognise the section after a drag.
    if (h->Text() != text)
        h->SetText(text);
    if (h->AutoSize())
        h->SetAutoSize(false);
    if (h->MaxWidth() < s->MaxSize())
        h->SetMaxWidth(s->MaxSize());
    // The real size can lie below the section's minimum; with a real size of 30 and a minimum of
    // 50 the control gets 30, or it would refuse the width set last.
    const int minWidth = std::min(real, s->MinSize());
    if (h->MinWidth() != minWidth)
        h->SetMinWidth(minWidth);
    // A maximum that has to go down is lowered only now, after the minimum has been settled.
    if (h->MaxWidth() != s->MaxSize())
        h->SetMaxWidth(s->MaxSize());
    if (h->Width() != real)
        h->SetWidth(real);
}

} // namespace

// A negative index rebuilds everything: control options, section count, texts, bounds and widths.
// For a single index the count is still corrected, but of that section just the click permission
// is copied before the repaint.
void TMHeader::RedrawSection(int index)
{
    if (!FHeaderControl)
        return;
    if (index < 0) {
        const THeaderStyle style = Flat() ? hsFlat : hsButtons;
        if (FHeaderControl->Style() != style)
            FHeaderControl->SetStyle(style);
        if (FHeaderControl->DragReorder() != DragReorder())
            FHeaderControl->SetDragReorder(DragReorder());
        if (FHeaderControl->FullDrag() != FullDrag())
            FHeaderControl->SetFullDrag(FullDrag());
    }
    THeaderSections* hs = FHeaderControl->Sections();
    const int want = GetActiveSectionCount();
    {
        // The scope gathers the changes to the control's sections and closes before SetBounds and
        // the repaint below.
        TUpdateScope update(hs);
        if (want == 0 && hs->Count() > 0)
            hs->Clear();
        while (hs->Count() > want)
            hs->Delete(hs->Count() - 1);
        while (hs->Count() < want) {
            THeaderSection* s = hs->Add();
            s->SetStyle(hsOwnerDraw);
            s->SetText(IntToStr(s->Index()));
        }
        // k counts all sections, c the active ones. With sections 0 and 2 active and 1 inactive,
        // control section 1 shows section 2 and gets the text "2".
        int c = 0;
        for (int k = 0; k < Sections()->Count(); ++k) {
            TMSection* s = Sections()->GetSections(k);
            if (!s->Active())
                continue;
            if (index < 0 || k == index) {
                THeaderSection* h = hs->Items(c);
                if (h->AllowClick() != s->AllowClick())
                    h->SetAllowClick(s->AllowClick());
                if (index < 0)
                    SyncHeaderSection(h, s, k);
            }
            // Counts active sections that were not updated too, or the control section for a later
            // index would be wrong.
            ++c;
        }
    }
    if (index < 0)
        SetBounds(Left(), Top(), Width(), Height());
    FHeaderControl->Invalidate();
}

TMSection* TMHeader::SectionOfHeaderSection(int hcIndex) const
{
    // Turns a position among the active sections into an index in the full list. The range test
    // covers a control that lags behind the list; callers treat null as nothing to do.
    const int i = GetActiveSectionIndexes(hcIndex);
    return i >= 0 && i < Sections()->Count() ? Sections()->GetSections(i) : nullptr;
}

void TMHeader::SyncCursor()
{
    // The control lies over the header, so its cursor is the one the user sees.
    if (FHeaderControl->Cursor() != Cursor())
        FHeaderControl->SetCursor(Cursor());
}

void TMHeader::HCtrlSectionResize(THeaderControl*, THeaderSection* section)
{
    // The control has already applied the drag; its width is taken over into the section, and
    // DoSectionResize hands it on to a followed header.
    const int i = GetActiveSectionIndexes(section->Index());
    if (i >= 0)
        DoSectionResize(i, section->Width());
}

void TMHeader::HCtrlMouseMove(TObject*, TShiftState, int, int) { SyncCursor(); }

void TMHeader::HCtrlMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    SyncCursor();
    if (button != mbMiddle && FocusControl() && FocusControl()->CanFocus())
        FocusControl()->SetFocus();
    // Stored in the control's own coordinates, for HCtrlMouseUp to tell a click from a drag.
    FPressPoint = {x, y};
}

void TMHeader::HCtrlMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y)
{
    SyncCursor();
    // A release counts as a click within 3 pixels of the press both ways and at least 2 pixels
    // from the top and bottom edges: pressed at x 100, a release at 103 counts and one at 104 does
    // not.
    if (!OnSectionClick || y < 2 || y > FHeaderControl->Height() - 2 || std::abs(y - FPressPoint.Y) > 3 ||
        std::abs(x - FPressPoint.X) > 3)
        return;
    // Adding the control's Left turns its coordinates into the header's. Both ends are looked up
    // because even 3 pixels can cross a section border.
    TMSection* pressed = PositionToSection(FHeaderControl->Left() + FPressPoint.X);
    TMSection* released = PositionToSection(FHeaderControl->Left() + x);
    if (pressed && pressed == released)
        OnSectionClick(this, pressed, button, shift);
}

// Without a handler, or when either end has no section, allowDrag keeps the value the control gave
// it.
void TMHeader::HCtrlSectionDrag(TObject*, THeaderSection* from, THeaderSection* to, bool& allowDrag)
{
    if (!OnSectionDrag)
        return;
    TMSection* f = SectionOfHeaderSection(from->Index());
    TMSection* t = SectionOfHeaderSection(to->Index());
    if (f && t)
        OnSectionDrag(this, f, t, allowDrag);
}

void TMHeader::HCtrlSectionEndDrag(TObject*)
{
    // Every header-control section carries the index of the section it shows. Put the section
    // each one names into the list slot of the active section at its position; inactive sections
    // keep their slots. Anything inconsistent (a stale or repeated index) leaves the order alone.
    TMSections* list = Sections();
    THeaderSections* hs = FHeaderControl->Sections();
    // The list positions held by active sections, in order; the control section at position c
    // belongs into slots[c].
    std::vector<int> slots;
    for (int k = 0; k < list->Count(); ++k)
        if (list->GetSections(k)->Active())
            slots.push_back(k);
    // Starts as the present order, so the inactive sections are already in their places.
    std::vector<TMSection*> order;
    for (int k = 0; k < list->Count(); ++k)
        order.push_back(list->GetSections(k));
    bool valid = int(slots.size()) == hs->Count();
    std::vector<bool> used(size_t(list->Count()), false);
    for (int c = 0; valid && c < hs->Count(); ++c) {
        const int j = StrToIntDef(hs->Items(c)->Text(), -1);
        if (j < 0 || j >= list->Count() || used[size_t(j)] || !list->GetSections(j)->Active()) {
            valid = false;
            break;
        }
        used[size_t(j)] = true;
        // With A, B, C, D and B inactive the slots are 0, 2, 3. Control texts 3, 0, 2 after a drag
        // put D in slot 0, A in 2 and C in 3, giving D, B, A, C.
        order[size_t(slots[size_t(c)])] = list->GetSections(j);
    }
    {
        TUpdateScope update(list);
        // Going upwards, the positions below k are already final, so a section that moves to k
        // comes from further back and leaves them alone. The pointers in order stay right while
        // the indexes shift.
        if (valid)
            for (int k = 0; k < int(order.size()); ++k)
                if (order[size_t(k)]->Index() != k)
                    order[size_t(k)]->SetIndex(k);
    }
    // Called after the update scope has closed, so the handler finds the new order; it is called
    // for a rejected order as well.
    if (OnSectionEndDrag)
        OnSectionEndDrag(this);
}

void TMHeader::HCtrlSectionTrack(THeaderControl*, THeaderSection* section, int width, TSectionTrackState state)
{
    if (!OnSectionTrack)
        return;
    if (TMSection* s = SectionOfHeaderSection(section->Index()))
        OnSectionTrack(this, s, width, state);
}

void TMHeader::HCtrlDrawSection(THeaderControl* hc, THeaderSection* section, const TRect& rect, bool pressed)
{
    TMSection* s = SectionOfHeaderSection(section->Index());
    if (!s)
        return;
    TCanvas* canvas = hc->Canvas();
    // Set for each section, so that a font changed by an OnDrawSection handler does not carry over
    // to the next one.
    canvas->Font()->Assign(Font());
    if (!s->OwnerDraw())
        DefaultDrawSection(canvas, s, rect, pressed);
    // Runs after the built-in painting too, so a handler can draw on top of it; for an owner-drawn
    // section it does the whole drawing.
    if (OnDrawSection)
        OnDrawSection(this, s, canvas, rect, pressed);
}

// The brush is set up in both cases and left solid in this colour; the wallpaper gets the colour
// read back from it.
void TMHeader::DoPaintBackground(TCanvas* canvas, const TRect& rect, TPoint point, TColor color)
{
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    if (!FWallpaper)
        canvas->FillRect(rect);
    else
        FWallpaper->PaintControlBackground(this, canvas, rect, point, canvas->Brush()->Color());
}

namespace {

/// The widths of a section's first image (with its gap), title and second image within `room`
/// pixels, and where the three start: the title gives way first, then both images shrink together.
struct TSectionFit {
    // x is counted from the section's left edge; g1 and g2 include the 3-pixel gap of their image
    // and are 0 without one.
    int x, g1, t, g2;
};

TSectionFit FitSectionParts(int size, int tw, int w1, int w2, TMAlignment alignment)
{
    // A size of 60 leaves 56. A title of 40 and a first image of 16 (19 with its gap) need 59, so
    // the title shrinks to 37. A size of 20 with two such images and any title leaves 16: the
    // title goes to 0 and both images to 8.
    const int room = std::max(size - 4, 0);
    int g1 = w1 > 0 ? w1 + 3 : 0;
    int g2 = w2 > 0 ? w2 + 3 : 0;
    int t = tw;
    while (room < g1 + t + g2) {
        if (t >= 1) {
            --t;
        } else if (g1 == 0 && g2 == 0) {
            break;
        } else {
            if (g1 > 0)
                --g1;
            if (g2 > 0)
                --g2;
        }
    }
    int x = 3;
    switch (alignment) {
    case maLeftTop: x = 3; break;
    // For the size of 60 above, with 56 pixels used, the right alignment starts at 1 and the
    // centred one at 2.
    case maRightBottom: x = size - (g1 + t + g2) - 3; break;
    case maCenter: x = (size - (g1 + t + g2)) / 2; break;
    }
    return {x, g1, t, g2};
}

} // namespace

// Measures with the font already on the canvas, so the caller has to set it first. The frame is
// painted before the parts, since its background would cover them.
void TMHeader::DefaultDrawSection(TCanvas* canvas, TMSection* section, const TRect& rect, bool pressed)
{
    TImageList* images = Images();
    const int th = canvas->TextHeight("Wg");
    const int ih = images ? images->Height() : 0;
    const int w1 = images && section->FirstImageIndex() >= 0 ? images->Width() : 0;
    const int w2 = images && section->SecondImageIndex() >= 0 ? images->Width() : 0;
    const int size = section->GetRealSize(), tw = canvas->TextWidth(section->Title());
    const TSectionFit fit = FitSectionParts(size, tw, w1, w2, section->TitleAlignment());
    const int textTop = (rect.Height() - th) / 2;
    const int imageTop = (rect.Height() - ih) / 2;

    TRect R = rect;
    // One pixel right and down for frame, images and title alike gives the pushed look.
    if (pressed)
        OffsetRect(R, 1, 1);
    PaintSectionFrame(canvas, section, R);

    const int x1 = R.Left + fit.x;
    // The image gives up its gap before its own pixels: g1 of 19 shows all 16 pixels of an image,
    // g1 of 8 shows 8.
    DrawSectionImage(canvas, TRect(x1, R.Top + imageTop, x1 + std::min(w1, fit.g1), R.Top + imageTop + ih), R,
                     section->FirstImageIndex());

    const TRect title(x1 + fit.g1, R.Top + textTop, x1 + fit.g1 + fit.t, R.Top + textTop + th);
    TRect cut;
    if (IntersectRect(cut, title, R)) {
        canvas->Brush()->SetStyle(bsClear);
        // The text starts at title.Left, not at the cut edge, so a title reaching past the section
        // is clipped instead of shifted. The clear brush keeps the background painted before,
        // wallpaper included.
        canvas->TextRect(cut, title.Left, title.Top, section->Title());
        canvas->Brush()->SetStyle(bsSolid);
    }

    // The second image is set against the right end of its space, which leaves its gap on the side
    // of the title.
    const int end2 = x1 + fit.g1 + fit.t + fit.g2;
    const int width2 = std::min(w2, fit.g2);
    DrawSectionImage(canvas, TRect(end2 - width2, R.Top + imageTop, end2, R.Top + imageTop + ih), R,
                     section->SecondImageIndex());
}

TPoint TMHeader::HeaderControlOrigin() const
{
    return FHeaderControl ? TPoint{FHeaderControl->Left(), FHeaderControl->Top()} : TPoint{0, 0};
}

void TMHeader::PaintSectionFrame(TCanvas* canvas, const TMSection* section, const TRect& R)
{
    const TPoint hc = HeaderControlOrigin();
    const bool aero = FControlDrawStyle == kvrcdsAero;
    TRect back = R;
    // Outside the Aero style a one-pixel rim is left as the control drew it; in the Aero style the
    // whole section is covered.
    if (!aero)
        InflateRect(back, -1, -1);
    DoPaintBackground(canvas, back, {hc.X + back.Left, hc.Y + back.Top}, Color());

    // With LastSectionAdjust on, the last visible section goes without its right border line.
    if (!(LastSectionAdjust() && IsIndexOfLastVisibleSection(section->Index()))) {
        const TRect line(R.Right - 1, R.Top, R.Right, R.Bottom);
        DoPaintBackground(canvas, line, {hc.X + line.Left, hc.Y + line.Top}, FSectionBorderColor);
    }
    if (aero) {
        const TRect line(R.Left, R.Bottom - 1, R.Right, R.Bottom);
        DoPaintBackground(canvas, line, {hc.X + line.Left, hc.Y + line.Top}, FSectionBorderColor);
    }
}

void TMHeader::DrawSectionImage(TCanvas* canvas, const TRect& full, const TRect& R, int imageIndex)
{
    TImageList* images = Images();
    TRect cut;
    if (!IntersectRect(cut, full, R) || !images || imageIndex < 0)
        return;
    const TPoint hc = HeaderControlOrigin();
    // Background and image are put together off screen. The background is asked for at the
    // bitmap's true place, so a wallpaper continues through it without a break.
    TBitmap bmp(cut.Width(), cut.Height());
    DoPaintBackground(bmp.Canvas(), TRect(0, 0, cut.Width(), cut.Height()), {hc.X + cut.Left, hc.Y + cut.Top},
                      Color());
    // A bitmap narrower than the image gives a negative offset: 8 pixels for an image of 16 start
    // at -4 and show its middle.
    images->Draw(bmp.Canvas(), (bmp.Width() - images->Width()) / 2, (bmp.Height() - images->Height()) / 2,
                 imageIndex, true);
    canvas->Draw(cut.Left, cut.Top, &bmp);
}

void TMHeader::ChangeScale(int m, int d)
{
    TMCustomHeader::ChangeScale(m, d);
    // Two negative factors make a positive ratio, so both signs are turned; a single negative one
    // is stopped by the test below.
    if (m < 0 && d < 0) {
        m = -m;
        d = -d;
    }
    // A zero or negative factor would shrink every section to nothing: it scales nothing.
    if (m <= 0 || d <= 0 || m == d)
        return;
    // The 64-bit product cannot overflow for int factors, and the division drops the fraction: 25
    // by 3 / 2 gives 37.
    auto scale = [m, d](int v) { return int(int64_t(m) * v / d); };
    TMSections* list = Sections();
    TUpdateScope update(list);
    for (int i = 0; i < list->Count(); ++i) {
        TMSection* s = list->GetSections(i);
        // A minimum of 0 and a maximum at MSectionMaxSize are kept rather than scaled.
        int newMin = s->MinSize() > 0 ? std::clamp(scale(s->MinSize()), 0, MSectionMaxSize) : 0;
        const int newMax =
            s->MaxSize() < MSectionMaxSize ? std::clamp(scale(s->MaxSize()), 0, MSectionMaxSize) : MSectionMaxSize;
        if (newMin > newMax)
            newMin = newMax;
        const int newSize = std::min(std::max(scale(s->Size()), newMin), newMax);
        // The maximum is opened first because a scaled minimum may exceed the old one: limits of
        // 30 and 50 doubled set a minimum of 60. The size comes last, when both new limits hold.
        s->SetMaxSize(MSectionMaxSize);
        s->SetMinSize(newMin);
        s->SetMaxSize(newMax);
        s->SetSize(newSize);
    }
}

void TMHeader::SetWallpaper(TMWallpaper* value)
{
    if (value == FWallpaper)
        return;
    // The old wallpaper is left before the new one is stored, so the header is not registered with
    // two at once.
    if (FWallpaper)
        FWallpaper->UnregisterControl(this);
    FWallpaper = value;
    if (value)
        value->RegisterControl(this, [this](TMWallpaper* w) { WallpaperDetach(w); });
    if (FHeaderControl)
        FHeaderControl->Invalidate();
}

// The callback given at registration. The current wallpaper is dropped with a repaint; one that is
// no longer current is just unregistered.
void TMHeader::WallpaperDetach(TMWallpaper* sender)
{
    if (sender == FWallpaper)
        SetWallpaper(nullptr);
    else if (sender)
        sender->UnregisterControl(this);
}

void TMHeader::SetControlDrawStyle(TKVRControlDrawStyle value)
{
    if (value == FControlDrawStyle)
        return;
    FControlDrawStyle = value;
    // Runs the unchanged bounds through SetBounds again, so the platform control is placed anew
    // before both windows repaint.
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
    if (FHeaderControl)
        FHeaderControl->Invalidate();
}

void TMHeader::SetSectionBorderColor(TColor value)
{
    FSectionBorderColor = value;
    Invalidate();
    if (FHeaderControl)
        FHeaderControl->Invalidate();
}
