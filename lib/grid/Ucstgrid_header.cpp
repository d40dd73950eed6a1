// Grid and header coupling: the header's active sections give the grid its column count,
// widths and left column; the grid tells the header when its client width changes and scrolls
// the header when it scrolls sideways. Re-adjusting is posted, so it runs after the message that
// caused it and grid and header settle in one round.

#include <algorithm>

#include "lib/grid/Ucstgrid.h"
#include "lib/grid/Umheader.h"
#include "platform/rtl/RtlScope.h"

namespace {
/// The width of column `i` under header `h`: the i-th active section's size on screen, 0 when it
/// is negative or there is no such section.
int SectionWidth(TMCustomHeader* h, int i)
{
    const int k = h->GetActiveSectionIndexes(i);
    return k < 0 ? 0 : std::max(0, h->GetRealSectionSize(k));
}
} // namespace

void TMCustomGrid::AdjustToHeader()
{
    TMCustomHeader* h = Header();
    if (!h)
        return;
    SetCols(h->GetActiveSectionCount());
    if (FUpdateCount > 0 || FAdjustPosted)
        return;
    FAdjustPosted = PostMessage(Handle(), WM_MGRID_ADJUSTTOHEADER, 0, 0);
    if (!FAdjustPosted) {
        TMessage m{WM_MGRID_ADJUSTTOHEADER, 0, 0, 0};
        WMAdjustToHeader(m);
    }
}

bool TMCustomGrid::IsAdjustedToHeader()
{
    TMCustomHeader* h = Header();
    if (!h || FUpdateCount > 0 || FDestroying)
        return true;
    if (h->GetActiveSectionCount() != FCols)
        return false;
    if (FCols == 0)
        return true;
    const int first = std::max(0, h->GetFirstVisibleActiveSection());
    const int left = std::max(0, LeftCol());
    if (first < left)
        return false;
    if (left < first) {
        // The grid may stay left of the header only when its remaining columns fit anyway.
        int sum = 0;
        for (int c = left; c < ColCount(); ++c)
            sum += ColWidths(c);
        if (sum > GetClientRect().Width())
            return false;
    }
    for (int i = 0; i < FCols; ++i)
        if (ColWidths(i) != SectionWidth(h, i))
            return false;
    return true;
}

void TMCustomGrid::WMAdjustToHeader(TMessage&)
{
    FAdjustPosted = false;
    TMCustomHeader* h = Header();
    if (!h || FUpdateCount > 0)
        return;
    TUpdateScope update(this);
    for (int i = 0; i < FCols; ++i) {
        const int w = SectionWidth(h, i);
        if (ColWidths(i) != w)
            SetColWidths(i, w);
    }
    if (FCols > 0)
        SetLeftCol(h->GetFirstVisibleActiveSection());
    SetSelCol(GetSelCol());
}

void TMCustomGrid::WMAdjustHeader(TMessage&)
{
    if (FSlave)
        FSlave->SizeChanged();
}

void TMCustomGrid::SlaveNotify(TMSlave*, TMSlaveNotification Notification, int Index)
{
    if (FDestroying)
        return;
    switch (Notification) {
    case msnHeaderScrolled:
        if (!IsAdjustedToHeader())
            AdjustToHeader();
        return;
    case msnHeaderAttached:
        SetBounds(Left(), Top(), Width(), Height());
        AdjustToHeader();
        return;
    case msnHeaderUpdated:
        if (Index >= 0 && IsAdjustedToHeader()) {
            // One section's look changed: only its column, when it has one, is repainted.
            TMCustomHeader* h = Header();
            if (h && Index < h->Sections()->Count() && h->Sections()->GetSections(Index)->Active())
                InvalidateColEx(h->GetActiveIndexOfSection(Index));
            return;
        }
        break;
    default: break;
    }
    AdjustToHeader();
}

void TMCustomGrid::SlaveGetSize(TMSlave*, int& Width, int& Height)
{
    const TRect r = GetClientRect();
    Width = r.Width();
    Height = r.Height();
}

void TMCustomGrid::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const bool moved = ALeft != Left() || ATop != Top();
    const int clientWidth = ClientWidth();
    TCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (FSlave && ClientWidth() != clientWidth)
        FSlave->SizeChanged();
    else if (!FDestroying && !IsAdjustedToHeader())
        AdjustToHeader();
    if (moved && FWallpaper && FWallpaper->FormPosition())
        Invalidate();
}

void TMCustomGrid::ClientWidthChanged()
{
    // A scroll bar came or went: the header hears of it after the current message.
    if (Header() && !FDestroying)
        PostMessage(Handle(), WM_MGRID_ADJUSTHEADER, 0, 0);
    FLastWidth = Width();
    FLastClientWidth = ClientWidth();
}

void TMCustomGrid::TopLeftChanged()
{
    TCustomGrid::TopLeftChanged();
    if (TMCustomHeader* h = Header(); h && FUpdateCount == 0)
        h->SetFirstVisibleActiveSection(LeftCol());
    if (OnTopLeftChanged && !ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading))
        OnTopLeftChanged(this);
}

void TMCustomGrid::SizeChanged(int OldColCount, int OldRowCount)
{
    TCustomGrid::SizeChanged(OldColCount, OldRowCount);
    if (!Header())
        return;
    if (FSlave && !IsAdjustedToHeader())
        FSlave->SizeChanged();
    if (OnSizeChanged && !ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading))
        OnSizeChanged(this);
}
