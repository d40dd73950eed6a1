/*
 * Implements a label that can size itself to its caption and hand its accelerator key to another
 * control, a list of equally sized images, a tray icon and a timer. The label measures and paints
 * through the same DrawText flags. The image list cuts what is added into ARGB pieces, which are
 * later read back by index. The tray icon and the timer wrap Qt objects and turn their signals
 * into events, catching exceptions on the way. Controls and menus that are pointed to but not
 * owned are dropped through free notifications.
 */
#include "platform/ui/UiStdCtrls.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiStdCtrls_p.h"

using namespace ui_detail;

// --- label -------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner)
{
    SetParentColor(true);
    SetBounds(0, 0, 65, 17);
}

// Each setter measures again before it repaints. AdjustBounds does nothing without AutoSize, so
// Invalidate is still needed to show the new value.
#define UI_LABEL_SETTER(Name, Field, Type)                                                        \
    void TLabel::Set##Name(Type v)                                                                \
    {                                                                                             \
        if (Field == v)                                                                           \
            return;                                                                               \
        Field = v;                                                                                \
        AdjustBounds();                                                                           \
        Invalidate();                                                                             \
    }
UI_LABEL_SETTER(AutoSize, FAutoSize, bool)
UI_LABEL_SETTER(Alignment, FAlignment, TAlignment)
UI_LABEL_SETTER(Layout, FLayout, TTextLayout)
UI_LABEL_SETTER(WordWrap, FWordWrap, bool)
UI_LABEL_SETTER(Transparent, FTransparent, bool)
UI_LABEL_SETTER(ShowAccelChar, FShowAccelChar, bool)
#undef UI_LABEL_SETTER

unsigned TLabel::TextFlags() const
{
    // Shared by AdjustBounds and Paint: if the two used different flags, the measured size would
    // no longer fit the text as drawn.
    unsigned f = DT_EXPANDTABS;
    if (FWordWrap)
        f |= DT_WORDBREAK;
    if (!FShowAccelChar)
        f |= DT_NOPREFIX;
    if (FAlignment == taCenter)
        f |= DT_CENTER;
    else if (FAlignment == taRightJustify)
        f |= DT_RIGHT;
    return f;
}

void TLabel::AdjustBounds()
{
    if (!FAutoSize)
        return;
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    // An empty caption is measured as one space, so the label keeps the height of a line instead
    // of collapsing to nothing.
    AnsiString text = Caption().empty() ? AnsiString(" ") : Caption();
    // When wrapping, the present width is the limit at which lines break; otherwise the rectangle
    // starts at 0 and DT_CALCRECT widens it to the text.
    TRect r(0, 0, FWordWrap ? Width() : 0, 0);
    DrawText(c->Handle(), text, -1, &r, TextFlags() | DT_CALCRECT);
    // The edge or middle the text is aligned to stays in place. A label at 10 that shrinks from 65
    // to 45 wide moves to 30 when right-aligned and to 20 when centred.
    int left = Left();
    if (FAlignment == taRightJustify)
        left = Left() + Width() - r.Width();
    else if (FAlignment == taCenter)
        left = Left() + (Width() - r.Width()) / 2;
    SetBounds(left, Top(), r.Width(), r.Height());
}

void TLabel::SetFocusControl(TWinControl* v)
{
    if (v == FFocusControl)
        return;
    // The old control's notification is withdrawn before the new one is asked for, so only the
    // control now pointed to reports its end here.
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = v;
    if (v)
        v->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    // The control is being destroyed or removed; keeping the pointer would let a later accelerator
    // key reach a dead object.
    if (operation == opRemove && component == FFocusControl)
        FFocusControl = nullptr;
}

char TLabel::AccelChar() const
{
    return ui_detail::AccelCharOf(Caption());
}

// Finds the character after the first single '&', or 0 if there is none. A doubled "&&" stands for
// a literal ampersand and is stepped over as a pair, so "A && &B" gives 'B'. The loop stops one
// short of the end, so a trailing '&' marks nothing and text[i + 1] stays in range.
char ui_detail::AccelCharOf(const AnsiString& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] != '&')
                return text[i + 1];
            ++i;
        }
    return 0;
}

bool ui_detail::IsAccel(unsigned ch, const AnsiString& caption)
{
    const char accel = AccelCharOf(caption);
    // Codes above 0xFF are refused before the cast, which would otherwise cut 0x141 down to 0x41
    // and take it for 'A'.
    return accel && ch <= 0xFF &&
           AnsiUpperChar(static_cast<unsigned char>(accel)) == AnsiUpperChar(static_cast<unsigned char>(ch));
}

// Searches the parent's controls depth first, in list order, for a label whose accelerator is `ch`
// in either case, and focuses the control that label names. Returns true at the first success,
// which ends the search at every level. A matching label whose target cannot take the focus is
// passed over, so a later label with the same key still gets its chance.
bool ui_detail::LabelAccelerator(TWinControl* parent, char ch)
{
    const unsigned char wanted = AnsiUpperChar(static_cast<unsigned char>(ch));
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // Skipping a hidden or disabled container also leaves out everything inside it.
        if (!c->Showing() || !c->Enabled())
            continue;
        if (auto* label = dynamic_cast<TLabel*>(c)) {
            TWinControl* target = label->FocusControl();
            // Without ShowAccelChar the '&' is drawn as plain text, so it must not act as a key
            // either.
            const char accel = label->ShowAccelChar() ? label->AccelChar() : 0;
            if (accel && target && AnsiUpperChar(static_cast<unsigned char>(accel)) == wanted &&
                target->CanFocus()) {
                target->SetFocus();
                // As from Tab: an edit reached by its label shows its text selected.
                QWidget* f = target->Private()->widget->window()->focusWidget();
                if (auto* line = qobject_cast<QLineEdit*>(f))
                    line->selectAll();
                else if (auto* combo = qobject_cast<QComboBox*>(f); combo && combo->lineEdit())
                    combo->lineEdit()->selectAll();
                return true;
            }
        } else if (auto* w = dynamic_cast<TWinControl*>(c); w && LabelAccelerator(w, ch)) {
            return true;
        }
    }
    return false;
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    if (!FTransparent) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(ClientRect());
    }
    c->Brush()->SetStyle(bsClear);
    TRect r = ClientRect();
    unsigned flags = TextFlags();
    if (FLayout != tlTop) {
        // DT_CALCRECT overwrites the rectangle it is given, so the height is measured on a copy.
        // Text 16 high in a label 40 high moves down by 12 when centred and by 24 at the bottom.
        TRect calc = r;
        DrawText(c->Handle(), Caption(), -1, &calc, flags | DT_CALCRECT);
        const int dy = FLayout == tlCenter ? (r.Height() - calc.Height()) / 2 : r.Height() - calc.Height();
        OffsetRect(r, 0, dy);
    }
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    DrawText(c->Handle(), Caption(), -1, &r, flags);
}

void TLabel::TextChanged()
{
    // The new caption is measured first, so the base class handles the change with the label
    // already at its new size.
    AdjustBounds();
    TGraphicControl::TextChanged();
}

void TLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    AdjustBounds();
}

// --- image list --------------------------------------------------------------------------------

TImageList::TImageList(TComponent* owner) : TComponent(owner), d(std::make_unique<TImageListPrivate>()) {}
TImageList::~TImageList() = default;

int TImageList::Width() const { return d->width; }
int TImageList::Height() const { return d->height; }

void TImageList::SetWidth(int v)
{
    if (v == d->width || v < 1)
        return;
    d->width = v;
    // The stored images were cut to the old size, and Draw and GetBitmap count on all of them
    // having the list's size, so they are dropped. The caller has to add them again.
    Clear();
}

void TImageList::SetHeight(int v)
{
    if (v == d->height || v < 1)
        return;
    d->height = v;
    Clear();
}

int TImageList::Count() const { return int(d->images.size()); }

void TImageList::Changed()
{
    if (OnChange)
        OnChange(this);
}

namespace {
// Cuts `img` (with alpha) into pieces of the list's size, scaling a smaller or odd one.
int AddPieces(TImageListPrivate& d, const QImage& img)
{
    const int first = int(d.images.size());
    if (img.isNull())
        return -1;
    // A strip holds as many images as fit whole: 64 pixels at a width of 16 give 4 pieces with
    // consecutive indexes. A picture narrower than one image still counts as one and is scaled up.
    const int pieces = std::max(1, img.width() / d.width);
    for (int i = 0; i < pieces; ++i) {
        QImage piece = img.width() >= d.width * pieces && img.height() == d.height
                           ? img.copy(i * d.width, 0, d.width, d.height)
                           : img.scaled(d.width, d.height);
        d.images.push_back(piece.convertToFormat(QImage::Format_ARGB32));
    }
    // The index of the first piece; the others of the same strip follow it directly.
    return first;
}
} // namespace

int TImageList::Add(TBitmap* image, TBitmap* mask)
{
    if (!image || image->Empty())
        return -1;
    QImage img = DrawableImage(image).convertToFormat(QImage::Format_ARGB32);
    if (image->PixelFormat() == pf32bit)
        img = StoredImage(image)->convertToFormat(QImage::Format_ARGB32);
    if (mask && !mask->Empty()) {
        // White in the mask means transparent: those pixels become 0, alpha included. Only the
        // area both pictures cover is looked at, so a smaller mask leaves the rest as it was.
        const QImage m = StoredImage(mask)->convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < std::min(img.height(), m.height()); ++y)
            for (int x = 0; x < std::min(img.width(), m.width()); ++x)
                if ((m.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                    img.setPixel(x, y, 0);
    }
    const int first = AddPieces(*d, img);
    Changed();
    return first;
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    if (!image || image->Empty())
        return -1;
    QImage img = StoredImage(image)->convertToFormat(QImage::Format_ARGB32);
    // The alpha byte is masked off here and in the comparison, so only the colour decides which
    // pixels become transparent.
    const QRgb key = ToQColor(maskColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == key)
                img.setPixel(x, y, 0);
    const int first = AddPieces(*d, img);
    Changed();
    return first;
}

int TImageList::AddIcon(TIcon* icon)
{
    if (!icon || icon->Empty())
        return -1;
    const int first = AddPieces(*d, *StoredImage(icon));
    Changed();
    return first;
}

void TImageList::Delete(int index)
{
    // A bad index throws here, whereas Draw and GetBitmap quietly do nothing.
    if (index < 0 || index >= Count())
        throw EListError(rtl_detail::ListIndexError(index));
    d->images.erase(d->images.begin() + index);
    Changed();
}

void TImageList::Clear()
{
    d->images.clear();
    Changed();
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (!canvas || index < 0 || index >= Count())
        return;
    TIcon icon;
    QImage img = d->images[size_t(index)];
    if (!enabled)
        img = GreyImage(img);
    // The image travels in a temporary icon so that the canvas draws it with its alpha. `img` is a
    // copy of the list's entry, so the swap leaves the list untouched.
    StoredImage(&icon)->swap(img);
    canvas->Draw(x, y, &icon);
}

void TImageList::GetBitmap(int index, TBitmap* bitmap)
{
    if (!bitmap || index < 0 || index >= Count())
        return;
    // Format and size are set first so that the bitmap's own properties agree with the ARGB image
    // put into it next.
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(d->width, d->height);
    *StoredImage(bitmap) = d->images[size_t(index)].copy();
}

namespace ui_detail {

// Makes the disabled look: each pixel becomes a grey of its brightness, with its alpha kept. The
// weights add up to 256, so the shift by 8 brings the sum back to 0..255. That range is then
// squeezed into 64..223, so black turns to 64, white to 223 and pure red (brightness 76) to 111.
QImage GreyImage(const QImage& src)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const int l = (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8;
            const int g = l * 159 / 255 + 64;
            img.setPixel(x, y, qRgba(g, g, g, qAlpha(c)));
        }
    return img;
}

QIcon IconOf(const TImageList* list, int index)
{
    // A missing list or a bad index gives a null QIcon, so callers need not check the index
    // themselves.
    if (!list || index < 0 || index >= list->Count())
        return QIcon();
    return QIcon(QPixmap::fromImage(list->Private()->images[size_t(index)]));
}

} // namespace ui_detail

// --- tray icon ---------------------------------------------------------------------------------

namespace {

// Qt's own modality blocks every window but the modal one and those that stay with it, and on X11
// the tray icon is a window of Qt's docked in the tray: during a modal window it would open no
// menu and hear no double click. The platform's modal windows disable only the program's own
// windows, so the icon keeps answering: blocked, its window stays with the modal window that
// blocks it (the innermost), which lets its clicks through.
class TTrayIconUnblocker : public QObject {
public:
    TTrayIconUnblocker() : QObject(qApp) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (e->type() == QEvent::WindowBlocked && receiver->isWindowType() &&
            IsTrayIconWindow(static_cast<QWindow*>(receiver))) {
            auto* icon = static_cast<QWindow*>(receiver);
            // Once Qt is done blocking it: a new transient parent has Qt weigh the blocking again.
            QTimer::singleShot(0, icon, [icon] {
                // Asked for again because the modal window may have closed before the timer ran.
                // The icon's window is the timer's context, so the call is dropped if that window
                // is gone by then.
                QWindow* modal = QGuiApplication::modalWindow();
                if (modal && modal != icon)
                    icon->setTransientParent(modal);
            });
        }
        // The event is only watched; returning true would keep it from its receiver.
        return false;
    }

private:
    static bool IsTrayIconWindow(const QWindow* w)
    {
        // Qt offers no public way to get the tray icon's window, so it is recognised by the class
        // name of the widget that owns it.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == w)
                return top->inherits("QSystemTrayIconSys");
        return false;
    }
};

void KeepTrayIconsAnswering()
{
    // The QPointer turns null when the application deletes the filter, so a later application
    // object gets a new one instead of a dangling pointer.
    static QPointer<TTrayIconUnblocker> unblocker;
    if (!unblocker)
        unblocker = new TTrayIconUnblocker; // a child of the application, which it goes with
}

} // namespace

class TTrayIconPrivate {
public:
    bool visible = false;
    AnsiString hint;
    TIcon icon;
    // Not owned; Notification clears it when the menu goes.
    TPopupMenu* popup = nullptr;
    // Created by the first SetVisible(true) that finds a system tray; until then the other setters
    // only record their values.
    std::unique_ptr<QSystemTrayIcon> tray;
};

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner), d(std::make_unique<TTrayIconPrivate>()) {}

TTrayIcon::~TTrayIcon()
{
    if (d->tray)
        d->tray->hide();
}

bool TTrayIcon::Available()
{
    EnsureQtApplication();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TTrayIcon::Visible() const { return d->visible; }

void TTrayIcon::SetVisible(bool v)
{
    // The wish is recorded even if there is no tray, so Visible() tells what was asked for, not
    // what is on the screen. An unchanged value is not skipped: calling again with true loads the
    // picture, hint and menu anew.
    d->visible = v;
    if (!v) {
        if (d->tray)
            d->tray->hide();
        return;
    }
    if (!Available())
        return;
    if (!d->tray) {
        KeepTrayIconsAnswering();
        d->tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(d->tray.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
            // An exception from a handler must not pass through Qt's signal code, which is not
            // made to be unwound, so it ends here.
            try {
                if (r == QSystemTrayIcon::DoubleClick && OnDblClick)
                    OnDblClick(this);
                else if (r == QSystemTrayIcon::Trigger && OnClick)
                    OnClick(this);
            } catch (...) {
                HandleCurrentException(this);
            }
        });
    }
    QImage img = d->icon.Empty() ? QImage() : *StoredImage(&d->icon);
    // The picture is chosen in order: the icon's own image, the application's window icon, then a
    // plain square, because a tray icon without a picture would be invisible.
    QIcon icon = img.isNull() ? QApplication::windowIcon() : QIcon(QPixmap::fromImage(img));
    if (icon.isNull()) {
        QPixmap pm(16, 16);
        pm.fill(QColor(0, 120, 215));
        icon = QIcon(pm);
    }
    d->tray->setIcon(icon);
    d->tray->setToolTip(ToQ(d->hint));
    d->tray->setContextMenu(d->popup ? d->popup->Private()->menu.get() : nullptr);
    d->tray->show();
}

const AnsiString& TTrayIcon::Hint() const { return d->hint; }

void TTrayIcon::SetHint(const AnsiString& v)
{
    d->hint = v;
    if (d->tray)
        d->tray->setToolTip(ToQ(v));
}

TIcon* TTrayIcon::Icon() const { return &d->icon; }
TPopupMenu* TTrayIcon::PopupMenu() const { return d->popup; }

void TTrayIcon::SetPopupMenu(TPopupMenu* menu)
{
    // Registering with the new menu comes after leaving the old one, so setting the same menu
    // twice ends with it still registered.
    if (d->popup)
        d->popup->RemoveFreeNotification(this);
    d->popup = menu;
    if (menu)
        menu->FreeNotification(this);
    // Qt does not take ownership of the context menu, so the TPopupMenu has to keep it alive.
    if (d->tray)
        d->tray->setContextMenu(menu ? menu->Private()->menu.get() : nullptr);
}

void TTrayIcon::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == d->popup) {
        d->popup = nullptr;
        // Qt must let go of the menu as well, or the next click on the icon would open one that no
        // longer exists.
        if (d->tray)
            d->tray->setContextMenu(nullptr);
    }
}

// --- timer -------------------------------------------------------------------------------------

class TTimerPrivate {
public:
    bool enabled = true;
    unsigned interval = 1000;
    QTimer timer;
};

// The comma expression makes sure the Qt application exists before the private object, and the
// QTimer in it, is built.
TTimer::TTimer(TComponent* owner) : TComponent(owner), d((EnsureQtApplication(), std::make_unique<TTimerPrivate>()))
{
    QObject::connect(&d->timer, &QTimer::timeout, [this]() {
        try {
            // Looked up at every tick, so the handler may be set or changed while the timer runs.
            // The constructor already starts it, with the default interval of 1000 ms.
            if (OnTimer)
                OnTimer(this);
        } catch (...) {
            HandleCurrentException(this);
        }
    });
    Apply();
}

TTimer::~TTimer() { d->timer.stop(); }
bool TTimer::Enabled() const { return d->enabled; }

void TTimer::SetEnabled(bool v)
{
    if (v == d->enabled)
        return;
    d->enabled = v;
    Apply();
}

unsigned TTimer::Interval() const { return d->interval; }

void TTimer::SetInterval(unsigned v)
{
    if (v == d->interval)
        return;
    d->interval = v;
    Apply();
}

void TTimer::Apply()
{
    // Stopping first makes any change begin a full new period: going from 1000 to 500 ms after 400
    // ms fires 500 ms from now. An interval of 0 leaves the timer stopped, because a QTimer
    // started with 0 would fire on every pass of the event loop.
    d->timer.stop();
    if (d->enabled && d->interval > 0)
        d->timer.start(int(d->interval));
}
