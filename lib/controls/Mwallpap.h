#pragma once
// A wallpaper painted behind other controls. Controls register with it and ask it to fill each
// piece of background they paint: with a colour, with the picture over the colour or with the
// picture mixed into the colour, placed once or tiled, anchored to the control or to its form.
// Prepared bitmaps are cached per background colour.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

class TMWallpaper;

enum TMWallpaperMethod { wpNone, wpFill, wpCopy, wpMix };

/// Called when the wallpaper goes away; the client is expected to unregister its control.
using TMWallpaperDetachEvent = std::function<void(TMWallpaper* Sender)>;

/// A prepared bitmap for one background colour.
struct TMWPBmp {
    TColor Color = 0; ///< RGB
    std::unique_ptr<TBitmap> Bmp;
};

/// A registered control.
struct TMWPCtrl {
    TControl* Control = nullptr; ///< borrowed
    TMWallpaperDetachEvent OnDetach;
};

class TMWallpaper : public TComponent {
    RTL_CLASS(TMWallpaper, TComponent)
    explicit TMWallpaper(TComponent* owner);
    /// Detaches every registered control (each detach callback should unregister its control;
    /// registrations left over are dropped), then frees the cache and the picture.
    ~TMWallpaper() override;

    /// Registers `control` (borrowed) once; nothing without a control or a callback.
    void RegisterControl(TControl* control, TMWallpaperDetachEvent detach);
    /// Drops every registration of `control` and invalidates it.
    void UnregisterControl(TControl* control);
    /// Paints `rect` of `canvas` for `control`. `point` is the position, in the control's client
    /// coordinates of its whole content, of the pixel that rect's top-left corner shows;
    /// `color` is the control's background colour.
    void PaintControlBackground(TControl* control, TCanvas* canvas, const TRect& rect, TPoint point,
                                TColor color);
    void InvalidateControls();
    void DetachControls();
    void DeleteBmps();
    /// Applies Transparent to the graphic, empties the cache and invalidates the controls.
    void Changed();

    /// The prepared bitmap for RGB colour `color`, or null; a hit moves one place toward the end.
    TBitmap* FindBmp(TColor color);
    /// Prepares and caches the bitmap for RGB colour `color`; null when preparing failed.
    TBitmap* CreateBmp(TColor color);
    /// The pixel mixed into the background, channel by channel.
    TColor ModifyColor(TColor background, TColor pixel) const;
    int ModifyOneColor(int background, int pixel) const;

    /// The owned picture.
    TPicture* Picture() const { return FPicture.get(); }
    /// Copies `value` into the owned picture.
    void SetPicture(const TPicture* value);
    bool FormPosition() const { return FFormPosition; }
    void SetFormPosition(bool value);
    bool Tile() const { return FTile; }
    void SetTile(bool value);
    TMWallpaperMethod Method() const { return FMethod; }
    void SetMethod(TMWallpaperMethod value);
    int BmpBufferSize() const { return FBmpBufferSize < 1 ? 1 : FBmpBufferSize; }
    /// Raised to at least 1; the oldest cache entries beyond it are freed.
    void SetBmpBufferSize(int value);
    int Intensity() const { return FIntensity; }
    /// Clamped to -100..100.
    void SetIntensity(int value);
    int Treshold() const { return FTreshold; }
    /// Clamped to 0..100.
    void SetTreshold(int value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    int RegistrationCount() const { return int(FControls.size()); }
    /// The cached colours, oldest first.
    std::vector<TColor> CachedColors() const;

private:
    void TrimCache();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:

    std::vector<std::unique_ptr<TMWPCtrl>> FControls;
    std::vector<std::unique_ptr<TMWPBmp>> FBmps;
    int FBmpBufferSize = 10;
    int FIntensity = 100;
    int FTreshold = 0;
    TMWallpaperMethod FMethod = wpCopy;
    bool FTransparent = false;
    bool FFormPosition = false;
    bool FTile = false;
    bool FInChanged = false;
    std::unique_ptr<TPicture> FPicture;
};
