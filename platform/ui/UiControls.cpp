/*
 * Keeps each control's state in a TControlPrivate and mirrors it onto a Qt widget. A setter stores
 * the value, pushes it to the widget, then tells whoever depends on it: bounds, alignment and
 * visibility make the parent run Realign, while colour and font travel down to the children that
 * still inherit them. Windowed controls also get a number in a locked handle table, through which
 * they are found from outside. Messages go from WndProc through Dispatch to DefaultHandler, and
 * self-drawing controls bind their canvas to the running paint just for the length of Paint.
 * Destruction depends on order: handle first, then children, then the link to the parent, and the
 * widget last.
 */
#include "platform/ui/UiControls.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

// --- window registry ---------------------------------------------------------------------------
// Handles are numbers, never addresses, so that a handle of a destroyed window can never reach a
// new window at the same address. Workers post to handles, hence the lock.

namespace {

// Guards g_windows alone. The capture handle and the key target below are plain variables outside
// this lock.
std::mutex g_windowsMutex;
std::unordered_map<HWND, TWinControl*> g_windows;
// fetch_add answers the old value, so handles run 0x1000, 0x1004, 0x1008 and so on. Starting above
// zero leaves null free to mean "no window".
std::atomic<uintptr_t> g_nextHandle{0x1000};
HWND g_capture = nullptr;
TControl* g_keyTarget = nullptr;

// Runs from the TWinControl constructor, so the pointer is already in the table while the derived
// part of the control is still to be built.
HWND RegisterWindow(TWinControl* c)
{
    HWND h = reinterpret_cast<HWND>(g_nextHandle.fetch_add(4));
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    g_windows[h] = c;
    return h;
}

void UnregisterWindow(HWND h)
{
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    g_windows.erase(h);
}

} // namespace

namespace ui_detail {

// Null and handles of destroyed windows are simply not in the table and answer null. The lock
// covers the search, not the life of the control found.
TWinControl* LookupWindow(HWND wnd)
{
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    auto it = g_windows.find(wnd);
    return it == g_windows.end() ? nullptr : it->second;
}

HWND CaptureHandle() { return g_capture; }
void SetCaptureHandle(HWND h) { g_capture = h; }
TControl* KeyTarget() { return g_keyTarget; }
void SetKeyTarget(TControl* c) { g_keyTarget = c; }

// Climbs from any Qt widget to the nearest one that belongs to a control, so a plain Qt child
// inside a control leads to that control. The answer is also null when the widget found has
// already lost its control to the destructor.
TControl* ControlOfWidget(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        // Tested before the window check below, because a form's own widget is a window too and
        // must be found, not rejected.
        if (auto* u = dynamic_cast<TUiWidget*>(w))
            return u->control;
        // A window of the platform's own (a file or colour dialog over a form) is no control of
        // the form it stands on: its keys and clicks are its own. A pop-up (a combo box's open
        // list) belongs to the control that opened it.
        if (w->isWindow() && w->windowType() != Qt::Popup)
            return nullptr;
    }
    return nullptr;
}

} // namespace ui_detail

// --- private -----------------------------------------------------------------------------------

TControlPrivate::TControlPrivate(TControl* q_, bool topLevel_)
    : q(q_), widget(nullptr), topLevel(topLevel_)
{
    // Qt refuses to build a widget before its application object exists, so the widget is created
    // here in the body and not in the initialiser list.
    EnsureQtApplication();
    widget = new TUiWidget(q_, topLevel_);
}

void TControlPrivate::ApplyGeometry()
{
    if (topLevel)
        return; // a form places its window itself
    // Only the widget's size is held at zero or more. A width of -5 stays -5 in the fields, so
    // Width() can answer a negative number while the widget is 0 wide.
    widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void TControlPrivate::ApplyColor()
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    // The font's colour is part of the palette, so a font change has to come through here as well
    // as a colour change.
    pal.setColor(QPalette::WindowText, ToQColor(font.Color()));
    widget->setPalette(pal);
    widget->update();
}

void TControlPrivate::ApplyVisible()
{
    if (topLevel)
        return; // forms show through Show/Hide of their own
    // A Qt widget without a parent would open as a window of its own on the desktop, so a control
    // that is not placed yet stays hidden whatever its visible flag says.
    widget->setVisible(visible && parent != nullptr);
}

void TControlPrivate::AdoptParentFont()
{
    if (!parentFont || !parent)
        return;
    // Tells the font's OnChange handler that this change comes from the parent. Without the flag
    // the handler would clear parentFont and the control would stop following its parent after the
    // first adoption.
    settingParentFont = true;
    font.Assign(parent->Font());
    settingParentFont = false;
}

void TControlPrivate::AdoptParentColor()
{
    // An equal colour ends the descent here. Otherwise ColorChanged passes the new colour on to
    // this control's own children, and so on down the tree.
    if (!parentColor || !parent || parent->Color() == color)
        return;
    color = parent->Color();
    q->ColorChanged();
}

void TControlPrivate::NotifyChildrenFont()
{
    for (TControl* c : children)
        if (c->d->parentFont)
            c->d->AdoptParentFont();
}

void TControlPrivate::NotifyChildrenColor()
{
    for (TControl* c : children)
        c->d->AdoptParentColor();
}

// --- TControl ----------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TControl(owner, false) {}

TControl::TControl(TComponent* owner, bool topLevel)
    : TComponent(owner), d(std::make_unique<TControlPrivate>(this, topLevel))
{
    // Catches changes made directly on the object that Font() hands out, not just those through
    // SetFont. A change from outside ends the inheritance, one made by AdoptParentFont does not;
    // both refresh the widget and the children.
    d->font.OnChange = [this](TObject*) {
        if (!d->settingParentFont)
            d->parentFont = false;
        FontChanged();
    };
    // An explicit hide keeps Qt from showing the widget along with its parent; ApplyVisible
    // decides that once the control is placed.
    if (!topLevel)
        d->widget->hide();
}

TControl::~TControl()
{
    // g_capture is tested first because a control without a handle would otherwise match the null
    // that stands for no capture.
    if (g_capture && d->hwnd == g_capture)
        ReleaseCapture();
    // The parent's destructor relies on this removal: it deletes its last child until the list is
    // empty.
    if (d->parent) {
        auto& sib = d->parent->d->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        d->parent = nullptr;
    }
    // The handler captures this and calls a virtual method, so it must not run during the rest of
    // the destruction.
    d->font.OnChange = nullptr;
    TUiWidget* w = d->widget;
    // The widget can outlive the control, so the link is cut before hide() can cause further
    // events.
    w->control = nullptr;
    w->hide();
    // A window deleted from inside one of its own events goes when that event is done.
    if (w->eventDepth > 0) {
        // Detached from its parent widget, which would otherwise delete it along with itself while
        // its event is still on the call stack.
        w->setParent(nullptr);
        w->deleteLater();
    } else {
        delete w;
    }
}

TWinControl* TControl::Parent() const { return d->parent; }

void TControl::SetParent(TWinControl* parent)
{
    if (parent == d->parent)
        return;
    if (parent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    if (d->parent) {
        auto& sib = d->parent->d->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        TWinControl* old = d->parent;
        // Cleared before the old parent lays itself out, so that the remaining controls close the
        // gap this one leaves.
        d->parent = nullptr;
        if (!d->topLevel)
            d->widget->setParent(nullptr);
        old->Realign();
    }
    d->parent = parent;
    if (parent) {
        parent->d->children.push_back(this);
        // A form placed on a control joins the list of children but keeps its own top-level
        // window.
        if (!d->topLevel)
            d->widget->setParent(parent->d->widget);
        // Qt hides a widget when its parent changes, so visibility is applied again, and only
        // after geometry, font and colour, so that it first appears in its final look. ApplyColor
        // is called outright because AdoptParentColor does nothing when the colours are already
        // equal.
        d->ApplyGeometry();
        d->AdoptParentFont();
        d->AdoptParentColor();
        d->ApplyColor();
        d->ApplyVisible();
        parent->Realign();
    }
}

int TControl::Left() const { return d->left; }
int TControl::Top() const { return d->top; }
int TControl::Width() const { return d->width; }
int TControl::Height() const { return d->height; }
void TControl::SetLeft(int v) { SetBounds(v, d->top, d->width, d->height); }
void TControl::SetTop(int v) { SetBounds(d->left, v, d->width, d->height); }
void TControl::SetWidth(int v) { SetBounds(d->left, d->top, v, d->height); }
void TControl::SetHeight(int v) { SetBounds(d->left, d->top, d->width, v); }
TRect TControl::BoundsRect() const { return Bounds(d->left, d->top, d->width, d->height); }

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == d->left && top == d->top && width == d->width && height == d->height)
        return;
    const bool resized = width != d->width || height != d->height;
    d->left = left;
    d->top = top;
    d->width = width;
    d->height = height;
    d->ApplyGeometry();
    // An aligned control is put back in line at once. With alTop in a parent 200 wide,
    // SetWidth(50) ends at 200 again, whereas a new height stays and moves the others. The
    // aligning test keeps the parent's own placing from starting another layout.
    if (d->parent && d->align != alNone && !d->parent->d->aligning)
        d->parent->Realign();
    // A hidden window gets its resize event only when shown; its controls are laid out now so
    // that code sizing and scrolling them before that sees the real sizes.
    if (resized && !d->widget->isVisible())
        if (auto* w = dynamic_cast<TWinControl*>(this))
            w->Realign();
}

void TControl::ChangeScale(int m, int d)
{
    // Two negative values make a positive factor, so -3 / -2 is treated as 3 / 2. If just one is
    // negative, or either is zero, the next test leaves everything unscaled.
    if (m < 0 && d < 0) {
        m = -m;
        d = -d;
    }
    if (m <= 0 || d <= 0 || m == d)
        return;
    // The product is formed in 64 bits so that it cannot overflow an int, and the division cuts
    // toward zero: at 3 / 2, 101 becomes 151 and -11 becomes -16.
    auto scale = [m, d](int v) { return int(int64_t(v) * m / d); };
    SetBounds(scale(Left()), scale(Top()), scale(Width()), scale(Height()));
    // An inherited font is left to the parent, which scales its own before it reaches the
    // children. Scaling it here too would apply the factor twice and end ParentFont.
    if (!ParentFont())
        Font()->SetHeight(scale(Font()->Height()));
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            w->Controls(i)->ChangeScale(m, d);
}

TAlign TControl::Align() const { return d->align; }

void TControl::SetAlign(TAlign v)
{
    if (v == d->align)
        return;
    d->align = v;
    if (d->parent)
        d->parent->Realign();
}

// In the base class the client area is the whole control. Realign goes through these virtual
// methods, so a class with a border or bars can narrow the space its children get.
int TControl::ClientWidth() const { return d->width; }
int TControl::ClientHeight() const { return d->height; }
void TControl::SetClientWidth(int v) { SetWidth(v); }
void TControl::SetClientHeight(int v) { SetHeight(v); }

TPoint TControl::ClientToScreen(TPoint p) const
{
    const QPoint g = d->widget->mapToGlobal(QPoint(p.X, p.Y));
    return {g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    const QPoint l = d->widget->mapFromGlobal(QPoint(p.X, p.Y));
    return {l.x(), l.y()};
}

TColor TControl::Color() const { return d->color; }

void TControl::SetColor(TColor v)
{
    // Cleared before the comparison, so that setting the colour the control already shows still
    // detaches it from later changes of the parent's colour.
    d->parentColor = false;
    if (v == d->color)
        return;
    d->color = v;
    ColorChanged();
}

bool TControl::ParentColor() const { return d->parentColor; }

void TControl::SetParentColor(bool v)
{
    if (v == d->parentColor)
        return;
    d->parentColor = v;
    // Switching on takes the parent's colour at once; switching off does nothing more, so the
    // control keeps the colour it last took over.
    d->AdoptParentColor();
}

TFont* TControl::Font() const { return &d->font; }
bool TControl::ParentFont() const { return d->parentFont; }

void TControl::SetParentFont(bool v)
{
    if (v == d->parentFont)
        return;
    d->parentFont = v;
    d->AdoptParentFont();
}

const AnsiString& TControl::Caption() const { return d->caption; }

void TControl::SetCaption(const AnsiString& v)
{
    if (v == d->caption)
        return;
    d->caption = v;
    TextChanged();
}

bool TControl::Visible() const { return d->visible; }

void TControl::SetVisible(bool v)
{
    if (v == d->visible)
        return;
    d->visible = v;
    d->ApplyVisible();
    // Realign skips controls whose visible flag is off, so hiding an aligned control gives its
    // space to its siblings and showing it takes the space back.
    if (d->parent && d->align != alNone)
        d->parent->Realign();
}

bool TControl::Showing() const { return d->widget->isVisible(); }
// Answers the control's own flag, which stays true under a disabled parent; CanFocus is the one
// that looks at the whole chain.
bool TControl::Enabled() const { return d->enabled; }

void TControl::SetEnabled(bool v)
{
    if (v == d->enabled)
        return;
    d->enabled = v;
    d->widget->setEnabled(v);
    Invalidate();
}

const AnsiString& TControl::Hint() const { return d->hint; }

void TControl::SetHint(const AnsiString& v)
{
    d->hint = v;
    d->widget->setToolTip(d->showHint ? ToQ(v) : QString());
}

bool TControl::ShowHint() const { return d->showHint; }

void TControl::SetShowHint(bool v)
{
    d->showHint = v;
    // Runs the stored text through SetHint again, which puts the tooltip on the widget or takes it
    // off. The text itself is kept while hints are off.
    SetHint(d->hint);
}

TPopupMenu* TControl::PopupMenu() const { return d->popupMenu; }
void TControl::SetPopupMenu(TPopupMenu* menu) { d->popupMenu = menu; }
TControlStyle TControl::ControlStyle() const { return d->style; }
void TControl::SetControlStyle(TControlStyle v) { d->style = v; }
int TControl::Cursor() const { return d->cursor; }
void TControl::SetCursor(int v)
{
    d->cursor = v;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (v) {
    case crCross: shape = Qt::CrossCursor; break;
    case crIBeam: shape = Qt::IBeamCursor; break;
    case crSizeNS: shape = Qt::SizeVerCursor; break;
    case crSizeWE: shape = Qt::SizeHorCursor; break;
    case crHourGlass: shape = Qt::WaitCursor; break;
    case crNo: shape = Qt::ForbiddenCursor; break;
    case crHSplit: shape = Qt::SplitHCursor; break;
    case crVSplit: shape = Qt::SplitVCursor; break;
    case crHandPoint: shape = Qt::PointingHandCursor; break;
    default: break;
    }
    // Unsetting lets the widget take over its parent's cursor. A number not listed above gets the
    // arrow set explicitly, which hides the parent's cursor.
    if (v == crDefault)
        d->widget->unsetCursor();
    else
        d->widget->setCursor(shape);
}

void TControl::Invalidate() { d->widget->update(); }

void TControl::Update()
{
    // repaint() draws before it returns, whereas update() in Invalidate just queues a paint.
    if (d->widget->isVisible())
        d->widget->repaint();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::BringToFront()
{
    // A form in an offscreen run is activated without being raised. Raising changes only the
    // stacking of widgets, not the list of children, so layout and tab order stay as they were.
    if (!d->topLevel || !Application()->Offscreen())
        d->widget->raise();
    if (d->topLevel)
        d->widget->activateWindow();
}

void TControl::SendToBack() { d->widget->lower(); }

bool TControl::MouseCapture() const { return d->hwnd && g_capture == d->hwnd; }

void TControl::SetMouseCapture(bool v)
{
    if (v == MouseCapture())
        return;
    // Past the test above, a request to release means this control holds the capture, so the
    // capture of another window is never dropped here. A control without a handle cannot take it.
    if (v && d->hwnd)
        ::SetCapture(d->hwnd);
    else if (!v)
        ::ReleaseCapture();
}

intptr_t TControl::Perform(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }
void TControl::Dispatch(TMessage& message) { DefaultHandler(message); }

// Climbs to the very top, starting with the control itself, so a form without a parent answers
// itself and a form placed on another control answers the outer one. A top that is not a form
// gives null.
TCustomForm* TControl::GetParentForm() const
{
    const TControl* c = this;
    while (c->d->parent)
        c = c->d->parent;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    // Stays false when there is no handler or the handler leaves it alone.
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TControl::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TControl::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::TextChanged()
{
    if (d->topLevel)
        d->widget->setWindowTitle(ToQ(d->caption));
    Invalidate();
}

void TControl::ColorChanged()
{
    d->ApplyColor();
    d->NotifyChildrenColor();
}

void TControl::FontChanged()
{
    d->widget->setFont(ToQFont(d->font));
    // Needed because ApplyColor carries the font's colour to the widget.
    d->ApplyColor();
    d->NotifyChildrenFont();
}

void TControl::PaintControl()
{
    // Fills just the part being repainted. A csOpaque control covers its own area, so the fill
    // would be wasted and could show as flicker.
    if (d->painter && !(d->style & csOpaque))
        d->painter->fillRect(d->paintRegion.boundingRect(), ToQColor(d->color));
}

// --- TWinControl -------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, false) {}

TWinControl::TWinControl(TComponent* owner, bool topLevel) : TControl(owner, topLevel)
{
    d->hwnd = RegisterWindow(this);
    // Clicks give focus but the Tab key does not, until SetTabStop or SetClickFocus chooses
    // another policy.
    d->widget->setFocusPolicy(Qt::ClickFocus);
}

TWinControl::~TWinControl()
{
    // Taken out of the table first, so that the handle finds nothing while the children go. Each
    // child's destructor removes itself from the list, which is what ends the loop below.
    UnregisterWindow(d->hwnd);
    // The parent frees its child controls, as the platform does.
    while (!d->children.empty())
        delete d->children.back();
}

HWND TWinControl::Handle() const { return d->hwnd; }
TWinControl* TWinControl::FindControl(HWND wnd) { return LookupWindow(wnd); }
int TWinControl::ControlCount() const { return int(d->children.size()); }

TControl* TWinControl::Controls(int index) const
{
    // The index follows the order in which controls were placed on this parent. With three
    // children 0 to 2 are valid, and -1 or 3 throws.
    if (index < 0 || index >= ControlCount())
        throw EListError(rtl_detail::ListIndexError(index));
    return d->children[size_t(index)];
}

void TWinControl::Realign()
{
    // Placing a child can lead back here through SetBounds; the flag turns such a nested call into
    // nothing.
    if (d->aligning)
        return;
    d->aligning = true;
    // Clears the flag on every way out, including an exception from a child's SetBounds. Left set,
    // it would block all later layouts.
    struct TDone {
        TControlPrivate* d;
        ~TDone() { d->aligning = false; }
    } done{d.get()};
    // The space still free, which each placed control shrinks. In a 300 x 200 client area a top
    // bar 20 high, a bottom bar 30 high and a left panel 50 wide leave the alClient control at
    // (50, 20), 250 x 150.
    TRect r = ClientRect();
    auto place = [&](TAlign which) {
        // The matches are collected first because SetBounds is virtual and can run code that
        // changes the list of children.
        std::vector<TControl*> list;
        for (TControl* c : d->children)
            if (c->d->align == which && c->d->visible)
                list.push_back(c);
        for (TControl* c : list) {
            const int w = c->Width(), h = c->Height();
            switch (which) {
            case alTop: c->SetBounds(r.Left, r.Top, r.Width(), h); r.Top += h; break;
            case alBottom: c->SetBounds(r.Left, r.Bottom - h, r.Width(), h); r.Bottom -= h; break;
            case alLeft: c->SetBounds(r.Left, r.Top, w, r.Height()); r.Left += w; break;
            case alRight: c->SetBounds(r.Right - w, r.Top, w, r.Height()); r.Right -= w; break;
            case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
            default: break;
            }
        }
    };
    // The order decides who gets the corners: top and bottom bars span the full width, left and
    // right panels fit between them, and alClient takes the rest. Several alClient controls all
    // get the same rectangle.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient})
        place(a);
}

void TWinControl::SetFocus()
{
    // inner, when set, is the widget that takes the keyboard in place of the control's own, so
    // focus must go there.
    QWidget* w = d->inner ? d->inner : d->widget;
    if (d->topLevel)
        w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    // Matches this control's own widgets only; focus in a child control does not count.
    QWidget* f = QApplication::focusWidget();
    return f && (f == d->widget || (d->inner && f == d->inner));
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled control anywhere up the parent chain is enough to refuse. The flags
    // are read, not the screen state, so a form that is not shown refuses as well.
    for (const TControl* c = this; c; c = c->d->parent)
        if (!c->d->visible || !c->d->enabled)
            return false;
    return true;
}

bool TWinControl::TabStop() const { return d->tabStop; }

void TWinControl::SetTabStop(bool v)
{
    // A tab stop takes focus by Tab and by click whatever clickFocus says; clickFocus matters just
    // for controls that are no tab stop.
    d->tabStop = v;
    (d->inner ? d->inner : d->widget)->setFocusPolicy(v ? Qt::StrongFocus : d->clickFocus ? Qt::ClickFocus : Qt::NoFocus);
}

void TWinControl::SetClickFocus(bool v)
{
    d->clickFocus = v;
    // Applies the focus policy anew with the tab stop unchanged.
    SetTabStop(d->tabStop);
}

// A number set by SetTabOrder wins; otherwise the answer is the position among the siblings that
// have a handle. For a label, an edit, another label and a second edit, none of them set, the
// edits answer 0 and 1.
int TWinControl::TabOrder() const
{
    if (!d->parent)
        return d->tabOrder;
    int i = 0;
    for (TControl* c : d->parent->d->children)
        if (c->d->hwnd) {
            if (c == this)
                return d->tabOrder >= 0 ? d->tabOrder : i;
            ++i;
        }
    return -1;
}

void TWinControl::SetTabOrder(int v)
{
    d->tabOrder = v;
    if (!d->parent)
        return;
    // Chain the windowed siblings in tab order for Qt's focus navigation.
    std::vector<TWinControl*> list;
    for (TControl* c : d->parent->d->children)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            list.push_back(w);
    // Stable, so that siblings with equal numbers keep their order among the children.
    std::stable_sort(list.begin(), list.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    // Qt links two widgets per call, so the pairs go from front to back to form one chain.
    for (size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(list[i - 1]->d->widget, list[i]->d->widget);
}

// The key is passed by reference here and in KeyUp and KeyPress, so that whatever the handler
// writes into it reaches the caller.
void TWinControl::KeyDown(unsigned short& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(unsigned short& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// --- painting controls -------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), FCanvas(std::make_unique<TCanvas>())
{
    // Gives the canvas the control's font for measuring text before the first paint; later changes
    // arrive with each paint.
    FCanvas->Font()->Assign(Font());
}

TCustomControl::~TCustomControl() = default;
TCanvas* TCustomControl::Canvas() const { return FCanvas.get(); }
void TCustomControl::Paint() {}

namespace {

// What the controls that draw themselves share: for the time of `paint`, the canvas draws on the
// paint in progress with the control's font and colour.
void PaintOnCanvas(TControl& control, TCanvas& canvas, const std::function<void()>& paint)
{
    TControlPrivate* p = control.Private();
    // Set anew for each paint, so a font or brush colour that Paint changed does not carry over
    // into the next one.
    canvas.Font()->Assign(control.Font());
    canvas.Brush()->SetColor(control.Color());
    BindPainter(&canvas, p->painter, QRect(0, 0, control.Width(), control.Height()), p->paintRegion);
    // Unbinds even when paint throws; otherwise the canvas would keep a painter that is valid only
    // for the paint in progress.
    struct TUnbind {
        TCanvas* c;
        ~TUnbind() { UnbindPainter(c); }
    } unbind{&canvas};
    paint();
}

} // namespace

void TCustomControl::PaintControl()
{
    // Without a paint in progress there is no painter to bind, so Paint is not called at all.
    if (!Private()->painter)
        return;
    // The background goes first, so that what Paint draws lies on top of it.
    TControl::PaintControl();
    PaintOnCanvas(*this, *FCanvas, [this] { Paint(); });
}

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), FCanvas(std::make_unique<TCanvas>())
{
}

TGraphicControl::~TGraphicControl() = default;
TCanvas* TGraphicControl::Canvas() const { return FCanvas.get(); }
void TGraphicControl::Paint() {}

void TGraphicControl::PaintControl()
{
    // Works as in TCustomControl: no painter, no Paint; otherwise the background and then the
    // control's own drawing.
    if (!Private()->painter)
        return;
    TControl::PaintControl();
    PaintOnCanvas(*this, *FCanvas, [this] { Paint(); });
}
