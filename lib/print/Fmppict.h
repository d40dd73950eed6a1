#pragma once
// The editor of a print field's picture: load it from a file, save it to a file, clear it.

#include <memory>

#include "lib/controls/Mscrollc.h"
#include "platform/ui/UiButtons.h"
#include "platform/ui/UiFileDialogs.h"
#include "platform/ui/UiForms.h"

class TMPrintField;

/// A scroll box showing one picture at its own size on the window colour.
class TFmPictureBox : public TMAutoScrollingControl {
    RTL_CLASS(TFmPictureBox, TMAutoScrollingControl)
    explicit TFmPictureBox(TComponent* owner);
    ~TFmPictureBox() override;
    /// The shown picture (owned); the box follows its changes.
    TPicture* Picture() const { return FPicture.get(); }

protected:
    void Paint() override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> FPicture;
};

class TFmPrintPicture : public TForm {
    RTL_CLASS(TFmPrintPicture, TForm)
    explicit TFmPrintPicture(TComponent* Owner);

    /// The edited picture.
    TPicture* Img() const { return SBox->Picture(); }

    void BtnLoadClick(TObject* Sender);
    void BtnSaveClick(TObject* Sender);
    void BtnClearClick(TObject* Sender);

    TFmPictureBox* SBox = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;
    TButton* BtnLoad = nullptr;
    TButton* BtnSave = nullptr;
    TButton* BtnClear = nullptr;
    TOpenPictureDialog* OpenDlg = nullptr;
    TSavePictureDialog* SaveDlg = nullptr;
};

/// Edits Field's picture in the dialog; true when the user confirmed and the picture was
/// copied back (the field reports its change). Cancel leaves the field's picture as it was;
/// a null Field gives false at once.
bool EditPrintFieldPicture(TMPrintField* Field);
