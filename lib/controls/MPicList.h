#pragma once
// Pictures held under names. A picture renders bitmaps of any size blended onto a background,
// greyed or tinted on request and optionally with a second picture laid over it, and keeps the
// last 16 renderings so that painting only copies bitmaps.

#include <memory>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiGraphics.h"

class TMPicList;
class TMNamedPictures;

/// How a rendering changes the picture's colours; other values render like mnpeNormal.
using TMNamedPictureEffect = int;
constexpr TMNamedPictureEffect mnpeNormal = 0;      ///< colours kept
constexpr TMNamedPictureEffect mnpeDisabled = 1;    ///< grey
constexpr TMNamedPictureEffect mnpeHighlighted = 2; ///< blue tint

/// One cached rendering.
struct TMNamedPictureBmpRes {
    std::unique_ptr<TBitmap> Bitmap; ///< 24 bits per pixel
    TMNamedPictureEffect Effect = mnpeNormal;
    uint32_t BkColor = 0;            ///< RGB, system colours resolved
    AnsiString OverlayName;          ///< trimmed; empty without overlay
};

/// Transforms the pixel rendered over black (k) and over white (w), given as RGB triples, for
/// `effect` onto the background `g`; answers the RGB triple. Channels come out clamped to 0..255.
void NamedPictureTransformPixel(const int k[3], const int w[3], TMNamedPictureEffect effect, const int g[3],
                                int out[3]);

class TMNamedPicture : public TCollectionItem {
    RTL_CLASS(TMNamedPicture, TCollectionItem)
    /// Appends the picture to `collection` (may be null) and gives it the first free default
    /// name "NamedPicture1", "NamedPicture2", ... there.
    explicit TMNamedPicture(TCollection* collection);
    ~TMNamedPicture() override;

    const AnsiString& Name() const { return FName; }
    /// Trims and validates (EMCtrlsError 551, 552); a name another picture of the collection has
    /// raises 553. Nothing changes on an error.
    void SetName(const AnsiString& value);
    /// The picture (owned); changing its graphic empties the render cache.
    TPicture* Picture() const { return FPicture.get(); }
    /// Copies `picture`'s graphic into the own picture.
    void SetPicture(const TPicture* picture);

    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }
    /// The trimmed name, or EMCtrlsError 551 (illegal character) / 552 (leading digit).
    static AnsiString ValidateName(const AnsiString& name);
    /// Trimmed, case ignored; an empty name never matches.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);

    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;
    void Assign(const TPersistent* source) override;
    TMNamedPictures* GetNamedPictures() const;

    /// A bitmap of `width` x `height` (negative: the graphic's own) for the effect on the
    /// background, with `overlay` (may be null) drawn over it. Null when there is no graphic or
    /// the size is empty. The bitmap belongs to the picture's cache: copy it at once.
    /// Rendering switches a non-transparent bitmap graphic (and the overlay's) to transparent
    /// for good, so that its colour key shows the background.
    TBitmap* GetBmpRes(TMNamedPictureEffect effect, TColor background, int width, int height,
                       TMNamedPicture* overlay);

    /// The number of cached renderings.
    int CacheCount() const { return FCache ? int(FCache->size()) : 0; }

private:
    void PictureChanged();
    void ClearCache();

    std::unique_ptr<std::vector<TMNamedPictureBmpRes>> FCache;
    AnsiString FName;
    std::unique_ptr<TPicture> FPicture;
};

/// A non-visual component holding named pictures.
class TMPicList : public TComponent {
    RTL_CLASS(TMPicList, TComponent)
    explicit TMPicList(TComponent* owner);
    ~TMPicList() override;

    TMNamedPictures* Pictures() const { return FPictures.get(); }
    void SetPictures(const TMNamedPictures* value);
    /// The first picture whose name matches (trimmed, case ignored); null for a blank name.
    TMNamedPicture* FindPicture(const AnsiString& name) const;
    /// As FindPicture; EMCtrlsError 556 when there is none.
    TMNamedPicture* PictureByName(const AnsiString& name) const;

private:
    std::unique_ptr<TMNamedPictures> FPictures;
};

class TMNamedPictures : public TCollection {
    RTL_CLASS(TMNamedPictures, TCollection)
    explicit TMNamedPictures(TMPicList* owner);

    /// EMCtrlsError 555 with the index for an index outside 0..Count-1.
    TMNamedPicture* GetNamedPictures(int index) const;
    /// Assigns `picture` to the one at `index` (555 outside 0..Count-1).
    void SetNamedPictures(int index, const TMNamedPicture* picture);
    /// A new picture at the end; EMCtrlsError 554 when none comes.
    TMNamedPicture* Add();
    TMNamedPicture* Find(const AnsiString& name) const;
    /// As Find; EMCtrlsError 556 with the name when there is none.
    TMNamedPicture* ByName(const AnsiString& name) const;
    TMPicList* GetOwner() const override { return FOwner; }

protected:
    /// Changes of pictures are not announced: users see them at their next repaint.
    void Update(TCollectionItem*) override {}

private:
    TMPicList* FOwner;
};
