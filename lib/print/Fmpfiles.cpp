/*
 * Runs one modal dialog that either writes a band into a project file or replaces a band from one.
 * Both static entry points go through Execute, which builds the form, sets its mode, fills in the
 * given path and name, and copies the results to the caller after the dialog ended with mrOk. The
 * form keeps one project object; LoadBandNames and BtnOKClick each set its path before using it.
 * The transfer itself happens in BtnOKClick while the dialog is still open, so a failing read or
 * write does not report success.
 */
#include "lib/print/Fmpfiles.h"

#include "lib/foundation/Juverror.h"
#include "lib/print/Mprnband.h"
#include "platform/rtl/RtlText.h"

namespace {

const char* const kProjectFilter = "Jw5Print projects (*.j5p)|*.j5p|All files (*.*)|*.*";

/// The file button's picture: three dots, normal and greyed.
void PaintDotsGlyph(TBitmap& glyph)
{
    glyph.SetSize(32, 16);
    TCanvas* c = glyph.Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect{0, 0, 32, 16});
    for (int cell = 0; cell < 2; ++cell) {
        c->Brush()->SetColor(cell == 0 ? clBlack : clGray);
        for (int dot = 0; dot < 3; ++dot) {
            // Each dot is 2 pixels wide and they stand 4 apart. The last dot of the grey cell
            // starts at 16 + 3 + 2 * 4 = 27, so the row stays inside the 32 pixels.
            const int x = cell * 16 + 3 + dot * 4;
            c->FillRect(TRect{x, 10, x + 2, 12});
        }
    }
}

} // namespace

// --- the dialog --------------------------------------------------------------------------------

TFmMPrintSaveAs::TFmMPrintSaveAs(TComponent* Owner, TMPrintBand* Band)
    : TForm(Owner), FProject(std::make_unique<TMPrintProject>(nullptr)), FBand(Band)
{
    SetCaption("Save band to project file");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-13);
    SetClientWidth(386);
    SetClientHeight(107);
    SetPosition(poScreenCenter);
    BuildFileRow();
    BuildNameRow();

    BtnOK = new TButton(this);
    BtnOK->SetParent(this);
    BtnOK->SetBounds(305, 26, 75, 25);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    // OK gets no modal result here, unlike Cancel: the handler sets mrOk itself once the band has
    // been written or read.
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };

    BtnCancel = new TButton(this);
    BtnCancel->SetParent(this);
    BtnCancel->SetBounds(305, 73, 75, 25);
    BtnCancel->SetCaption("&Cancel");
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);

    SaveDlg = new TSaveDialog(this);
    SaveDlg->SetDefaultExt("j5p");
    SaveDlg->SetFilter(kProjectFilter);
    SaveDlg->SetOptions({ofHideReadOnly, ofPathMustExist, ofCreatePrompt, ofEnableSizing});

    OpenDlg = new TOpenDialog(this);
    OpenDlg->SetFilter(kProjectFilter);
    OpenDlg->SetOptions({ofHideReadOnly, ofFileMustExist, ofEnableSizing});
}

void TFmMPrintSaveAs::BuildFileRow()
{
    LblFile = new TLabel(this);
    LblFile->SetParent(this);
    LblFile->SetBounds(8, 8, 60, 16);
    LblFile->SetCaption("&File path:");

    EdFile = new TEdit(this);
    EdFile->SetParent(this);
    EdFile->SetBounds(8, 26, 265, 24);
    // The path can't be typed, so a new one comes in through SbFileClick, which refills the name
    // list for it at once.
    EdFile->SetReadOnly(true);
    EdFile->OnKeyDown = [this](TObject* s, unsigned short& k, TShiftState sh) { EdFileKeyDown(s, k, sh); };
    LblFile->SetFocusControl(EdFile);

    SbFile = new TSpeedButton(this);
    SbFile->SetParent(this);
    SbFile->SetBounds(273, 26, 25, 24);
    TBitmap glyph;
    PaintDotsGlyph(glyph);
    SbFile->SetGlyph(&glyph);
    SbFile->SetNumGlyphs(2);
    SbFile->OnClick = [this](TObject* s) { SbFileClick(s); };
}

void TFmMPrintSaveAs::BuildNameRow()
{
    LblName = new TLabel(this);
    LblName->SetParent(this);
    LblName->SetBounds(8, 56, 72, 16);
    LblName->SetCaption("Band &name:");

    CbName = new TCustomComboBox(this);
    CbName->SetParent(this);
    CbName->SetBounds(8, 74, 289, 24);
    LblName->SetFocusControl(CbName);
}

// Defined here because the header only forward-declares TMPrintProject, and deleting it through
// the unique_ptr needs the complete type.
TFmMPrintSaveAs::~TFmMPrintSaveAs() { FProject.reset(); }

bool TFmMPrintSaveAs::SaveExecute(TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName)
{
    return Execute(true, Band, FileName, BandName);
}

bool TFmMPrintSaveAs::LoadExecute(TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName)
{
    return Execute(false, Band, FileName, BandName);
}

bool TFmMPrintSaveAs::Execute(bool ASave, TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName)
{
    auto form = std::make_unique<TFmMPrintSaveAs>(nullptr, Band);
    // The mode must be set before LoadBandNames runs below, since that method chooses by it
    // between keeping the name and picking a list entry.
    form->FSaveMode = ASave;
    form->CbName->SetStyle(ASave ? csDropDown : csDropDownList);
    form->SetCaption(ASave ? "Save band to project file" : "Load band from project file");
    const AnsiString path = Trim(FileName);
    form->EdFile->SetText(path);
    form->CbName->SetText(BandName);
    // Without a path there is nothing to read, and the list stays empty until a file is picked.
    if (!path.empty())
        form->LoadBandNames(form->EdFile->Text());
    if (form->ShowModal() != mrOk)
        return false;
    FileName = form->EdFile->Text();
    if (ASave) {
        BandName = form->CbName->Text();
    } else {
        // The band name comes from the selected entry, checked against the list's bounds, with an
        // empty string as the fallback.
        const int i = form->CbName->ItemIndex();
        BandName = i >= 0 && i < form->CbName->Items()->Count() ? form->CbName->Items()->Strings(i) : AnsiString();
    }
    return true;
}

void TFmMPrintSaveAs::LoadBandNames(const AnsiString& Path)
{
    FProject->SetPath(Path);
    // Refilling the list empties the box's text; the name given or typed stays when saving.
    const AnsiString name = CbName->Text();
    try {
        FProject->ReadBandNames(CbName->Items());
    } catch (const Exception& e) {
        // After showing the error the method carries on, so a name typed for saving is still put
        // back into the box.
        EMException::ShowExceptionNow(&e);
    }
    if (FSaveMode)
        CbName->SetText(name);
    // Loading starts with the first band selected. With an empty list nothing is selected here,
    // and the range check in BtnOKClick then keeps the dialog open.
    if (!FSaveMode && CbName->Items()->Count() > 0)
        CbName->SetItemIndex(0);
}

void TFmMPrintSaveAs::SbFileClick(TObject*)
{
    TOpenDialog* dialog = FSaveMode ? SaveDlg : OpenDlg;
    dialog->SetFileName(EdFile->Text());
    // Abort leaves the handler by the RTL's silent exception, so the path and the name list stay
    // as they were.
    if (!dialog->Execute())
        Abort();
    EdFile->SetText(dialog->FileName());
    LoadBandNames(EdFile->Text());
}

void TFmMPrintSaveAs::EdFileKeyDown(TObject* Sender, unsigned short& Key, TShiftState Shift)
{
    // Exactly Ctrl+Enter opens the file dialog; Enter with other modifiers, or with none, is left
    // to the form.
    if (Key == VK_RETURN && Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift))
        SbFileClick(Sender);
}

void TFmMPrintSaveAs::BtnOKClick(TObject*)
{
    FProject->SetPath(EdFile->Text());
    if (FSaveMode) {
        const AnsiString name = TMPrintProject::ValidateBandName(CbName->Text());
        // The validated name goes back into the box because Execute reads BandName from there
        // after the dialog has closed.
        CbName->SetText(name);
        FProject->WriteBand(FBand, name);
    } else {
        const int i = CbName->ItemIndex();
        // Leaving without a modal result keeps the dialog open until a band is selected.
        if (i < 0 || i >= CbName->Items()->Count())
            return;
        FProject->ReadBand(FBand, CbName->Items()->Strings(i), true);
    }
    SetModalResult(mrOk);
}
