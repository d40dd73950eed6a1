/*
 * Edits the text lines of a print field in a memo inside a modal form. EditPrintFieldLines joins
 * the field's lines into one text, shows the form and, after OK, splits the text into lines again
 * and hands them to the field. SetMemoLines and GetMemoLines are the two halves of that conversion
 * and must agree on the line separator. The constructor makes the controls without bounds, and
 * Resize places them from the client size.
 */
#include "lib/print/Fmplines.h"

#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/print/Mprnband.h"

namespace {
constexpr int kButtonWidth = 75, kButtonHeight = 25, kMargin = 8;
} // namespace

TFmPrintLines::TFmPrintLines(TComponent* Owner) : TForm(Owner)
{
    // Language 1 selects the English texts; every other value gives the Polish ones.
    const bool english = EMException::Language == 1;
    SetCaption(english ? "Print Field text editor" : "Edytor linii pola wydruku");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    Font()->SetCharset(EASTEUROPE_CHARSET);
    SetPosition(poScreenCenter);
    SetMinSize(400, 200);

    LblMemo = new TLabel(this);
    LblMemo->SetParent(this);
    LblMemo->Font()->SetHeight(-13);
    LblMemo->SetCaption(english ? "&Lin&es of text:" : "&Edycja linii tekstu:");

    Memo = new TMemo(this);
    Memo->SetParent(this);
    Memo->Font()->SetName("Courier New");
    Memo->Font()->SetHeight(-13);
    Memo->SetScrollBars(ssBoth);
    Memo->SetWordWrap(false);
    Memo->OnKeyDown = [this](TObject* s, unsigned short& k, TShiftState sh) { MemoKeyDown(s, k, sh); };
    LblMemo->SetFocusControl(Memo);

    BtnOK = new TButton(this);
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->SetModalResult(mrOk);
    BtnOK->Font()->SetName("Arial");
    BtnOK->Font()->SetHeight(-12);

    BtnCancel = new TButton(this);
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption(english ? "&Cancel" : "&Anuluj");
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->Font()->SetName("Arial");
    BtnCancel->Font()->SetHeight(-12);

    SetClientWidth(492);
    SetClientHeight(240);
    // Lays the controls out once explicitly, so they have their places even if setting the client
    // size brought no resize.
    Resize();
}

void TFmPrintLines::Resize()
{
    TForm::Resize();
    // A resize that arrives before the constructor has made the memo has nothing to lay out.
    if (!Memo)
        return;
    // The memo fills the form above the buttons; OK keeps to the bottom left, Cancel to the
    // bottom right.
    const int w = ClientWidth(), h = ClientHeight();
    // With the initial height of 240 the buttons start at 240 - 8 - 25 = 207.
    const int buttonsTop = h - kMargin - kButtonHeight;
    LblMemo->SetBounds(kMargin, kMargin, LblMemo->Width(), LblMemo->Height());
    const int memoTop = kMargin + LblMemo->Height() + 4;
    // With a label 16 high the memo starts at 8 + 16 + 4 = 28 and is 207 - 8 - 28 = 171 high. The
    // zero floors keep the size from going negative in a very small window.
    Memo->SetBounds(kMargin, memoTop, std::max(0, w - 2 * kMargin), std::max(0, buttonsTop - kMargin - memoTop));
    BtnOK->SetBounds(kMargin, buttonsTop, kButtonWidth, kButtonHeight);
    BtnCancel->SetBounds(w - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
}

void TFmPrintLines::GetMemoLines(TStrings* ALines) const
{
    ALines->BeginUpdate();
    ALines->Clear();
    const AnsiString& text = Memo->Text();
    // An empty memo gives a list with no lines, not one with a single empty line.
    if (!text.empty()) {
        // Every line of the memo, the empty last one included, so that lines round-trip.
        size_t start = 0;
        while (true) {
            size_t end = text.find('\n', start);
            AnsiString line = text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
            // The split is at the line feed alone, so the carriage return of a CR LF pair is cut
            // off here: "a\r\nb\n" gives "a", "b" and an empty line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            ALines->Add(line);
            if (end == AnsiString::npos)
                break;
            start = end + 1;
        }
    }
    ALines->EndUpdate();
}

void TFmPrintLines::SetMemoLines(const TStrings* ALines)
{
    AnsiString text;
    for (int i = 0; i < ALines->Count(); ++i) {
        // The separator goes between lines and not after the last one, which GetMemoLines would
        // otherwise return as an additional empty line.
        if (i > 0)
            text += '\n';
        text += ALines->Strings(i);
    }
    Memo->SetText(text);
}

void TFmPrintLines::MemoKeyDown(TObject*, unsigned short& Key, TShiftState Shift)
{
    if (Key == VK_ESCAPE && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt)) {
        SetModalResult(mrCancel);
        // Clearing the key marks it as used, so the memo doesn't handle it as well.
        Key = 0;
    }
}

bool EditPrintFieldLines(TMPrintField* Field)
{
    if (!Field)
        return false;
    auto form = std::make_unique<TFmPrintLines>(nullptr);
    form->SetMemoLines(Field->Lines());
    if (form->ShowModal() != mrOk)
        return false;
    // The new lines are gathered in a local list, and the field is not touched before the user has
    // confirmed.
    TStringList lines;
    form->GetMemoLines(&lines);
    Field->SetLines(&lines);
    return true;
}
