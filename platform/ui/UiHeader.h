#pragma once
// The header control: a row of sections side by side that the user can press, resize by their
// right border and, when allowed, reorder by dragging. Sections may be drawn by the owner.

#include <functional>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls.h"

class THeaderControl;

enum THeaderSectionStyle { hsText, hsOwnerDraw };
enum THeaderStyle { hsButtons, hsFlat };
/// The phase of dragging a section border.
enum TSectionTrackState { tsTrackBegin, tsTrackMove, tsTrackEnd };

/// One section. Sections lie left to right in list order.
class THeaderSection : public TCollectionItem {
    RTL_CLASS(THeaderSection, TCollectionItem)
    explicit THeaderSection(TCollection* collection) : TCollectionItem(collection) {}

    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& v);
    /// Stored as given (not below 0); MinWidth and MaxWidth bound the user's resizing only.
    int Width() const { return FWidth; }
    void SetWidth(int v);
    int MinWidth() const { return FMinWidth; }
    /// Kept within 0..MaxWidth.
    void SetMinWidth(int v);
    int MaxWidth() const { return FMaxWidth; }
    /// Kept within MinWidth..10000.
    void SetMaxWidth(int v);
    THeaderSectionStyle Style() const { return FStyle; }
    void SetStyle(THeaderSectionStyle v);
    bool AllowClick() const { return FAllowClick; }
    void SetAllowClick(bool v);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    /// The left edge: the widths of the sections before it.
    int Left() const;
    int Right() const { return Left() + FWidth; }

private:
    AnsiString FText;
    int FWidth = 50;
    int FMinWidth = 0;
    int FMaxWidth = 10000;
    THeaderSectionStyle FStyle = hsText;
    bool FAllowClick = true;
    bool FAutoSize = false;
};

class THeaderSections : public TCollection {
    RTL_CLASS(THeaderSections, TCollection)
    explicit THeaderSections(THeaderControl* owner);
    THeaderSection* Add() { return static_cast<THeaderSection*>(TCollection::Add()); }
    THeaderSection* Items(int index) const { return static_cast<THeaderSection*>(TCollection::Items(index)); }
    THeaderSection* operator[](int index) const { return Items(index); }

protected:
    void Update(TCollectionItem* item) override;

private:
    THeaderControl* FControl;
};

using TSectionNotifyEvent = std::function<void(THeaderControl* HeaderControl, THeaderSection* Section)>;
using TSectionDragEvent =
    std::function<void(TObject* Sender, THeaderSection* FromSection, THeaderSection* ToSection, bool& AllowDrag)>;
using TSectionTrackEvent = std::function<void(
    THeaderControl* HeaderControl, THeaderSection* Section, int Width, TSectionTrackState State)>;
using TDrawSectionEvent = std::function<void(
    THeaderControl* HeaderControl, THeaderSection* Section, const TRect& Rect, bool Pressed)>;

/// The header control. Mouse work:
/// - a left press within 4 pixels of a section's right border starts resizing it: OnSectionTrack
///   (begin, move..., end); every width change fires OnSectionResize;
/// - a left press on a section with AllowClick shows it pressed; releasing on the same section
///   fires OnSectionClick;
/// - with DragReorder, moving a pressed section more than 4 pixels drags it; the release over
///   another section asks OnSectionDrag and, when allowed, moves the dragged section to that
///   section's place; OnSectionEndDrag follows every drag.
/// Owner-drawn sections are painted by OnDrawSection on Canvas().
class THeaderControl : public TCustomControl {
    RTL_CLASS(THeaderControl, TCustomControl)
    explicit THeaderControl(TComponent* owner);
    ~THeaderControl() override;

    THeaderSections* Sections() const { return FSections; }
    THeaderStyle Style() const { return FStyle; }
    void SetStyle(THeaderStyle v);
    bool DragReorder() const { return FDragReorder; }
    void SetDragReorder(bool v) { FDragReorder = v; }
    bool FullDrag() const { return FFullDrag; }
    void SetFullDrag(bool v) { FFullDrag = v; }

    /// The section under x, or -1.
    int SectionAt(int x) const;
    /// The section whose right border's resize zone holds x (the last such one), or -1.
    int DividerAt(int x) const;
    /// The rectangle of section `index`.
    TRect SectionRect(int index) const;

    TSectionNotifyEvent OnSectionClick;
    TSectionNotifyEvent OnSectionResize;
    TSectionDragEvent OnSectionDrag;
    TNotifyEvent OnSectionEndDrag;
    TSectionTrackEvent OnSectionTrack;
    TDrawSectionEvent OnDrawSection;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    /// Paints a section that is not owner-drawn.
    virtual void DrawSection(THeaderSection* section, const TRect& rect, bool pressed);

private:
    enum TMouseMode { mmNone, mmTrack, mmPress, mmDrag };
    void EndMouse();

    THeaderSections* FSections; // owned
    THeaderStyle FStyle = hsButtons;
    bool FDragReorder = false;
    bool FFullDrag = true;
    TMouseMode FMode = mmNone;
    int FIndex = -1;      // tracked, pressed or dragged section
    int FPressX = 0;
    int FTrackOffset = 0; // pointer x minus the border at the start of a resize
    bool FPressed = false;
};
