#pragma once
// The push button: click by mouse or keyboard, default and cancel button of its form, modal
// result, tab stop, and owner drawing (BS_OWNERDRAW in CreateParams: the button asks itself to
// draw through CN_DRAWITEM with a draw-item record).

#include <cstdint>

#include "platform/ui/UiControls.h"

// Button window styles.
constexpr unsigned BS_PUSHBUTTON = 0x00, BS_DEFPUSHBUTTON = 0x01, BS_OWNERDRAW = 0x0B, BS_TYPEMASK = 0x0F;

/// The control reflects the notifications of its window back to itself (CN_ messages).
constexpr TControlStyle csReflector = 0x1000;

// Owner-draw record values.
constexpr unsigned ODT_BUTTON = 4;
constexpr unsigned ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
constexpr unsigned ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004, ODS_CHECKED = 0x0008,
                   ODS_FOCUS = 0x0010, ODS_DEFAULT = 0x0020;

/// The window parameters a control asks for before its window shows.
struct TCreateParams {
    unsigned Style = 0;
    unsigned ExStyle = 0;
};

/// CN_DRAWITEM's LParam: what to draw, where, and the item's state.
struct TDrawItemStruct {
    unsigned CtlType = ODT_BUTTON;
    unsigned CtlID = 0;
    unsigned itemID = 0;
    unsigned itemAction = ODA_DRAWENTIRE;
    unsigned itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr; ///< the canvas to draw on (TCanvas::FromHandle)
    TRect rcItem;
    uintptr_t itemData = 0;
};
using DRAWITEMSTRUCT = TDrawItemStruct;

/// CN_MEASUREITEM's LParam: the handler fills in the item's size.
struct TMeasureItemStruct {
    unsigned CtlType = ODT_BUTTON;
    unsigned CtlID = 0;
    unsigned itemID = 0;
    unsigned itemWidth = 0;
    unsigned itemHeight = 0;
    uintptr_t itemData = 0;
};
using MEASUREITEMSTRUCT = TMeasureItemStruct;

enum TButtonStyle { bsPushButton, bsCommandLink, bsSplitButton };

/// A push button. A click sets the parent form's ModalResult to the button's, then runs OnClick.
/// Enter clicks the focused button, or else the form's default button; Esc clicks the form's
/// cancel button. Space presses and releases the focused button.
class TButton : public TCustomControl {
    RTL_CLASS(TButton, TCustomControl)
    explicit TButton(TComponent* owner);
    ~TButton() override;

    bool Default() const { return FDefault; }
    void SetDefault(bool v);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool v) { FCancel = v; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult v) { FModalResult = v; }

    void SetEnabled(bool v) override;
    /// Sets the form's ModalResult, then runs OnClick.
    void Click() override;
    /// True while the button shows pressed.
    bool Down() const { return FDown; }
    /// True while the button is the active default button of its form.
    bool IsActiveDefault() const { return FActiveDefault; }

protected:
    /// The window style; BS_OWNERDRAW makes the button draw itself through CN_DRAWITEM. Asked
    /// once, before the first paint.
    virtual void CreateParams(TCreateParams& params);
    /// The platform tells the button that it becomes (true) or stops being the active default
    /// button: it has the focus, or it is the form's default button while no button has it.
    virtual void SetButtonStyle(bool ADefault);

    void Dispatch(TMessage& message) override;
    void Paint() override;
    void FontChanged() override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void KeyUp(unsigned short& key, TShiftState shift) override;

private:
    bool OwnerDraw();
    /// Enter is this button's: it has the focus, or it is the default while no button has it.
    bool TakesEnter() const;
    void SetDown(bool v);
    void PaintStandard();
    /// Recomputes which button of `form` is the active default one.
    static void UpdateDefaults(TControl* form);

    bool FDefault = false, FCancel = false;
    TModalResult FModalResult = mrNone;
    bool FDown = false;      // shown pressed
    bool FTracking = false;  // the left button went down on the button
    bool FSpaceDown = false;
    bool FActiveDefault = false;
    bool FParamsKnown = false;
    TCreateParams FParams;
};
