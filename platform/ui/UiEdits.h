#pragma once
// Standard controls with a window-system widget inside: edit, memo, date-time picker and combo
// box. Each keeps a border ring of its own (painted on WM_NCPAINT) around the widget in its
// client area, and paints a layer over the widget (PaintWindow) that derived controls extend.

#include <memory>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiStdCtrls.h"

// Notifications reflected to a control as CN_COMMAND (HIWORD of WParam: the code).
constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned CBN_DROPDOWN = 7;
constexpr unsigned CBN_CLOSEUP = 8;

class TStdControlPrivate;
struct TComboBoxData;

/// A windowed control whose face is a widget of the window system. The window is Width by
/// Height; with a single border style a 2-pixel ring (the non-client area) surrounds the
/// client area, in which the widget lies.
///
/// Painting order: WM_NCPAINT paints the ring (the default handler draws a sunken edge), the
/// widget paints the face, then PaintWindow paints over the whole window. While these run,
/// WindowCanvas draws on the whole window in window coordinates.
class TWinStdControl : public TWinControl {
    RTL_CLASS(TWinStdControl, TWinControl)
    explicit TWinStdControl(TComponent* owner);
    ~TWinStdControl() override;
    TStdControlPrivate* StdPrivate() const { return s.get(); }

    TBorderStyle BorderStyle() const;
    void SetBorderStyle(TBorderStyle v);
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetBounds(int left, int top, int width, int height) override;
    /// Repaints the whole window, border ring included.
    void Invalidate() override;
    /// A canvas over the whole window while it paints; a measuring canvas otherwise.
    TCanvas* WindowCanvas() const;

    TNotifyEvent OnChange;

protected:
    void DefaultHandler(TMessage& message) override;
    void PaintControl() override;
    void FontChanged() override;
    void ColorChanged() override;
    /// Paints over the widget after it painted, on WindowCanvas. Does nothing here.
    virtual void PaintWindow(HDC dc);
    /// The width of the ring on each side (0 without a border).
    virtual int BorderWidth() const;
    /// The space the widget's scroll bars take at the right and at the bottom.
    virtual int VScrollWidth() const { return 0; }
    virtual int HScrollHeight() const { return 0; }
    /// Places the widget in the client area again (after a border or scroll bar change).
    void LayoutInner();
    /// Fires OnChange.
    virtual void Change();


private:
    friend class TStdControlPrivate;
    std::unique_ptr<TStdControlPrivate> const s;
};

// --- edit and memo -----------------------------------------------------------------------------

/// The single-line edit.
class TCustomEdit : public TWinStdControl {
    RTL_CLASS(TCustomEdit, TWinStdControl)
    explicit TCustomEdit(TComponent* owner);
    ~TCustomEdit() override;
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    int MaxLength() const;
    void SetMaxLength(int v);

protected:
    void TextChanged() override;
};

class TEdit : public TCustomEdit {
    RTL_CLASS(TEdit, TCustomEdit)
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

/// The multi-line edit. Its scroll bars lie inside the border ring at the right and bottom.
class TMemo : public TWinStdControl {
    RTL_CLASS(TMemo, TWinStdControl)
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    TScrollStyle ScrollBars() const;
    void SetScrollBars(TScrollStyle v);
    bool WordWrap() const;
    void SetWordWrap(bool v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    int ClientWidth() const override;
    int ClientHeight() const override;

protected:
    void TextChanged() override;
    void DefaultHandler(TMessage& m) override;
    int VScrollWidth() const override;
    int HScrollHeight() const override;
};

// --- date-time picker --------------------------------------------------------------------------

/// A date picker; it shows the date in the locale's short date form.
class TDateTimePicker : public TWinStdControl {
    RTL_CLASS(TDateTimePicker, TWinStdControl)
    explicit TDateTimePicker(TComponent* owner);
    ~TDateTimePicker() override;
    TDateTime Date() const;
    void SetDate(TDateTime v);
    /// The text the picker shows now.
    AnsiString DisplayText() const;
};

// --- combo box ---------------------------------------------------------------------------------

enum TComboBoxStyle { csDropDownList, csOwnerDrawFixed, csDropDown };

/// The drop-down list box (its text is always one of its items). The list and its selection
/// field are drawn by DrawItem, which owner-drawn descendants override. Dropping the list down
/// and closing it reach the control as CN_COMMAND with CBN_DROPDOWN and CBN_CLOSEUP.
/// With the csDropDown style the field is an edit: Text is what it shows, typing fires OnChange
/// (as choosing an item does) and MaxLength limits what can be typed.
class TCustomComboBox : public TWinStdControl {
    RTL_CLASS(TCustomComboBox, TWinStdControl)
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    /// The items (owned); changes show at once.
    TStrings* Items() const;
    int ItemIndex() const;
    void SetItemIndex(int v);
    bool DroppedDown() const;
    void SetDroppedDown(bool v);
    int DropDownCount() const;
    void SetDropDownCount(int v);
    bool Sorted() const;
    void SetSorted(bool v);
    TComboBoxStyle Style() const;
    void SetStyle(TComboBoxStyle v);
    /// Characters that may be typed into a csDropDown field; 0 for no limit.
    int MaxLength() const;
    void SetMaxLength(int v);
    /// The height of a list item; the selection field takes SelectionHeight.
    virtual int ItemHeight() const;
    void SetItemHeight(int v);
    int SelectionHeight() const;
    void SetSelectionHeight(int v);
    /// Draw-item canvas: set up by the control before each DrawItem.
    TCanvas* Canvas() const;

    TNotifyEvent OnDropDown;

    /// Internal: draws item `index` (-1: none) into `rect` of `canvas`.
    void PaintItem(TCanvas* canvas, int index, const TRect& rect, TOwnerDrawState state);

protected:
    /// Draws item `index` into `rect` on Canvas (brush and font prepared for the state): the
    /// default fills the rectangle and writes the text.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    void DefaultHandler(TMessage& message) override;
    int BorderWidth() const override { return 0; }
    void FontChanged() override;
    void TextChanged() override;
    void SyncItems();
    void ApplyHeights();

public:
    TComboBoxData* ComboData() const { return c.get(); }

private:
    std::unique_ptr<TComboBoxData> const c;
};
