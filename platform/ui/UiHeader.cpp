/*
 * Draws a row of header sections and turns mouse input on them into resizing, clicking and
 * reordering. Sections lie side by side from x = 0, and their positions are summed from the
 * widths, so one width change shifts everything to its right. A left press picks a mode, movement
 * either resizes, updates the pressed look or turns the press into a drag, and the release reports
 * the result. The mode and section index are shared by these steps and by painting. Handlers may
 * change the sections, so indexes are checked again after calls to them.
 */
#include "platform/ui/UiHeader.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Half the width of the zone around a border where a press starts a resize, and the distance a
// pressed section must move before it is dragged.
constexpr int kDividerZone = 4;
// The test is strictly greater: a section pressed at x = 50 is still a click at 54 and becomes a
// drag at 55.
constexpr int kDragThreshold = 4;

} // namespace

// --- THeaderSection ------------------------------------------------------------------------------

void THeaderSection::SetText(const AnsiString& v)
{
    if (v == FText)
        return;
    FText = v;
    Changed(false);
}

// Only negative widths are corrected here. The minimum and maximum are applied by the mouse resize
// in MouseMove, so code can set a width outside them.
void THeaderSection::SetWidth(int v)
{
    v = std::max(v, 0);
    if (v == FWidth)
        return;
    FWidth = v;
    Changed(true);
}

// The two limits are clamped against each other so that the minimum cannot pass the maximum. Order
// matters when raising both: with a maximum of 100, SetMinWidth(200) stores 100, so raise the
// maximum first.
void THeaderSection::SetMinWidth(int v)
{
    v = std::min(std::max(v, 0), FMaxWidth);
    if (v == FMinWidth)
        return;
    FMinWidth = v;
    Changed(false);
}

void THeaderSection::SetMaxWidth(int v)
{
    v = std::max(std::min(v, 10000), FMinWidth);
    if (v == FMaxWidth)
        return;
    FMaxWidth = v;
    Changed(false);
}

void THeaderSection::SetStyle(THeaderSectionStyle v)
{
    if (v == FStyle)
        return;
    FStyle = v;
    Changed(false);
}

void THeaderSection::SetAllowClick(bool v)
{
    if (v == FAllowClick)
        return;
    FAllowClick = v;
    Changed(false);
}

// Adds the widths of all preceding sections on each call; a section without a collection is at 0.
int THeaderSection::Left() const
{
    int x = 0;
    if (TCollection* c = Collection())
        for (int i = 0, n = Index(); i < n; ++i)
            x += static_cast<THeaderSection*>(c->Items(i))->Width();
    return x;
}

// --- THeaderSections -----------------------------------------------------------------------------

THeaderSections::THeaderSections(THeaderControl* owner)
    : TCollection(ItemFactory<THeaderSection>(), owner), FControl(owner)
{
    SetPropName("Sections");
}

// The item is ignored because a change to one section can move others, so the whole control is
// repainted.
void THeaderSections::Update(TCollectionItem*)
{
    if (FControl)
        FControl->Invalidate();
}

// --- THeaderControl ------------------------------------------------------------------------------

THeaderControl::THeaderControl(TComponent* owner) : TCustomControl(owner), FSections(new THeaderSections(this))
{
    SetBounds(0, 0, 100, 17);
}

THeaderControl::~THeaderControl() { delete FSections; }

void THeaderControl::SetStyle(THeaderStyle v)
{
    if (v == FStyle)
        return;
    FStyle = v;
    Invalidate();
}

// Each section covers its left edge but not its right. With widths 50 and 30, x = 50 gives 1 and x
// = 80 gives -1. A section of zero width is never hit.
int THeaderControl::SectionAt(int x) const
{
    int left = 0;
    for (int i = 0; i < FSections->Count(); ++i) {
        const int w = FSections->Items(i)->Width();
        if (x >= left && x < left + w)
            return i;
        left += w;
    }
    return -1;
}

// Returns the section whose right border is near x, or -1. The last match wins, so a section
// collapsed to zero width can be pulled open again: with widths 50 and 0 both borders are at 50,
// and x = 48 gives 1.
int THeaderControl::DividerAt(int x) const
{
    int right = 0;
    int found = -1;
    for (int i = 0; i < FSections->Count(); ++i) {
        right += FSections->Items(i)->Width();
        if (x >= right - kDividerZone && x < right + kDividerZone)
            found = i;
    }
    return found;
}

TRect THeaderControl::SectionRect(int index) const
{
    if (index < 0 || index >= FSections->Count())
        return {};
    const THeaderSection* s = FSections->Items(index);
    return {s->Left(), 0, s->Right(), Height()};
}

void THeaderControl::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // The handler may change the sections; walk by index and re-check the count each time.
    for (int i = 0; i < FSections->Count(); ++i) {
        THeaderSection* s = FSections->Items(i);
        const TRect r = SectionRect(i);
        const bool pressed = FMode == mmPress && FPressed && FIndex == i;
        // An owner-drawn section without a handler falls back to the standard drawing.
        if (s->Style() == hsOwnerDraw && OnDrawSection)
            OnDrawSection(this, s, r, pressed);
        else
            DrawSection(s, r, pressed);
    }
}

void THeaderControl::DrawSection(THeaderSection* section, const TRect& rect, bool pressed)
{
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(rect);
    // Swapping the two edge colors makes a pressed section look sunken; the text also moves by one
    // pixel.
    const TColor light = pressed ? clBtnShadow : clBtnHighlight;
    const TColor dark = pressed ? clBtnHighlight : clBtnShadow;
    if (FStyle == hsButtons) {
        c->Pen()->SetColor(light);
        c->MoveTo(rect.Left, rect.Bottom - 1);
        c->LineTo(rect.Left, rect.Top);
        c->LineTo(rect.Right - 1, rect.Top);
    }
    c->Pen()->SetColor(dark);
    c->MoveTo(rect.Right - 1, rect.Top);
    c->LineTo(rect.Right - 1, rect.Bottom);
    if (FStyle == hsButtons) {
        c->MoveTo(rect.Left, rect.Bottom - 1);
        c->LineTo(rect.Right - 1, rect.Bottom - 1);
    }
    TRect text = rect;
    InflateRect(text, -4, 0);
    if (pressed)
        OffsetRect(text, 1, 1);
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    DrawText(c->Handle(), section->Text(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The canvas is shared by all sections, so the solid style is put back for the next fill.
    c->Brush()->SetStyle(bsSolid);
}

void THeaderControl::EndMouse()
{
    FMode = mmNone;
    FIndex = -1;
    FPressed = false;
    SetMouseCapture(false);
}

void THeaderControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && FMode == mmNone) {
        // Borders are tested before sections because their zones overlap the sections on both
        // sides.
        const int divider = DividerAt(x);
        if (divider >= 0) {
            FMode = mmTrack;
            FIndex = divider;
            // Keeps the distance from the pointer to the border so that the border doesn't jump.
            // For a section from 0 to 100 pressed at 98 the offset is -2, and moving to 120 gives
            // a width of 122.
            FTrackOffset = x - FSections->Items(divider)->Right();
            SetMouseCapture(true);
            if (OnSectionTrack)
                OnSectionTrack(this, FSections->Items(divider), FSections->Items(divider)->Width(), tsTrackBegin);
        } else if (const int s = SectionAt(x); s >= 0) {
            FMode = mmPress;
            FIndex = s;
            FPressX = x;
            // A section that refuses clicks still enters press mode, since it may be dragged, but
            // is not shown pressed.
            FPressed = FSections->Items(s)->AllowClick();
            SetMouseCapture(true);
            Invalidate();
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void THeaderControl::MouseMove(TShiftState shift, int x, int y)
{
    if (FMode == mmTrack && FIndex < FSections->Count()) {
        THeaderSection* s = FSections->Items(FIndex);
        const int w = std::min(std::max(x - FTrackOffset - s->Left(), s->MinWidth()), s->MaxWidth());
        if (w != s->Width()) {
            s->SetWidth(w);
            // The section is fetched again by index, as a handler run since the resize may have
            // removed it.
            if (OnSectionTrack && FIndex < FSections->Count())
                OnSectionTrack(this, FSections->Items(FIndex), w, tsTrackMove);
            if (OnSectionResize && FIndex < FSections->Count())
                OnSectionResize(this, FSections->Items(FIndex));
            Invalidate();
        }
    } else if (FMode == mmPress && FIndex < FSections->Count()) {
        if (FDragReorder && std::abs(x - FPressX) > kDragThreshold) {
            FMode = mmDrag;
            FPressed = false;
            Invalidate();
        } else {
            const bool pressed = SectionAt(x) == FIndex && FSections->Items(FIndex)->AllowClick();
            if (pressed != FPressed) {
                FPressed = pressed;
                Invalidate();
            }
        }
    }
    TCustomControl::MouseMove(shift, x, y);
}

void THeaderControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && FMode != mmNone) {
        const TMouseMode mode = FMode;
        const int index = FIndex;
        const bool pressed = FPressed;
        // The state is copied and reset first, so handlers run with the mouse operation already
        // ended and the capture released.
        EndMouse();
        Invalidate();
        const int count = FSections->Count();
        if (index >= 0 && index < count) {
            switch (mode) {
            case mmTrack:
                if (OnSectionTrack)
                    OnSectionTrack(this, FSections->Items(index), FSections->Items(index)->Width(), tsTrackEnd);
                break;
            case mmPress:
                if (pressed && SectionAt(x) == index && OnSectionClick)
                    OnSectionClick(this, FSections->Items(index));
                break;
            case mmDrag: {
                int to = SectionAt(x);
                // A release outside the sections goes to the nearer end: left of 0 means the first
                // place, otherwise the last.
                if (to < 0)
                    to = x < 0 ? 0 : count - 1;
                if (to != index) {
                    bool allow = true;
                    if (OnSectionDrag)
                        OnSectionDrag(this, FSections->Items(index), FSections->Items(to), allow);
                    // Without a handler the move is allowed. The counts are read again because the
                    // handler may have removed sections.
                    if (allow && index < FSections->Count() && to < FSections->Count())
                        FSections->Items(index)->SetIndex(to);
                }
                // Sent after every drag, even when the section stayed in place or the move was
                // refused.
                if (OnSectionEndDrag)
                    OnSectionEndDrag(this);
                break;
            }
            case mmNone: break;
            }
        }
    }
    TCustomControl::MouseUp(button, shift, x, y);
}
