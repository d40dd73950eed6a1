/*
 * Paints a shared background for registered controls and keeps the prepared bitmaps it needs.
 * PaintControlBackground resolves the control's colour, takes the matching bitmap from FindBmp or
 * has CreateBmp build it, and copies the visible part in one or more cells. A bitmap depends on
 * the picture, method, transparency, intensity and threshold, so a change to these runs through
 * Changed, which empties the cache and invalidates the controls. Registrations end through
 * UnregisterControl, through Notification when a control is freed, or through DetachControls when
 * the wallpaper goes.
 */
#include "lib/controls/Mwallpap.h"

#include <algorithm>
#include <cassert>

#include "lib/foundation/Juvtools.h"

namespace {

int Clamp255(int v) { return std::clamp(v, 0, 255); }

/// Integer division rounding toward minus infinity.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

TMWallpaper::TMWallpaper(TComponent* owner) : TComponent(owner), FPicture(std::make_unique<TPicture>())
{
    FPicture->OnChange = [this](TObject*) { Changed(); };
}

TMWallpaper::~TMWallpaper()
{
    // The picture outlives this body, so its handler is cut first and can no longer call Changed
    // on a half-destroyed object.
    FPicture->OnChange = nullptr;
    DetachControls();
    FBmps.clear();
}

// --- registrations ------------------------------------------------------------------------------

void TMWallpaper::RegisterControl(TControl* control, TMWallpaperDetachEvent detach)
{
    if (!control || !detach)
        return;
    // A control registered twice keeps its first callback.
    for (const auto& r : FControls)
        if (r->Control == control)
            return;
    auto r = std::make_unique<TMWPCtrl>();
    r->Control = control;
    r->OnDetach = std::move(detach);
    FControls.push_back(std::move(r));
    // A control freed while registered drops its registration (Notification).
    FreeNotification(control);
    control->Invalidate();
}

void TMWallpaper::UnregisterControl(TControl* control)
{
    assert(control);
    std::erase_if(FControls, [control](const auto& r) { return r->Control == control; });
    RemoveFreeNotification(control);
    control->Invalidate();
}

void TMWallpaper::InvalidateControls()
{
    for (const auto& r : FControls)
        r->Control->Invalidate();
}

void TMWallpaper::DetachControls()
{
    // Callbacks change FControls, so the loop takes the front entry afresh each time instead of
    // iterating. The callback is copied because unregistering inside it destroys the record that
    // holds the original.
    while (!FControls.empty()) {
        TControl* control = FControls.front()->Control;
        TMWallpaperDetachEvent detach = FControls.front()->OnDetach;
        try {
            detach(this);
        } catch (...) {
            // The wallpaper goes away regardless; a failing client only loses its wallpaper.
        }
        // A callback that did not unregister its control must not keep the loop going.
        if (!FControls.empty() && FControls.front()->Control == control) {
            FControls.erase(FControls.begin());
            RemoveFreeNotification(control);
        }
    }
}

void TMWallpaper::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove)
        std::erase_if(FControls, [component](const auto& r) { return r->Control == component; });
}

// --- properties ---------------------------------------------------------------------------------

void TMWallpaper::SetPicture(const TPicture* value) { FPicture->Assign(value); }

void TMWallpaper::SetFormPosition(bool value)
{
    if (value == FFormPosition)
        return;
    FFormPosition = value;
    Changed();
}

void TMWallpaper::SetTile(bool value)
{
    if (value == FTile)
        return;
    FTile = value;
    Changed();
}

void TMWallpaper::SetMethod(TMWallpaperMethod value)
{
    if (value == FMethod)
        return;
    FMethod = value;
    Changed();
}

void TMWallpaper::SetTransparent(bool value)
{
    if (value == FTransparent)
        return;
    FTransparent = value;
    Changed();
}

void TMWallpaper::SetIntensity(int value)
{
    // Clamping before the comparison means that 150 set over 100 counts as no change and keeps the
    // cache.
    value = std::clamp(value, -100, 100);
    if (value == FIntensity)
        return;
    FIntensity = value;
    Changed();
}

void TMWallpaper::SetTreshold(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == FTreshold)
        return;
    FTreshold = value;
    Changed();
}

void TMWallpaper::SetBmpBufferSize(int value)
{
    // The size does not affect what the bitmaps show, so the cache is trimmed rather than emptied.
    FBmpBufferSize = std::max(value, 1);
    TrimCache();
}

void TMWallpaper::Changed()
{
    if (FInChanged)
        return; // the graphic's own change notice while its transparency is set
    FInChanged = true;
    // Clears the flag even if setting the transparency throws; left set, it would make every later
    // call return at once.
    struct TReset {
        bool& f;
        ~TReset() { f = false; }
    } reset{FInChanged};
    TGraphic* g = FPicture->Graphic();
    if (g && !IsNameOfObjectParentClass(g, "TMetafile", true) && !IsNameOfObjectParentClass(g, "TIcon", true))
        g->SetTransparent(FTransparent);
    DeleteBmps();
    InvalidateControls();
}

// --- cache --------------------------------------------------------------------------------------

void TMWallpaper::DeleteBmps() { FBmps.clear(); }

void TMWallpaper::TrimCache()
{
    // The limit is at least 1, so the newest entry survives, and with it the pointer CreateBmp is
    // about to return. With 12 entries and a limit of 10, the first two go.
    const size_t limit = size_t(BmpBufferSize());
    if (FBmps.size() > limit)
        FBmps.erase(FBmps.begin(), FBmps.begin() + std::ptrdiff_t(FBmps.size() - limit));
}

std::vector<TColor> TMWallpaper::CachedColors() const
{
    std::vector<TColor> out;
    for (const auto& b : FBmps)
        out.push_back(b->Color);
    return out;
}

TBitmap* TMWallpaper::FindBmp(TColor color)
{
    for (size_t i = 0; i < FBmps.size(); ++i) {
        if (FBmps[i]->Color != color)
            continue;
        TBitmap* bmp = FBmps[i]->Bmp.get();
        // Entries in use drift toward the end, away from eviction at the front.
        if (i + 1 < FBmps.size())
            std::swap(FBmps[i], FBmps[i + 1]);
        return bmp;
    }
    return nullptr;
}

TBitmap* TMWallpaper::CreateBmp(TColor color)
{
    TGraphic* g = FPicture->Graphic();
    if (!g)
        return nullptr;
    auto entry = std::make_unique<TMWPBmp>();
    try {
        entry->Color = color;
        entry->Bmp = std::make_unique<TBitmap>(g->Width(), g->Height(), pf32bit);
        TCanvas* c = entry->Bmp->Canvas();
        c->Brush()->SetColor(color);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(Rect(0, 0, g->Width(), g->Height()));
        // The picture goes over the filled colour, so its transparent parts show the background.
        c->Draw(0, 0, g);
        if (FMethod == wpMix) {
            const int w = entry->Bmp->Width(), h = entry->Bmp->Height();
            // Neighbouring pixels are often equal, so the last mixed result is reused while the
            // source colour repeats. The first pixel has no predecessor and is always computed.
            TColor prev = 0, mixed = 0;
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y) {
                    uint8_t* px = entry->Bmp->ScanLine(y) + size_t(x) * 4;
                    const TColor p = RGB(px[2], px[1], px[0]);
                    if ((x == 0 && y == 0) || p != prev)
                        mixed = ModifyColor(color, p);
                    // Keeps the source colour, not the mixed one, for comparison with the next
                    // pixel.
                    prev = p;
                    px[0] = uint8_t(GetBValue(uint32_t(mixed)));
                    px[1] = uint8_t(GetGValue(uint32_t(mixed)));
                    px[2] = uint8_t(GetRValue(uint32_t(mixed)));
                }
        }
    } catch (...) {
        return nullptr;
    }
    TBitmap* bmp = entry->Bmp.get();
    FBmps.push_back(std::move(entry));
    TrimCache();
    return bmp;
}

int TMWallpaper::ModifyOneColor(int k, int q) const
{
    // Moves the background channel k toward the pixel channel q by FIntensity percent: k 200, q
    // 100 and 50 give 150. At 0 the result is k, and a negative intensity moves away from q.
    int e = Clamp255((100 * k + (q - k) * FIntensity) / 100);
    // A result too close to the end of the range on k's own side is mirrored around k. With k 100
    // and threshold 50, the limit is 50, so e 20 becomes 180. Threshold 0 never mirrors.
    if ((k < 128 && k * FTreshold / 100 > e) || (k >= 128 && (255 - k) * FTreshold / 100 > 255 - e))
        e = 2 * k - e;
    return Clamp255(e);
}

TColor TMWallpaper::ModifyColor(TColor background, TColor pixel) const
{
    const uint32_t b = uint32_t(background), p = uint32_t(pixel);
    return RGB(ModifyOneColor(GetRValue(b), GetRValue(p)), ModifyOneColor(GetGValue(b), GetGValue(p)),
               ModifyOneColor(GetBValue(b), GetBValue(p)));
}

// --- painting -----------------------------------------------------------------------------------

void TMWallpaper::PaintControlBackground(TControl* control, TCanvas* canvas, const TRect& r, TPoint point,
                                         TColor color)
{
    if (!control || !canvas || ComponentState().Contains(csDestroying) ||
        control->ComponentState().Contains(csDestroying) || FMethod == wpNone || r.IsEmpty())
        return;
    TGraphic* g = FPicture->Graphic();
    if (FMethod == wpFill || !g || g->Width() <= 0 || g->Height() <= 0) {
        canvas->Brush()->SetColor(color);
        canvas->FillRect(r);
        return;
    }
    // System colours are resolved to RGB here because the cache is keyed by the real colour and
    // the mixing reads its channels.
    const TColor bg = TColor(ColorToRGB(color) & 0xFFFFFF);
    TBitmap* bmp = FindBmp(bg);
    if (!bmp)
        bmp = CreateBmp(bg);
    if (!bmp)
        return;

    TPoint origin = control->ClientToScreen({0, 0});
    if (FFormPosition) {
        try {
            const TControl* top = control;
            while (top->Parent())
                top = top->Parent();
            origin = top->ClientToScreen({0, 0});
        } catch (...) {
            // Keep the control's own origin.
        }
    }
    const TPoint at = control->ClientToScreen(point);
    // The area in coordinates of the anchor, whose origin is the picture's top-left corner. With a
    // control 30 pixels right of its form's origin, FFormPosition set and point.X 5, a.Left is 35.
    const TRect a = Bounds(at.X - origin.X, at.Y - origin.Y, r.Width(), r.Height());
    const int w = bmp->Width(), h = bmp->Height();

    auto copyCell = [&](int i, int j) {
        const TRect t(i * w, j * h, i * w + w, j * h + h);
        // Source and destination are cut by the same overlap, so they match in size and nothing is
        // stretched. For w 20 and an area from 35 to 45, cell 1 gives its columns 15 to 20 and
        // cell 2 its columns 0 to 5.
        const TRect s(std::max(a.Left - t.Left, 0), std::max(a.Top - t.Top, 0), w - std::max(t.Right - a.Right, 0),
                      h - std::max(t.Bottom - a.Bottom, 0));
        const TRect dst(r.Left + std::max(t.Left - a.Left, 0), r.Top + std::max(t.Top - a.Top, 0),
                        r.Right - std::max(a.Right - t.Right, 0), r.Bottom - std::max(a.Bottom - t.Bottom, 0));
        if (s.IsEmpty() || dst.IsEmpty())
            return; // a cell that only touches the area
        canvas->CopyRect(dst, bmp->Canvas(), s);
    };

    if (FTile) {
        // Tiles left of or above the origin are found by rounding down, so that a scrolled
        // area at a negative position is covered as well.
        const int col0 = FloorDiv(a.Left, w), col1 = FloorDiv(a.Right, w);
        // For a.Top -5 and h 20 the first row is -1, where plain division would give 0. If
        // a.Bottom falls exactly on a cell edge, the last row is empty and copyCell skips it.
        const int row0 = FloorDiv(a.Top, h), row1 = FloorDiv(a.Bottom, h);
        for (int i = col0; i <= col1; ++i)
            for (int j = row0; j <= row1; ++j)
                copyCell(i, j);
    } else {
        // The single picture may cover only part of the area, so the colour goes down first.
        canvas->Brush()->SetColor(bg);
        canvas->FillRect(r);
        if (a.Left / w == 0 && a.Top / h == 0)
            copyCell(0, 0);
    }
}
