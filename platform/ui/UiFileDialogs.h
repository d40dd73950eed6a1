#pragma once
// The common file dialogs: open and save a file, open and save a picture. Each runs modally
// through Execute and answers the chosen path in FileName.

#include <functional>
#include <set>

#include "platform/rtl/RtlClasses.h"

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing
};
using TOpenOptions = std::set<TOpenOption>;

/// The open-file dialog. Filter is "Description|patterns|Description|patterns..." with the
/// patterns of one entry separated by ";"; FilterIndex counts its entries from 1.
class TOpenDialog : public TComponent {
    RTL_CLASS(TOpenDialog, TComponent)
    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;

    const AnsiString& FileName() const { return FFileName; }
    void SetFileName(const AnsiString& v) { FFileName = v; }
    const AnsiString& Filter() const { return FFilter; }
    void SetFilter(const AnsiString& v) { FFilter = v; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int v) { FFilterIndex = v; }
    /// Added (without its dot) to a chosen name that has no extension.
    const AnsiString& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const AnsiString& v) { FDefaultExt = v; }
    const AnsiString& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const AnsiString& v) { FInitialDir = v; }
    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& v) { FTitle = v; }
    const TOpenOptions& Options() const { return FOptions; }
    void SetOptions(const TOpenOptions& v) { FOptions = v; }

    /// Shows the dialog modally, starting at FileName; true and FileName set to the chosen
    /// path when the user confirms, false (FileName unchanged) when they cancel.
    virtual bool Execute();
    /// True for the save dialogs.
    virtual bool IsSaveDialog() const { return false; }

private:
    AnsiString FFileName, FFilter, FDefaultExt, FInitialDir, FTitle;
    int FFilterIndex = 1;
    TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

/// The save-file dialog: asks before overwriting with ofOverwritePrompt.
class TSaveDialog : public TOpenDialog {
    RTL_CLASS(TSaveDialog, TOpenDialog)
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    bool IsSaveDialog() const override { return true; }
};

class TOpenPictureDialog : public TOpenDialog {
    RTL_CLASS(TOpenPictureDialog, TOpenDialog)
    explicit TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {}
};

class TSavePictureDialog : public TSaveDialog {
    RTL_CLASS(TSavePictureDialog, TSaveDialog)
    explicit TSavePictureDialog(TComponent* owner) : TSaveDialog(owner) {}
};

/// What a test sees of the open file dialog, and how it answers it.
struct TFileDialogProbe {
    const TOpenDialog* Dialog = nullptr; ///< the dialog being run (its settings)
    AnsiString FileName;                 ///< the name the dialog starts with
    /// Confirms `path` as a user would: the default extension is added to a name without one,
    /// and a path that fails the dialog's checks (file or folder must exist) leaves it open.
    std::function<void(const AnsiString& path)> Accept;
    std::function<void()> Cancel;
};
/// For tests: called once each file dialog runs, instead of waiting for a user; a hook that
/// answers nothing cancels. An empty hook restores the normal behaviour.
void SetFileDialogHook(std::function<void(TFileDialogProbe&)> hook);
