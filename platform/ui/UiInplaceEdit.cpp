/*
 * Runs the grid's cell editor on top of a QLineEdit. A cell's mask is split, translated to Qt's
 * notation and set on the line edit, and the per-position literal flags made on the way later
 * strip fixed characters from the caption. Changed text passes the code page validator, whose
 * refusals come back through the inputRejected signal. Key-downs stay in the editor or go to the
 * grid depending on the key and the caret, while key presses and focus changes are told to the
 * grid.
 */
#include "platform/ui/UiInplaceEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <QValidator>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiGrid.h"

using namespace ui_detail;

namespace {

// The cast is unchecked: it relies on the base edit keeping a QLineEdit as its inner widget.
QLineEdit* LineOf(const TInplaceEdit* c) { return static_cast<QLineEdit*>(c->Private()->inner); }

/// Accepts only text that code page 1250 can hold; remembers that it refused for that reason.
class TCp1250Validator : public QValidator {
public:
    using QValidator::QValidator;
    bool refusedCodePage = false;

    // Judges the whole text as it would become, so one bad character in a paste refuses the entire
    // paste. The method is const in Qt, hence the cast to set the flag, which the inputRejected
    // handler reads and clears.
    State validate(QString& input, int&) const override
    {
        const std::u32string cps = input.toStdU32String();
        for (char32_t c : cps)
            if (UnicodeToCp1250(c) < 0) {
                const_cast<TCp1250Validator*>(this)->refusedCodePage = true;
                return Invalid;
            }
        return Acceptable;
    }
};

// The fields of a mask: the mask itself, whether literals are kept in the text, the blank character.
struct TMaskFields {
    std::string body;
    bool saveLiterals = true;
    char blank = '_';
};

// For "!99-99;0;*" the body is "!99-99", literals are not saved and the blank is '*'. Missing or
// empty fields keep the defaults: only a second field of exactly "0" turns literal saving off.
TMaskFields SplitMask(const AnsiString& mask)
{
    TMaskFields f;
    f.body = mask;
    size_t semi = std::string::npos;
    for (size_t i = 0; i < mask.size(); ++i) {
        // An escaped character is stepped over, so "\;" stays in the body instead of ending it.
        if (mask[i] == '\\') {
            ++i;
            continue;
        }
        if (mask[i] == ';') {
            semi = i;
            break;
        }
    }
    if (semi != std::string::npos) {
        f.body = mask.substr(0, semi);
        const std::string rest = mask.substr(semi + 1);
        const size_t s2 = rest.find(';');
        if (s2 != std::string::npos && s2 + 1 < rest.size())
            f.blank = rest[s2 + 1];
        f.saveLiterals = rest.substr(0, s2) != "0";
    }
    return f;
}

/// A mask of the platform's notation as a Qt input mask. `literal` gets one flag per position
/// of the edited text: true where the mask puts a fixed character.
QString MaskToQt(const AnsiString& mask, bool& saveLiterals, std::vector<bool>& literal)
{
    literal.clear();
    saveLiterals = true;
    if (mask.empty())
        return {};
    const TMaskFields fields = SplitMask(mask);
    const std::string& body = fields.body;
    saveLiterals = fields.saveLiterals;
    QString out;
    auto addLiteral = [&](char c) {
        // Characters that Qt would read as mask codes; as literals they need a backslash before
        // them.
        static const std::string special = "AaNnXx90Dd#HhBb><!\\;[]{}";
        if (special.find(c) != std::string::npos)
            out += '\\';
        out += QChar(Cp1250ToUnicode(static_cast<unsigned char>(c)));
        literal.push_back(true);
    };
    // "!99-99;1;_" becomes "00-00;_" with the flags false, false, true, false, false. Case marks
    // take no position in the text, so they push no flag.
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        switch (c) {
        case '!': break; // leading blanks are not kept apart here
        case '<':
            // "<>" ends case conversion, which Qt writes as '!'; both characters are consumed
            // together, or the '>' would turn on upper case.
            if (i + 1 < body.size() && body[i + 1] == '>') {
                out += '!';
                ++i;
            } else
                out += '<';
            break;
        case '>': out += '>'; break;
        case '\\':
            if (i + 1 < body.size())
                addLiteral(body[++i]);
            break;
        case 'L': out += 'A', literal.push_back(false); break;
        case 'l': out += 'a', literal.push_back(false); break;
        case 'A': out += 'N', literal.push_back(false); break;
        case 'a': out += 'n', literal.push_back(false); break;
        case 'C': out += 'X', literal.push_back(false); break;
        case 'c': out += 'x', literal.push_back(false); break;
        // The two notations are crossed: '0' is a required digit here and '9' an optional one,
        // while Qt has them the other way round.
        case '0': out += '9', literal.push_back(false); break;
        case '9': out += '0', literal.push_back(false); break;
        case '#': out += '#', literal.push_back(false); break;
        case ':': addLiteral(FormatSettings().TimeSeparator); break;
        case '/': addLiteral(FormatSettings().DateSeparator); break;
        case '_': addLiteral(' '); break;
        default: addLiteral(c); break;
        }
    }
    out += ';';
    out += QChar(Cp1250ToUnicode(static_cast<unsigned char>(fields.blank)));
    return out;
}

/// Double clicks on the edit widget reach the editor as WM_LBUTTONDBLCLK first; a handled one
/// goes no further.
class TDblClickFilter : public QObject {
public:
    TDblClickFilter(QObject* parent, TInplaceEdit* q) : QObject(parent), q_(q) {}

protected:
    bool eventFilter(QObject* watched, QEvent* ev) override
    {
        if (ev->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* me = static_cast<QMouseEvent*>(ev);
        if (me->button() != Qt::LeftButton)
            return false;
        // No exception may pass through Qt's event dispatch, so it is handled here and the click
        // counts as consumed.
        try {
            const QPoint p = static_cast<QWidget*>(watched)->mapTo(q_->Private()->widget, me->position().toPoint());
            return q_->Perform(WM_LBUTTONDBLCLK, 0, MAKELPARAM(unsigned(p.x()), unsigned(p.y()))) != 0;
        } catch (...) {
            HandleCurrentException(q_);
            return true;
        }
    }

private:
    TInplaceEdit* q_;
};

} // namespace

class TInplaceEditPrivate {
public:
    AnsiString mask;
    bool saveLiterals = true;
    // Belongs to the current mask; SetEditMask replaces it together with mask and saveLiterals.
    std::vector<bool> literal;
    TRect textRect;
    bool hasTextRect = false;
    TCp1250Validator* validator = nullptr;
    int refused = 0;
};

// The validator and the click filter are children of the line edit, so Qt deletes them with it.
TInplaceEdit::TInplaceEdit(TCustomGrid* grid)
    : TCustomEdit(grid), FGrid(grid), e(std::make_unique<TInplaceEditPrivate>())
{
    SetVisible(false);
    SetBorderStyle(bsNone);
    SetTabStop(false);
    SetParent(grid);
    QLineEdit* line = LineOf(this);
    e->validator = new TCp1250Validator(line);
    line->setValidator(e->validator);
    line->installEventFilter(new TDblClickFilter(line, this));
    QObject::connect(line, &QLineEdit::inputRejected, line, [this, line]() {
        // The signal also comes when the mask or the length limit refuses input; only a code page
        // refusal gets the beep and the tip.
        if (!e->validator->refusedCodePage)
            return;
        e->validator->refusedCodePage = false;
        ++e->refused;
        QApplication::beep();
        QToolTip::showText(line->mapToGlobal(QPoint(0, line->height())),
                           ToQ("Znak spoza strony kodowej 1250 nie został przyjęty"), line);
    });
    // Without literals in the text, the caption holds the typed characters only.
    QObject::connect(line, &QLineEdit::textChanged, line, [this, line](const QString&) {
        if (e->saveLiterals || e->mask.empty())
            return;
        const QString shown = line->text();
        AnsiString bare;
        // With the mask "99-99;0;_", a shown "12-34" gives the caption "1234". Positions past the
        // flags count as typed.
        for (int i = 0; i < shown.size(); ++i)
            if (size_t(i) >= e->literal.size() || !e->literal[size_t(i)])
                bare += FromQ(shown.mid(i, 1));
        Private()->caption = bare;
    });
}

TInplaceEdit::~TInplaceEdit() = default;

// The order matters: the old cell's text is cleared before the mask changes, so it is never fitted
// into the new mask, and the mask is in place before the new text arrives.
void TInplaceEdit::UpdateContents()
{
    SetText("");
    SetEditMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
    SetText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    SetMaxLength(FGrid->GetEditLimit());
    SelectAll();
}

const AnsiString& TInplaceEdit::EditMask() const { return e->mask; }

void TInplaceEdit::SetEditMask(const AnsiString& mask)
{
    if (mask == e->mask)
        return;
    e->mask = mask;
    // The translation fills the flags before setInputMask runs, so a textChanged signal it raises
    // already sees those of the new mask.
    LineOf(this)->setInputMask(MaskToQt(mask, e->saveLiterals, e->literal));
}

int TInplaceEdit::SelStart() const
{
    QLineEdit* l = LineOf(this);
    // With a selection the caret may stand at its end, so the selection's own start is used;
    // without one Qt reports that start as -1.
    return l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
}

void TInplaceEdit::SetSelStart(int v) { LineOf(this)->setCursorPosition(v); }
int TInplaceEdit::SelLength() const { return LineOf(this)->selectionLength(); }

// Selects from SelStart(), so the start must be set first: SetSelStart(2), then SetSelLength(3)
// selects positions 2 to 4.
void TInplaceEdit::SetSelLength(int v)
{
    QLineEdit* l = LineOf(this);
    l->setSelection(SelStart(), v);
}

void TInplaceEdit::SelectAll() { LineOf(this)->selectAll(); }

void TInplaceEdit::Deselect() { LineOf(this)->end(false); }

void TInplaceEdit::TypeChar(char ch)
{
    // A key event that carries only the text: the edit's own key path runs its handlers and puts
    // the character in as it does for a typed one.
    const char32_t c = Cp1250ToUnicode(static_cast<unsigned char>(ch));
    QKeyEvent ke(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(&c, 1));
    // The event is handled before sendEvent returns, so it can live on the stack.
    QCoreApplication::sendEvent(LineOf(this), &ke);
}

// Needs an empty selection: right after UpdateContents selects a non-empty text, Left and Home
// still act inside the editor. In an empty text both sides are true.
bool TInplaceEdit::AtLeftSide() const { return SelStart() == 0 && SelLength() == 0; }

bool TInplaceEdit::AtRightSide() const
{
    const int len = int(LineOf(this)->text().size());
    return SelStart() == len && SelLength() == 0;
}

TRect TInplaceEdit::TextRect() const { return e->hasTextRect ? e->textRect : ClientRect(); }

void TInplaceEdit::SetTextRect(const TRect& r)
{
    e->textRect = r;
    e->hasTextRect = true;
    // A rectangle narrower than nothing is clamped to zero size.
    LineOf(this)->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

int TInplaceEdit::RefusedCharacters() const { return e->refused; }

void TInplaceEdit::SetBounds(int left, int top, int width, int height)
{
    TCustomEdit::SetBounds(left, top, width, height);
    BoundsChanged();
}

// An override can keep part of the editor free of text by setting a smaller rectangle.
void TInplaceEdit::BoundsChanged() { SetTextRect(ClientRect()); }

void TInplaceEdit::SendKeyToGrid(unsigned short& key, TShiftState shift)
{
    FGrid->KeyDown(key, shift);
    // The key is spent whatever the grid did with it, which stops KeyDown from passing it to the
    // base edit.
    key = 0;
}

void TInplaceEdit::KeyDown(unsigned short& key, TShiftState shift)
{
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE: SendKeyToGrid(key, shift); break;
    case VK_TAB:
        if (!shift.Contains(ssAlt))
            SendKeyToGrid(key, shift);
        break;
    case VK_LEFT:
    case VK_HOME:
        if (AtLeftSide())
            SendKeyToGrid(key, shift);
        break;
    // With "abc" and the caret at 3, Right goes to the grid; at 1 it moves the caret.
    case VK_RIGHT:
    case VK_END:
        if (AtRightSide())
            SendKeyToGrid(key, shift);
        break;
    default: break;
    }
    if (key)
        TCustomEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char& key)
{
    // The grid sees the character first. Tab, Esc and Enter are then dropped so that they never
    // become text.
    FGrid->KeyPress(key);
    if (key == '\t' || key == 27 || key == '\r')
        key = 0;
    if (key)
        TCustomEdit::KeyPress(key);
}

void TInplaceEdit::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    case WM_SIZE:
        // The base handling goes first, so the stored text rectangle has the last word on the line
        // edit's geometry.
        TCustomEdit::DefaultHandler(m);
        if (e->hasTextRect)
            SetTextRect(e->textRect);
        break;
    case WM_SETFOCUS:
        TCustomEdit::DefaultHandler(m);
        FGrid->EditorFocusChanged(true);
        break;
    case WM_KILLFOCUS:
        TCustomEdit::DefaultHandler(m);
        FGrid->EditorFocusChanged(false);
        break;
    case CM_WANTSPECIALKEY:
        // Esc over a typed, not yet stored value cancels the edit before it may close a form.
        m.Result = m.WParam == VK_ESCAPE && Text() != FGrid->GetEditText(FGrid->Col(), FGrid->Row()) ? 1 : 0;
        break;
    default: TCustomEdit::DefaultHandler(m); break;
    }
}
