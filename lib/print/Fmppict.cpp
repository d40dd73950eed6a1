/*
 * Lets the user load, save or clear the picture of a print field in a modal form.
 * EditPrintFieldPicture assigns the field's picture to the one owned by the picture box, the
 * buttons work on that picture, and OK hands it to the field. Every change of the box's picture
 * arrives at PictureChanged, which updates the scroll range and the display. The button handlers
 * therefore change the picture and do no redrawing themselves.
 */
#include "lib/print/Fmppict.h"

#include "lib/foundation/Juverror.h"
#include "lib/print/Mprnband.h"

namespace {

const char* const kPictureFilter =
    "All (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

// The form is both owner and parent of the button, so it frees it and shows it.
TButton* MakeButton(TFmPrintPicture* form, const AnsiString& caption, int top)
{
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBounds(236, top, 100, 25);
    b->SetCaption(caption);
    return b;
}

} // namespace

// --- the picture box ---------------------------------------------------------------------------

TFmPictureBox::TFmPictureBox(TComponent* owner) : TMAutoScrollingControl(owner), FPicture(std::make_unique<TPicture>())
{
    SetColor(clWindow);
    // The picture reports its own changes, so loading, clearing and assigning all refresh the box
    // by this one route.
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

// The picture is destroyed after this body has run. Without its handler it can't call back into a
// box that is already being torn down.
TFmPictureBox::~TFmPictureBox() { FPicture->OnChange = nullptr; }

void TFmPictureBox::PictureChanged()
{
    // The scrollable area takes the picture's size before the range is calculated from it; a
    // smaller picture would otherwise keep the old extent.
    SetTotalWidth(FPicture->Width());
    SetTotalHeight(FPicture->Height());
    CalcAutoRange();
    Invalidate();
}

void TFmPictureBox::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    // The whole client area is painted first, because the picture may be smaller than the box or
    // missing.
    c->FillRect(ClientRect());
    if (TGraphic* g = FPicture->Graphic(); g && !g->Empty()) {
        int x = 0, y = 0;
        // Turns the picture's top left corner into client coordinates. Scrolled 30 pixels to the
        // right, x becomes -30 and the picture's left part falls outside the box.
        TotalPoint2ClientPoint(x, y);
        c->Draw(x, y, g);
    }
}

// --- the dialog --------------------------------------------------------------------------------

TFmPrintPicture::TFmPrintPicture(TComponent* Owner) : TForm(Owner)
{
    const bool english = EMException::Language == 1;
    SetCaption(english ? "Print Field Graphics editor" : "Edytor grafiki w polu wydruku");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    SetClientWidth(344);
    SetClientHeight(239);
    SetPosition(poScreenCenter);

    SBox = new TFmPictureBox(this);
    SBox->SetParent(this);
    SBox->SetBounds(8, 8, 220, 223);

    BtnLoad = MakeButton(this, english ? "&Load from file" : "&Wczytaj z pliku", 8);
    BtnLoad->OnClick = [this](TObject* s) { BtnLoadClick(s); };
    BtnSave = MakeButton(this, english ? "&Save to file" : "&Zapisz do pliku", 40);
    BtnSave->OnClick = [this](TObject* s) { BtnSaveClick(s); };
    BtnClear = MakeButton(this, english ? "Cl&ear" : "&Czyść", 72);
    BtnClear->OnClick = [this](TObject* s) { BtnClearClick(s); };
    BtnOK = MakeButton(this, "&OK", 173);
    BtnOK->SetDefault(true);
    BtnOK->SetModalResult(mrOk);
    BtnCancel = MakeButton(this, english ? "&Cancel" : "&Anuluj", 206);
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);

    OpenDlg = new TOpenPictureDialog(this);
    OpenDlg->SetFilter(kPictureFilter);
    OpenDlg->SetOptions({ofHideReadOnly, ofFileMustExist, ofEnableSizing});
    SaveDlg = new TSavePictureDialog(this);
    SaveDlg->SetFilter(kPictureFilter);
    SaveDlg->SetDefaultExt("bmp");
    SaveDlg->SetOptions({ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
}

void TFmPrintPicture::BtnLoadClick(TObject*)
{
    if (OpenDlg->Execute())
        Img()->LoadFromFile(OpenDlg->FileName()); // a failed load keeps the old picture
}

void TFmPrintPicture::BtnSaveClick(TObject*)
{
    TGraphic* g = Img()->Graphic();
    // Without a picture there is nothing to write, and the save dialog doesn't open.
    if (!g || g->Empty())
        return;
    // A name typed without an extension gets the picture's own kind.
    auto* metafile = dynamic_cast<TMetafile*>(g);
    // Set anew before each save, because another kind of picture may have been loaded since the
    // last one.
    SaveDlg->SetDefaultExt(!metafile ? "bmp" : metafile->Enhanced() ? "emf" : "wmf");
    if (SaveDlg->Execute())
        g->SaveToFile(SaveDlg->FileName());
}

// A null graphic empties the picture, and OK then hands the empty picture to the field.
void TFmPrintPicture::BtnClearClick(TObject*) { Img()->SetGraphic(nullptr); }

bool EditPrintFieldPicture(TMPrintField* Field)
{
    if (!Field)
        return false;
    auto form = std::make_unique<TFmPrintPicture>(nullptr);
    // The form edits its own picture, so Cancel has nothing to undo in the field.
    form->Img()->Assign(Field->Picture());
    if (form->ShowModal() != mrOk)
        return false;
    Field->SetPicture(form->Img());
    return true;
}
