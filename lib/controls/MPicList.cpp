/*
 * Renders a named picture onto a solid background by drawing it once over black and once over
 * white and working out colour and transparency from the difference. TMNamedPicture::GetBmpRes
 * hands its graphic and its own cache to NamedPictureRenderBitmap, which answers a stored
 * rendering or builds one pixel by pixel with NamedPictureTransformPixel. A change of the graphic
 * arrives through OnChange and empties that cache. Name checks and lookups go to the shared
 * named_items helpers with this control's error codes, and TMPicList forwards to the collection it
 * owns.
 */
#include "lib/controls/MPicList.h"

#include <algorithm>

#include "lib/controls/NamedItems_p.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlText.h"

// --- pixel transform -------------------------------------------------------------------------

void NamedPictureTransformPixel(const int kIn[3], const int wIn[3], TMNamedPictureEffect effect, const int gIn[3],
                                int out[3])
{
    // The spread between the two renderings tells how transparent the pixel is. k = (100, 50, 0)
    // and w = (227, 177, 127) give t = 127 and o = 128. Dividing the coverage out of k gives p =
    // (199, 99, 0), and on a white g the first channel ends as (199 * 128 + 255 * 127) / 255 =
    // 226.
    int k[3], w[3], g[3], p[3];
    for (int i = 0; i < 3; ++i) {
        k[i] = std::clamp(kIn[i], 0, 255);
        // Raising w to at least k keeps a channel from contributing a negative transparency.
        w[i] = std::max(std::clamp(wIn[i], 0, 255), k[i]);
        g[i] = std::clamp(gIn[i], 0, 255);
    }
    const int t = std::clamp(((w[0] - k[0]) + (w[1] - k[1]) + (w[2] - k[2])) / 3, 0, 255);
    // A fully transparent pixel shows the bare background; leaving here also keeps o above 0 for
    // the division below.
    if (t == 255) {
        std::copy(g, g + 3, out);
        return;
    }
    const int o = 255 - t;
    for (int i = 0; i < 3; ++i)
        p[i] = t > 0 ? std::min(k[i] * 255 / o, 255) : k[i];
    if (effect == mnpeDisabled || effect == mnpeHighlighted) {
        // The weights add up to 256, so the shift by 8 keeps l within 0..255. Disabled greys run
        // from 64 to 223; highlighted pixels run from (0, 90, 160) for black to (223, 223, 223)
        // for white.
        const int l = std::clamp((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8, 0, 255);
        if (effect == mnpeDisabled) {
            p[0] = p[1] = p[2] = l * 159 / 255 + 64;
        } else {
            p[0] = l * 223 / 255;
            p[1] = l * 133 / 255 + 90;
            p[2] = l * 63 / 255 + 160;
        }
    }
    // The background is mixed in after the effect, so it is neither greyed nor tinted itself.
    for (int i = 0; i < 3; ++i)
        out[i] = t > 0 ? std::min((p[i] * o + g[i] * t) / 255, 255) : p[i];
}

namespace {

constexpr size_t kCacheLimit = 16;

bool IsNamedPicture(const TPersistent* p) { return p && IsNameOfObjectParentClass(p, "TMNamedPicture", true); }

void MakeTransparent(TGraphic* g)
{
    // The flag is set only where it is still off, so later renderings leave the graphic untouched.
    if (g && !IsNameOfObjectParentClass(g, "TMetafile", true) && !IsNameOfObjectParentClass(g, "TIcon", true) &&
        !g->Transparent())
        g->SetTransparent(true);
}

// Called with two backdrops for the same graphic, so that the results differ where the backdrop
// shows through. The overlay is stretched to the full size too, whatever its own proportions.
std::unique_ptr<TBitmap> DrawOver(TColor backdrop, int width, int height, TGraphic* graphic, TGraphic* overlay)
{
    auto bmp = std::make_unique<TBitmap>(width, height, pf24bit);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(backdrop);
    c->FillRect(TRect(0, 0, width, height));
    c->StretchDraw(TRect(0, 0, width, height), graphic);
    if (overlay)
        c->StretchDraw(TRect(0, 0, width, height), overlay);
    // The reader of the scan lines steps three bytes per pixel, so the result must leave here in
    // this format.
    bmp->SetPixelFormat(pf24bit);
    return bmp;
}

// The cache is kept in order of use, newest first, and an entry matches only if effect, resolved
// background, size and overlay name all agree. The answered pointer stays valid until its entry is
// dropped or the cache is cleared.
TBitmap* NamedPictureRenderBitmap(std::vector<TMNamedPictureBmpRes>& cache, TGraphic* graphic,
                                  TMNamedPictureEffect effect, TColor background, int width, int height,
                                  AnsiString overlayName, TGraphic* overlay)
{
    overlayName = Trim(overlayName);
    // The cache key knows an overlay by its name, so one without a name is left out of the
    // rendering, as is one without an area.
    if (overlayName.empty() || !overlay || overlay->Width() <= 0 || overlay->Height() <= 0) {
        overlay = nullptr;
        overlayName.clear();
    }
    if (graphic->Width() <= 0 || graphic->Height() <= 0 || width <= 0 || height <= 0)
        return nullptr;
    const uint32_t bk = ColorToRGB(background) & 0xFFFFFF;

    for (size_t i = 0; i < cache.size();) {
        TMNamedPictureBmpRes& e = cache[i];
        if (e.Effect == effect && e.BkColor == bk && e.Bitmap->Width() == width && e.Bitmap->Height() == height &&
            e.OverlayName == overlayName) {
            // Moves the hit to the front and shifts the entries before it back by one: a hit on C
            // in A, B, C gives C, A, B.
            if (i > 0)
                std::rotate(cache.begin(), cache.begin() + ptrdiff_t(i), cache.begin() + ptrdiff_t(i) + 1);
            return cache.front().Bitmap.get();
        }
        // The last entry did not match either and the cache is full: the least recently used
        // rendering goes, which makes room for the insertion at the end.
        if (i + 1 == cache.size() && cache.size() >= kCacheLimit) {
            cache.pop_back();
            break;
        }
        ++i;
    }

    // Done after the lookup and before the insertion: should the switch raise the picture's
    // OnChange, the cache is emptied while no entry of it is in use here.
    MakeTransparent(graphic);
    MakeTransparent(overlay);
    const auto overBlack = DrawOver(clBlack, width, height, graphic, overlay);
    const auto overWhite = DrawOver(clWhite, width, height, graphic, overlay);
    auto result = std::make_unique<TBitmap>(width, height, pf24bit);
    const int g[3] = {GetRValue(bk), GetGValue(bk), GetBValue(bk)};
    for (int y = 0; y < height; ++y) {
        const uint8_t* kb = overBlack->ScanLine(y);
        const uint8_t* wb = overWhite->ScanLine(y);
        uint8_t* out = result->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Scan lines hold blue, green, red, while the transform takes and gives red first.
            const int k[3] = {kb[3 * x + 2], kb[3 * x + 1], kb[3 * x]};
            const int w[3] = {wb[3 * x + 2], wb[3 * x + 1], wb[3 * x]};
            int px[3];
            NamedPictureTransformPixel(k, w, effect, g, px);
            out[3 * x] = uint8_t(px[2]);
            out[3 * x + 1] = uint8_t(px[1]);
            out[3 * x + 2] = uint8_t(px[0]);
        }
    }
    TMNamedPictureBmpRes entry;
    entry.Bitmap = std::move(result);
    entry.Effect = effect;
    entry.BkColor = bk;
    entry.OverlayName = overlayName;
    cache.insert(cache.begin(), std::move(entry));
    return cache.front().Bitmap.get();
}

} // namespace

// --- TMNamedPicture ----------------------------------------------------------------------------

TMNamedPicture::TMNamedPicture(TCollection* collection)
    : TCollectionItem(collection), FPicture(std::make_unique<TPicture>())
{
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
    if (auto* pictures = dynamic_cast<TMNamedPictures*>(collection)) {
        // Outside a TMNamedPictures collection this loop is skipped and the picture stays unnamed.
        for (int i = 1;; ++i) {
            const AnsiString name = "NamedPicture" + IntToStr(i);
            if (pictures->Find(name))
                continue;
            // A refused default name leaves the picture unnamed instead of failing its
            // construction.
            try {
                SetName(name);
            } catch (const Exception&) {
            }
            break;
        }
    }
}

TMNamedPicture::~TMNamedPicture()
{
    // Unhooked first, so that tearing down the graphic cannot call PictureChanged on a
    // half-destroyed object.
    FPicture->OnChange = nullptr;
    FPicture.reset();
    ClearCache();
    FCache.reset();
}

TMNamedPictures* TMNamedPicture::GetNamedPictures() const { return dynamic_cast<TMNamedPictures*>(Collection()); }

AnsiString TMNamedPicture::ValidateName(const AnsiString& name) { return named_items::ValidateName(name, 551, 552); }

bool TMNamedPicture::IsTheSameName(const AnsiString& a, const AnsiString& b)
{
    return named_items::IsTheSameName(a, b);
}

void TMNamedPicture::SetName(const AnsiString& value)
{
    if (Trim(value) == FName)
        return;
    // CheckNewName throws before the assignment, so the old name survives a refused one.
    FName = named_items::CheckNewName(this, value, 553);
    Changed(false);
}

void TMNamedPicture::SetPicture(const TPicture* picture)
{
    ClearCache();
    FPicture->Assign(picture);
    Changed(true);
}

void TMNamedPicture::PictureChanged()
{
    ClearCache();
    Changed(true);
}

void TMNamedPicture::ClearCache()
{
    // The vector is emptied but kept, so the reference that a running GetBmpRes passed on stays
    // valid.
    if (FCache)
        FCache->clear();
}

AnsiString TMNamedPicture::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMNamedPicture::GetNamePath() const
{
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

void TMNamedPicture::Assign(const TPersistent* source)
{
    if (!IsNamedPicture(source)) {
        TCollectionItem::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMNamedPicture*>(source);
    TCollection* c = Collection();
    if (c)
        c->BeginUpdate();
    // The catch block closes the update bracket before passing the error on; otherwise the
    // collection would stay locked.
    try {
        named_items::TakeFreeName(this, c, src->FName);
        SetPicture(src->FPicture.get());
    } catch (...) {
        if (c)
            c->EndUpdate();
        throw;
    }
    if (c)
        c->EndUpdate();
}

TBitmap* TMNamedPicture::GetBmpRes(TMNamedPictureEffect effect, TColor background, int width, int height,
                                   TMNamedPicture* overlay)
{
    TGraphic* graphic = FPicture->Graphic();
    if (!graphic)
        return nullptr;
    // Only a negative size is replaced; 0 goes through and makes the renderer answer null.
    if (width < 0)
        width = graphic->Width();
    if (height < 0)
        height = graphic->Height();
    // Created at the first rendering, so pictures that are never drawn carry no cache.
    if (!FCache)
        FCache = std::make_unique<std::vector<TMNamedPictureBmpRes>>();
    AnsiString overlayName;
    TGraphic* overlayGraphic = nullptr;
    if (overlay) {
        overlayName = overlay->FName;
        overlayGraphic = overlay->FPicture->Graphic();
    }
    return NamedPictureRenderBitmap(*FCache, graphic, effect, background, width, height, overlayName,
                                    overlayGraphic);
}

// --- TMNamedPictures ---------------------------------------------------------------------------

TMNamedPictures::TMNamedPictures(TMPicList* owner)
    : TCollection(TCollection::ItemFactory<TMNamedPicture>(), owner), FOwner(owner)
{
    SetPropName("Pictures");
}

TMNamedPicture* TMNamedPictures::GetNamedPictures(int index) const
{
    return named_items::At<TMNamedPicture>(*this, index, 555);
}

void TMNamedPictures::SetNamedPictures(int index, const TMNamedPicture* picture)
{
    // The index is checked before anything is copied. A null picture fails IsNamedPicture and ends
    // in TCollectionItem::Assign.
    GetNamedPictures(index)->Assign(picture);
}

TMNamedPicture* TMNamedPictures::Add() { return named_items::Add<TMNamedPicture>(*this, 554); }

TMNamedPicture* TMNamedPictures::Find(const AnsiString& name) const
{
    return named_items::Find<TMNamedPicture>(this, name);
}

TMNamedPicture* TMNamedPictures::ByName(const AnsiString& name) const
{
    return named_items::ByName<TMNamedPicture>(this, name, 556);
}

// --- TMPicList ---------------------------------------------------------------------------------

TMPicList::TMPicList(TComponent* owner) : TComponent(owner), FPictures(std::make_unique<TMNamedPictures>(this)) {}

// Defined here because the header declares TMNamedPictures after this class, and the unique_ptr
// needs the complete type to delete it.
TMPicList::~TMPicList() = default;

// Copies into the owned collection; the caller keeps `value`.
void TMPicList::SetPictures(const TMNamedPictures* value) { FPictures->Assign(value); }

TMNamedPicture* TMPicList::FindPicture(const AnsiString& name) const { return FPictures->Find(name); }

TMNamedPicture* TMPicList::PictureByName(const AnsiString& name) const { return FPictures->ByName(name); }
