#pragma once
// The dialog that stores a band into a print project file or loads one from it: the user picks
// the file with the file button (or Ctrl+Enter) and the band's name from the file's list.

#include <memory>

#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiButtons.h"
#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiFileDialogs.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TMPrintBand;
class TMPrintProject;

/// A band-name box: a text field with a drop-down list of names. Editable, the user types a
/// name or picks one; not editable, the name can only be picked from the list.
class TFmBandNameBox : public TPanel {
    RTL_CLASS(TFmBandNameBox, TPanel)
    explicit TFmBandNameBox(TComponent* owner);

    /// The names of the list (owned).
    TStrings* Items() const { return FItems.get(); }
    /// The picked entry, -1 when the text is not an entry picked from the list.
    int ItemIndex() const { return FItemIndex; }
    /// Picks entry v (its text shows); outside the list: no entry, the text is cleared.
    void SetItemIndex(int v);
    AnsiString EditText() const;
    void SetEditText(const AnsiString& v);
    bool Editable() const;
    void SetEditable(bool v);
    /// Shows the list under the box; a chosen entry is picked.
    void DropDown();

    TEdit* Edit() const { return FEdit; }

protected:
    void Resize() override;

private:
    std::unique_ptr<TStringList> FItems;
    TEdit* FEdit;
    TSpeedButton* FDrop;
    TPopupMenu* FMenu;
    int FItemIndex = -1;
    bool FPicking = false;
};

class TFmMPrintSaveAs : public TForm {
    RTL_CLASS(TFmMPrintSaveAs, TForm)
    /// Band is borrowed: the band stored or replaced on OK.
    TFmMPrintSaveAs(TComponent* Owner, TMPrintBand* Band);
    ~TFmMPrintSaveAs() override;

    /// Lets the user store Band under a name in a project file. True on OK, with FileName and
    /// BandName set to the file and the (repaired) name used; false leaves both unchanged.
    static bool SaveExecute(TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName);
    /// Lets the user replace Band's contents with a band of a project file. True on OK, with
    /// FileName and BandName set to the file and the band loaded.
    static bool LoadExecute(TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName);

    /// Fills the name list with the bands of the file at Path; an error is shown and swallowed.
    void LoadBandNames(const AnsiString& Path);
    void SbFileClick(TObject* Sender);
    void EdFileKeyDown(TObject* Sender, unsigned short& Key, TShiftState Shift);
    void BtnOKClick(TObject* Sender);

    TMPrintProject* Project() const { return FProject.get(); }
    bool SaveMode() const { return FSaveMode; }

    TLabel* LblFile = nullptr;
    TEdit* EdFile = nullptr;
    TSpeedButton* SbFile = nullptr;
    TLabel* LblName = nullptr;
    TFmBandNameBox* CbName = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;
    TSaveDialog* SaveDlg = nullptr;
    TOpenDialog* OpenDlg = nullptr;

private:
    static bool Execute(bool ASave, TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName);

    std::unique_ptr<TMPrintProject> FProject;
    TMPrintBand* FBand; // not owned
    bool FSaveMode = false;
};
