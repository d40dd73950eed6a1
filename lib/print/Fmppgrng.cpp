/*
 * Asks for a page range and a copy count in a modal form and returns them through the caller's
 * variables. The form's fields hold 0-based pages, while the edits show them counted from 1;
 * ShowValues and the exit handlers convert between the two. The setters clamp each value and keep
 * the first page from passing the last. QueryPageRange sets the page count before the pages
 * because the clamping depends on it.
 */
#include "lib/print/Fmppgrng.h"

#include <algorithm>
#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/print/Fmpdlg_p.h"
#include "platform/rtl/RtlText.h"

namespace {
constexpr int kRowTop = 12, kRowHeight = 24, kEditWidth = 41, kGap = 6;

// With 10 pages, 12 becomes 9 and -3 becomes 0. With no pages the upper limit is -1, and the outer
// maximum still gives 0.
int ClampPage(int AValue, int APageCount) { return std::max(0, std::min(AValue, APageCount - 1)); }
} // namespace

TFmMPrintPageRange::TFmMPrintPageRange(TComponent* Owner, bool AExport) : TForm(Owner)
{
    const bool english = EMException::Language == 1;
    SetPrintDialogLook(*this, english ? "Enter page range" : "Podaj zakres stron", -15, 289, 81);
    // With key preview the form receives key presses before the focused edit, which is what lets
    // FormKeyPress steer Enter.
    SetKeyPreview(true);
    OnKeyPress = [this](TObject* s, char& k) { FormKeyPress(s, k); };

    auto label = [this](const char* text, int left, int top) {
        auto* l = new TLabel(this);
        l->SetParent(this);
        l->SetCaption(text);
        l->SetBounds(left, top + 3, l->Width(), l->Height());
        return l;
    };
    auto edit = [this](int left, int top, std::function<void(TObject*)> onExit) {
        auto* e = new TEdit(this);
        e->SetParent(this);
        e->SetBounds(left, top, kEditWidth, kRowHeight);
        e->OnExit = std::move(onExit);
        return e;
    };
    const char* from = AExport ? (english ? "Export &from page" : "Eksport od &strony")
                               : (english ? "Print &from page" : "Wydruk od &strony");
    // Each edit starts after its label's text, which the font decides; the form widens when the
    // row needs it.
    auto after = [](const TControl* c, int atLeast) { return std::max(atLeast, c->Left() + c->Width() + kGap); };
    LblFromPage = label(from, 8, kRowTop);
    // 136 is the least left edge of this edit. A label 140 wide ends at 148, so the edit would
    // start at 154 after the gap of 6.
    EdFromPage = edit(after(LblFromPage, 136), kRowTop, [this](TObject* s) { EdFromPageExit(s); });
    LblFromPage->SetFocusControl(EdFromPage);
    LblToPage = label(english ? "&to page" : "&do strony", after(EdFromPage, 184), kRowTop);
    EdToPage = edit(after(LblToPage, 240), kRowTop, [this](TObject* s) { EdToPageExit(s); });
    // The row may have moved right with longer labels, so the form grows to leave 8 pixels after
    // the last edit; it doesn't shrink.
    SetClientWidth(std::max(ClientWidth(), EdToPage->Left() + EdToPage->Width() + 8));
    const int copiesTop = kRowTop + kRowHeight + 8;
    LblCopies = label(english ? "Cop&ies" : "&Ile kopii", 8, copiesTop);
    EdCopies = edit(EdFromPage->Left(), copiesTop, [this](TObject* s) { EdCopiesExit(s); });

    const int buttonsTop = 48;
    BtnOK = new TButton(this);
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetBounds(64, buttonsTop, 75, 25);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    BtnCancel = new TButton(this);
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption(english ? "&Cancel" : "&Anuluj");
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetBounds(150, buttonsTop, 75, 25);

    if (AExport) {
        // For an export the copies controls are hidden but still exist, since ShowValues and
        // BtnOKClick use the edit in both modes.
        LblCopies->SetVisible(false);
        EdCopies->SetVisible(false);
    } else {
        // The copies row shows between the page row and the buttons.
        const int grow = EdCopies->Height();
        SetClientHeight(ClientHeight() + grow);
        for (TButton* b : { BtnOK, BtnCancel })
            b->SetBounds(b->Left(), b->Top() + grow, b->Width(), b->Height());
    }
}

void TFmMPrintPageRange::SetFromPage(int AValue)
{
    FFromPage = ClampPage(AValue, FPageCount);
    // The value set last wins and the other end follows: first page 7 on the range 3..5 gives
    // 7..7.
    if (FToPage < FFromPage)
        FToPage = FFromPage;
}

void TFmMPrintPageRange::SetToPage(int AValue)
{
    FToPage = ClampPage(AValue, FPageCount);
    if (FFromPage > FToPage)
        FFromPage = FToPage;
}

void TFmMPrintPageRange::SetCopies(int AValue) { FCopies = std::max(1, std::min(AValue, 100)); }

void TFmMPrintPageRange::ShowValues()
{
    EdFromPage->SetText(IntToStr(FFromPage + 1));
    EdToPage->SetText(IntToStr(FToPage + 1));
    EdCopies->SetText(IntToStr(FCopies));
}

void TFmMPrintPageRange::EdFromPageExit(TObject*)
{
    // Text that is no number falls back to the current value: with page index 4, "abc" gives 5 - 1
    // = 4. ShowValues then replaces the text with the accepted number.
    SetFromPage(StrToIntDef(Trim(EdFromPage->Text()), FFromPage + 1) - 1);
    ShowValues();
}

void TFmMPrintPageRange::EdToPageExit(TObject*)
{
    SetToPage(StrToIntDef(Trim(EdToPage->Text()), FToPage + 1) - 1);
    ShowValues();
}

void TFmMPrintPageRange::EdCopiesExit(TObject*)
{
    SetCopies(StrToIntDef(Trim(EdCopies->Text()), FCopies));
    ShowValues();
}

void TFmMPrintPageRange::BtnOKClick(TObject*)
{
    // The edit that has the focus has not been left yet: read all three.
    EdFromPageExit(EdFromPage);
    EdToPageExit(EdToPage);
    EdCopiesExit(EdCopies);
    SetModalResult(mrOk);
}

void TFmMPrintPageRange::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r')
        return;
    TWinControl* active = ActiveControl();
    if (active == EdFromPage)
        EdToPage->SetFocus();
    else if (active == EdToPage) {
        // A hidden control can't take the focus, so for an export Enter goes from the last page
        // directly to OK.
        if (EdCopies->Visible())
            EdCopies->SetFocus();
        else
            BtnOK->SetFocus();
    } else if (active == EdCopies)
        BtnOK->SetFocus();
    Key = 0;
}

bool QueryPageRange(int& AFromPage, int& AToPage, int APageCount, int& ACopies, bool AExport)
{
    auto form = std::make_unique<TFmMPrintPageRange>(nullptr, AExport);
    form->SetPageCount(APageCount);
    // The first page may raise the last one for a moment: for 4..7 the form holds 4..4 here and
    // 4..7 after the next line.
    form->SetFromPage(AFromPage);
    form->SetToPage(AToPage);
    form->SetCopies(ACopies);
    form->ShowValues();
    if (form->ShowModal() != mrOk)
        return false;
    // The pages go back 0-based, already clamped and in order.
    AFromPage = form->FromPage();
    AToPage = form->ToPage();
    ACopies = form->Copies();
    return true;
}
