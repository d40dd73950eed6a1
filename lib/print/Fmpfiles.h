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
    /// Editable when saving, pick-only when loading.
    TCustomComboBox* CbName = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;
    TSaveDialog* SaveDlg = nullptr;
    TOpenDialog* OpenDlg = nullptr;

private:
    // The steps of the constructor: the project file's row and the band name's row.
    void BuildFileRow();
    void BuildNameRow();
    static bool Execute(bool ASave, TMPrintBand* Band, AnsiString& FileName, AnsiString& BandName);

    std::unique_ptr<TMPrintProject> FProject;
    TMPrintBand* FBand; // not owned
    bool FSaveMode = false;
};
