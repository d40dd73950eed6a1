#include "platform/ui/UiEdits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiKeyboard_p.h"
#include "platform/ui/UiEdits_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiScreen.h"

using namespace ui_detail;

namespace {

/// The layer over the widget on which the control paints after it.
class TOverlay : public QWidget {
public:
    TOverlay(QWidget* parent, TStdControlPrivate* s) : QWidget(parent), s_(s)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TStdControlPrivate* s_;
};

/// Binds a canvas to a painter for one scope.
struct TBound {
    TCanvas* canvas;
    TBound(TCanvas* c, QPainter* p, const QRect& device, const QRegion& clip) : canvas(c)
    {
        BindPainter(c, p, device, clip);
    }
    ~TBound() { UnbindPainter(canvas); }
};

} // namespace

class TStdControlPrivate : public QObject {
public:
    explicit TStdControlPrivate(TWinStdControl* q_) : q(q_)
    {
        overlay = new TOverlay(q->Private()->widget, this);
    }

    TWinStdControl* q;
    QWidget* inner = nullptr;
    TOverlay* overlay;
    TCanvas windowCanvas;
    TBorderStyle border = bsSingle;
    void SetInner(QWidget* w)
    {
        inner = w;
        TControlPrivate* p = q->Private();
        p->inner = w;
        p->widget->setFocusProxy(w);
        w->installEventFilter(this);
        w->setMouseTracking(true);
        q->SetTabStop(true);
        q->SetControlStyle(q->ControlStyle() & ~unsigned(csCaptureMouse | csClickEvents));
        w->setFont(ToQFont(*q->Font()));
        q->LayoutInner();
    }

    void PaintOverlay(QPainter& painter, const QRegion& region)
    {
        TBound bound(&windowCanvas, &painter, QRect(0, 0, q->Width(), q->Height()), region);
        q->PaintWindow(windowCanvas.Handle());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != inner)
            return false;
        try {
            return Filter(e);
        } catch (...) {
            HandleCurrentException(q);
            return true;
        }
    }

private:
    bool inOwnPopup = false;

    /// True when the focus is in a window that the inner widget opened (its drop-down list).
    bool OwnPopupHasFocus() const
    {
        QWidget* f = QApplication::focusWidget();
        if (!f || f == inner)
            return false;
        for (QWidget* w = f; w; w = w->parentWidget())
            if (w == inner)
                return true;
        return false;
    }

    bool Filter(QEvent* e)
    {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Focus going into the control's own drop-down list, and coming back from it, stays
            // with the control.
            if (e->type() == QEvent::FocusOut &&
                (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason || OwnPopupHasFocus())) {
                inOwnPopup = true;
                return false;
            }
            if (e->type() == QEvent::FocusIn && inOwnPopup) {
                inOwnPopup = false;
                return false;
            }
            inOwnPopup = false;
            q->Perform(e->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS);
            q->Invalidate();
            return false;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = inner->mapTo(q->Private()->widget, me->position().toPoint());
            const unsigned msg = e->type() == QEvent::MouseMove ? WM_MOUSEMOVE
                                 : me->button() == Qt::LeftButton ? WM_LBUTTONDOWN
                                                                  : 0;
            if (msg)
                q->Perform(msg, 0, MAKELPARAM(unsigned(p.x()), unsigned(p.y())));
            return false;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // The control's key handling runs before the widget's; a consumed key stops here.
            // The event never travels on to the control's own window, which would run it twice.
            auto* ke = static_cast<QKeyEvent*>(e);
            const bool press = e->type() == QEvent::KeyPress;
            NoteInputState(ke->modifiers(), QApplication::mouseButtons());
            // The Alt bit of the key data, as the window layer's key messages carry it.
            const intptr_t keyData = (ke->modifiers() & Qt::AltModifier) ? intptr_t(1) << 29 : 0;
            const unsigned vk = VirtualKeyOf(ke);
            if (vk && q->Perform(press ? WM_KEYDOWN : WM_KEYUP, vk, keyData) != 0)
                return true;
            if (AltCharacter(ke)) {
                e->accept();
                return true;
            }
            if (press && !ke->text().isEmpty()) {
                const int ch = UnicodeToCp1250(ke->text().at(0).unicode());
                if (ch >= 0 && q->Perform(WM_CHAR, uintptr_t(ch), keyData) != 0)
                    return true;
            }
            static_cast<QObject*>(inner)->event(e);
            e->accept();
            return true;
        }
        default: return false;
        }
    }
};

void TOverlay::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    try {
        s_->PaintOverlay(painter, e->region());
    } catch (...) {
        HandleCurrentException(s_->q);
    }
}

void ui_detail::AttachStdInner(TWinStdControl* control, QWidget* widget)
{
    control->StdPrivate()->SetInner(widget);
}

// --- base --------------------------------------------------------------------------------------

TWinStdControl::TWinStdControl(TComponent* owner)
    : TWinControl(owner), s(std::make_unique<TStdControlPrivate>(this))
{
    SetColor(clWindow);
}

TWinStdControl::~TWinStdControl()
{
    if (s->inner)
        s->inner->removeEventFilter(s.get());
}

TBorderStyle TWinStdControl::BorderStyle() const { return s->border; }

void TWinStdControl::SetBorderStyle(TBorderStyle v)
{
    if (v == s->border)
        return;
    s->border = v;
    LayoutInner();
    Invalidate();
}

int TWinStdControl::BorderWidth() const { return s->border == bsNone ? 0 : 2; }
int TWinStdControl::ClientWidth() const { return std::max(0, Width() - 2 * BorderWidth()); }
int TWinStdControl::ClientHeight() const { return std::max(0, Height() - 2 * BorderWidth()); }

void TWinStdControl::Invalidate()
{
    TWinControl::Invalidate();
    s->overlay->update();
    if (s->inner)
        s->inner->update();
}

TCanvas* TWinStdControl::WindowCanvas() const { return &s->windowCanvas; }

void TWinStdControl::PaintWindow(HDC) {}

void TWinStdControl::Change()
{
    if (OnChange)
        OnChange(this);
}

void TWinStdControl::LayoutInner()
{
    const int bw = BorderWidth();
    if (s->inner)
        s->inner->setGeometry(bw, bw, std::max(0, Width() - 2 * bw), std::max(0, Height() - 2 * bw));
    s->overlay->setGeometry(0, 0, std::max(0, Width()), std::max(0, Height()));
    s->overlay->raise();
}

void TWinStdControl::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    LayoutInner();
}

void TWinStdControl::FontChanged()
{
    TWinControl::FontChanged();
    if (s->inner)
        s->inner->setFont(ToQFont(*Font()));
}

void TWinStdControl::ColorChanged()
{
    TWinControl::ColorChanged();
    if (s->inner) {
        QPalette pal = s->inner->palette();
        pal.setColor(QPalette::Base, ToQColor(Color()));
        pal.setColor(QPalette::Text, ToQColor(Font()->Color()));
        s->inner->setPalette(pal);
    }
}

void TWinStdControl::PaintControl()
{
    TControlPrivate* p = Private();
    if (!p->painter)
        return;
    TControl::PaintControl();
    TBound bound(&s->windowCanvas, p->painter, QRect(0, 0, Width(), Height()), p->paintRegion);
    Perform(WM_NCPAINT);
}

void TWinStdControl::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCPAINT: {
        // The platform's sunken edge: two one-pixel rings.
        const int bw = BorderWidth();
        if (bw <= 0)
            break;
        TCanvas* c = &s->windowCanvas;
        TRect r(0, 0, Width(), Height());
        const TColor colors[2][2] = {{clBtnShadow, clBtnHighlight}, {cl3DDkShadow, clBtnFace}};
        for (int i = 0; i < 2 && !r.IsEmpty(); ++i) {
            c->Pen()->SetColor(colors[i][0]);
            c->MoveTo(r.Left, r.Bottom - 1);
            c->LineTo(r.Left, r.Top);
            c->LineTo(r.Right - 1, r.Top);
            c->Pen()->SetColor(colors[i][1]);
            c->LineTo(r.Right - 1, r.Bottom - 1);
            c->LineTo(r.Left - 1, r.Bottom - 1);
            InflateRect(r, -1, -1);
        }
        break;
    }
    case WM_SIZE:
        TWinControl::DefaultHandler(m);
        LayoutInner();
        break;
    default: TWinControl::DefaultHandler(m); break;
    }
}

// --- edit --------------------------------------------------------------------------------------

namespace {
QLineEdit* LineOf(const TWinStdControl* c) { return static_cast<QLineEdit*>(c->Private()->inner); }
QPlainTextEdit* MemoOf(const TWinStdControl* c) { return static_cast<QPlainTextEdit*>(c->Private()->inner); }
QDateEdit* DateOf(const TWinStdControl* c) { return static_cast<QDateEdit*>(c->Private()->inner); }
} // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinStdControl(owner)
{
    auto* e = new QLineEdit(Private()->widget);
    e->setFrame(false);
    QObject::connect(e, &QLineEdit::textChanged, [this](const QString& t) {
        const AnsiString text = FromQ(t);
        if (text == Private()->caption)
            return;
        Private()->caption = text;
        Change();
    });
    StdPrivate()->SetInner(e);
    SetBounds(0, 0, 121, 21);
    ColorChanged();
}

TCustomEdit::~TCustomEdit() = default;
bool TCustomEdit::ReadOnly() const { return LineOf(this)->isReadOnly(); }
void TCustomEdit::SetReadOnly(bool v) { LineOf(this)->setReadOnly(v); }
int TCustomEdit::MaxLength() const { return LineOf(this)->maxLength() == 32767 ? 0 : LineOf(this)->maxLength(); }
void TCustomEdit::SetMaxLength(int v) { LineOf(this)->setMaxLength(v > 0 ? v : 32767); }

void TCustomEdit::TextChanged()
{
    QLineEdit* e = LineOf(this);
    const QString t = ToQ(Text());
    if (e->text() != t) {
        const QSignalBlocker block(e);
        e->setText(t);
    }
    Change();
    Invalidate();
}

// --- memo --------------------------------------------------------------------------------------

namespace {

/// The memo's widget: Tab and Shift+Tab leave it, and so do they with Ctrl held.
class TUiMemoWidget : public QPlainTextEdit {
public:
    explicit TUiMemoWidget(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && (ke->modifiers() & Qt::ControlModifier)) {
                const bool back = ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier);
                focusNextPrevChild(!back);
                return true;
            }
        }
        return QPlainTextEdit::event(e);
    }
};

} // namespace

TMemo::TMemo(TComponent* owner) : TWinStdControl(owner)
{
    auto* m = new TUiMemoWidget(Private()->widget);
    m->setFrameShape(QFrame::NoFrame);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->verticalScrollBar()->setFixedWidth(GetSystemMetrics(SM_CXVSCROLL));
    m->horizontalScrollBar()->setFixedHeight(GetSystemMetrics(SM_CYHSCROLL));
    QObject::connect(m, &QPlainTextEdit::textChanged, [this, m]() {
        const AnsiString text = FromQ(m->toPlainText());
        if (text == Private()->caption)
            return;
        Private()->caption = text;
        Change();
    });
    StdPrivate()->SetInner(m);
    SetBounds(0, 0, 185, 89);
    ColorChanged();
}

TMemo::~TMemo() = default;

TScrollStyle TMemo::ScrollBars() const
{
    const bool v = MemoOf(this)->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const bool h = MemoOf(this)->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return v && h ? ssBoth : v ? ssVertical : h ? ssHorizontal : ssNone;
}

void TMemo::SetScrollBars(TScrollStyle v)
{
    QPlainTextEdit* m = MemoOf(this);
    m->setVerticalScrollBarPolicy(v == ssVertical || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(v == ssHorizontal || v == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
    Invalidate();
}

bool TMemo::WordWrap() const { return MemoOf(this)->lineWrapMode() != QPlainTextEdit::NoWrap; }

void TMemo::SetWordWrap(bool v)
{
    MemoOf(this)->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool TMemo::ReadOnly() const { return MemoOf(this)->isReadOnly(); }
void TMemo::SetReadOnly(bool v) { MemoOf(this)->setReadOnly(v); }

void TMemo::DefaultHandler(TMessage& m)
{
    if (m.Msg == WM_GETDLGCODE) {
        // A multi-line edit keeps Enter and Esc; Tab leaves it.
        m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_HASSETSEL;
        return;
    }
    TWinStdControl::DefaultHandler(m);
}

int TMemo::VScrollWidth() const
{
    return MemoOf(this)->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

int TMemo::HScrollHeight() const
{
    return MemoOf(this)->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? GetSystemMetrics(SM_CYHSCROLL)
                                                                              : 0;
}

int TMemo::ClientWidth() const { return std::max(0, TWinStdControl::ClientWidth() - VScrollWidth()); }
int TMemo::ClientHeight() const { return std::max(0, TWinStdControl::ClientHeight() - HScrollHeight()); }

void TMemo::TextChanged()
{
    QPlainTextEdit* m = MemoOf(this);
    const QString t = ToQ(Text());
    if (m->toPlainText() != t) {
        const QSignalBlocker block(m);
        m->setPlainText(t);
    }
    Change();
    Invalidate();
}

// --- date-time picker --------------------------------------------------------------------------

namespace {
const QDate kDayZero(1899, 12, 30);
} // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinStdControl(owner)
{
    auto* e = new QDateEdit(Private()->widget);
    e->setFrame(false);
    e->setCalendarPopup(true);
    e->setDisplayFormat("yyyy-MM-dd");
    e->setDate(QDate::currentDate());
    QObject::connect(e, &QDateEdit::dateChanged, [this](const QDate&) { Change(); });
    StdPrivate()->SetInner(e);
    SetBounds(0, 0, 186, 21);
    ColorChanged();
}

TDateTimePicker::~TDateTimePicker() = default;
TDateTime TDateTimePicker::Date() const { return double(kDayZero.daysTo(DateOf(this)->date())); }
void TDateTimePicker::SetDate(TDateTime v) { DateOf(this)->setDate(kDayZero.addDays(qint64(v))); }
AnsiString TDateTimePicker::DisplayText() const { return FromQ(DateOf(this)->text()); }

// --- combo box ---------------------------------------------------------------------------------

namespace {

/// The combo box widget: the selection field and the list items are drawn by the control.
class TUiComboWidget : public QComboBox {
public:
    TUiComboWidget(QWidget* parent, TCustomComboBox* q) : QComboBox(parent), q_(q) {}

    void showPopup() override
    {
        q_->Perform(CN_COMMAND, uintptr_t(CBN_DROPDOWN) << 16, 0);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        q_->Perform(CN_COMMAND, uintptr_t(CBN_CLOSEUP) << 16, 0);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (isEditable()) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.currentText.clear();
        opt.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        TBound bound(q_->Canvas(), &painter, rect(), QRegion(field));
        TOwnerDrawState state;
        if (hasFocus() && !view()->isVisible())
            state << odSelected;
        if (!isEnabled())
            state << odDisabled;
        try {
            q_->PaintItem(q_->Canvas(), currentIndex(), FromQRect(field), state);
        } catch (...) {
            HandleCurrentException(q_);
        }
    }

private:
    TCustomComboBox* q_;
};

class TUiComboDelegate : public QStyledItemDelegate {
public:
    TUiComboDelegate(QObject* parent, TCustomComboBox* q) : QStyledItemDelegate(parent), q_(q) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QPaintDevice* dev = painter->device();
        TBound bound(q_->Canvas(), painter, QRect(0, 0, dev->width(), dev->height()), QRegion(option.rect));
        TOwnerDrawState state;
        if (option.state & QStyle::State_Selected)
            state << odSelected;
        try {
            q_->PaintItem(q_->Canvas(), index.row(), FromQRect(option.rect), state);
        } catch (...) {
            HandleCurrentException(q_);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), q_->ItemHeight());
    }

private:
    TCustomComboBox* q_;
};

} // namespace

struct TComboBoxData {
    TStringList items;
    TCanvas canvas;
    TComboBoxStyle style = csDropDownList;
    int maxLength = 0;
    int itemHeight = 16;
    int selectionHeight = 17;
};

namespace {
TComboBoxData& DataOf(const TCustomComboBox* c) { return *c->ComboData(); }
TUiComboWidget* ComboOf(const TWinStdControl* c) { return static_cast<TUiComboWidget*>(c->Private()->inner); }

} // namespace

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinStdControl(owner), c(std::make_unique<TComboBoxData>())
{
    TComboBoxData& data = DataOf(this);
    auto* cb = new TUiComboWidget(Private()->widget, this);
    cb->setItemDelegate(new TUiComboDelegate(cb, this));
    cb->setMaxVisibleItems(8);
    QObject::connect(cb, QOverload<int>::of(&QComboBox::activated),
                     [this](int) { Perform(CN_COMMAND, uintptr_t(CBN_SELCHANGE) << 16, 0); });
    QObject::connect(cb, QOverload<int>::of(&QComboBox::currentIndexChanged), [this](int i) {
        Private()->caption = i >= 0 && i < Items()->Count() ? Items()->Strings(i) : AnsiString();
    });
    data.items.OnChange = [this](TObject*) { SyncItems(); };
    StdPrivate()->SetInner(cb);
    SetBounds(0, 0, 145, 23);
    ColorChanged();
}

TCustomComboBox::~TCustomComboBox()
{
    c->items.OnChange = nullptr;
}

TStrings* TCustomComboBox::Items() const { return &DataOf(this).items; }
int TCustomComboBox::ItemIndex() const { return ComboOf(this)->currentIndex(); }

void TCustomComboBox::SetItemIndex(int v)
{
    ComboOf(this)->setCurrentIndex(v >= 0 && v < Items()->Count() ? v : -1);
    Invalidate();
}

bool TCustomComboBox::DroppedDown() const { return ComboOf(this)->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool v)
{
    if (v == DroppedDown())
        return;
    if (v)
        ComboOf(this)->showPopup();
    else
        ComboOf(this)->hidePopup();
}

int TCustomComboBox::DropDownCount() const { return ComboOf(this)->maxVisibleItems(); }
void TCustomComboBox::SetDropDownCount(int v) { ComboOf(this)->setMaxVisibleItems(std::max(1, v)); }
bool TCustomComboBox::Sorted() const { return DataOf(this).items.Sorted(); }
void TCustomComboBox::SetSorted(bool v) { DataOf(this).items.SetSorted(v); }
TComboBoxStyle TCustomComboBox::Style() const { return DataOf(this).style; }

void TCustomComboBox::SetStyle(TComboBoxStyle v)
{
    TComboBoxData& data = DataOf(this);
    if (v == data.style)
        return;
    data.style = v;
    TUiComboWidget* cb = ComboOf(this);
    const bool editable = v == csDropDown;
    if (editable == cb->isEditable())
        return;
    const QString keep = ToQ(Text());
    cb->setEditable(editable);
    if (!editable)
        return;
    // Typing changes the text only: no completion from the items, and Enter adds no item.
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setCompleter(nullptr);
    QLineEdit* line = cb->lineEdit();
    line->setMaxLength(data.maxLength > 0 ? data.maxLength : 32767);
    line->setText(keep);
    // The combo box keeps the focus and hands keys on to its edit, so the control's own key
    // handling sees them first.
    QObject::connect(line, &QLineEdit::textChanged, line,
                     [this](const QString& t) { Private()->caption = FromQ(t); });
    // textEdited may come before textChanged: the handler must read the new text.
    QObject::connect(line, &QLineEdit::textEdited, line, [this](const QString& t) {
        Private()->caption = FromQ(t);
        Change();
    });
}

int TCustomComboBox::MaxLength() const { return DataOf(this).maxLength; }

void TCustomComboBox::SetMaxLength(int v)
{
    DataOf(this).maxLength = std::max(0, v);
    if (QLineEdit* line = ComboOf(this)->lineEdit())
        line->setMaxLength(v > 0 ? v : 32767);
}

void TCustomComboBox::TextChanged()
{
    if (QLineEdit* line = ComboOf(this)->lineEdit(); line && line->text() != ToQ(Text())) {
        const QSignalBlocker block(line);
        line->setText(ToQ(Text()));
    }
    TWinStdControl::TextChanged();
}
int TCustomComboBox::ItemHeight() const { return DataOf(this).itemHeight; }

void TCustomComboBox::SetItemHeight(int v)
{
    DataOf(this).itemHeight = std::max(1, v);
    ApplyHeights();
}

int TCustomComboBox::SelectionHeight() const { return DataOf(this).selectionHeight; }

void TCustomComboBox::SetSelectionHeight(int v)
{
    DataOf(this).selectionHeight = std::max(1, v);
    ApplyHeights();
}

TCanvas* TCustomComboBox::Canvas() const { return &DataOf(this).canvas; }

void TCustomComboBox::ApplyHeights()
{
    // The window is as high as the selection field and its 3-pixel edges.
    SetHeight(SelectionHeight() + 6);
    ComboOf(this)->view()->doItemsLayout();
    Invalidate();
}

void TCustomComboBox::FontChanged()
{
    TWinStdControl::FontChanged();
    Canvas()->Font()->Assign(Font());
}

void TCustomComboBox::SyncItems()
{
    TUiComboWidget* cb = ComboOf(this);
    const int keep = cb->currentIndex();
    const QSignalBlocker block(cb);
    cb->clear();
    for (int i = 0; i < Items()->Count(); ++i)
        cb->addItem(ToQ(Items()->Strings(i)));
    cb->setCurrentIndex(keep < Items()->Count() ? keep : -1);
    if (QLineEdit* line = cb->lineEdit()) {
        // An editable field keeps what it shows when its list changes.
        const QSignalBlocker blockLine(line);
        line->setText(ToQ(Text()));
    } else {
        Private()->caption = ItemIndex() >= 0 ? Items()->Strings(ItemIndex()) : AnsiString();
    }
    Invalidate();
}

void TCustomComboBox::PaintItem(TCanvas* canvas, int index, const TRect& rect, TOwnerDrawState state)
{
    canvas->Font()->Assign(Font());
    if (state.Contains(odSelected)) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
    } else {
        canvas->Brush()->SetColor(Color());
    }
    DrawItem(index, rect, state);
}

void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState)
{
    Canvas()->FillRect(rect);
    if (index >= 0 && index < Items()->Count())
        Canvas()->TextOut(rect.Left + 2, rect.Top, Items()->Strings(index));
}

void TCustomComboBox::DefaultHandler(TMessage& m)
{
    if (m.Msg == CN_COMMAND) {
        switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE: Change(); break;
        case CBN_DROPDOWN:
            if (OnDropDown)
                OnDropDown(this);
            break;
        default: break;
        }
        return;
    }
    if (m.Msg == CM_WANTSPECIALKEY) {
        // Esc and Enter close an open list before a form's shortcut sees them.
        m.Result = DroppedDown() && (m.WParam == VK_ESCAPE || m.WParam == VK_RETURN) ? 1 : 0;
        return;
    }
    TWinStdControl::DefaultHandler(m);
}
