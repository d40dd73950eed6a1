// Export types: the list of named export handlers, the built-in text and PDF exports and the
// names of their files.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools.h"
#include "lib/print/Fmexptp.h"
#include "lib/print/Fmpdlg_p.h"
#include "lib/print/MPrinter.h"
#include "lib/print/MPrinter_p.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiFileDialogs.h"

namespace {

/// A folder only this user can enter, removed with what is left in it.
class TPrivateTempDir {
public:
    // A failure raises nothing and leaves FPath empty, so a user must test Path() before building
    // a file name from it.
    TPrivateTempDir()
    {
        // The name goes to the host's handlers in cp1250: a TMPDIR that code page cannot
        // spell is not used.
        const char* tmp = getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (ToOsPath(FromOsPath(base)) != base)
            base = "/tmp";
        std::string templ = base + "/tavrel-pdf-XXXXXX";
        // mkdtemp writes the final name over the X characters in place, so it needs the string's
        // own buffer; the name is kept only if the folder was really made.
        if (mkdtemp(templ.data()))
            FPath = templ;
    }
    // rmdir removes only an empty folder, so whatever was put inside must be deleted before this
    // destructor runs.
    ~TPrivateTempDir()
    {
        if (!FPath.empty())
            rmdir(FPath.c_str());
    }
    // Two copies would hold the same path, and the first to go would remove the folder under the
    // other.
    TPrivateTempDir(const TPrivateTempDir&) = delete;
    TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;
    /// The folder in cp1250; empty when it could not be made.
    AnsiString Path() const { return FromOsPath(FPath); }

private:
    std::string FPath;
};

/// Deletes a file when it goes out of scope.
struct TFileRemover {
    AnsiString Name;
    ~TFileRemover()
    {
        // The PDF handler may have failed before it created the file, so its absence is no error
        // here.
        if (FileExists(Name))
            DeleteFile(Name);
    }
};

} // namespace

// A handler with Data or Method is compared by both of these, one with neither by its Identity,
// and one of each sort is never the same. The registration methods rely on this to find an entry
// from a handler built anew at each call.
bool TMPrinterExportHandler::Same(const TMPrinterExportHandler& AOther) const
{
    const bool bound = Data || !Method.empty();
    if (bound != (AOther.Data || !AOther.Method.empty()))
        return false;
    return bound ? Data == AOther.Data && Method == AOther.Method : Identity == AOther.Identity;
}

// The order of these calls is the order of the offered list. The PDF types are not added here, as
// they depend on handlers set through SetOnPDFPrint and SetOnSendPdfInEmail.
void TMPrinter::RegisterBuiltInExportTypes()
{
    RegisterExportType(ExportHandler(this, &TMPrinter::DefaultExportToEMF), "EMF", mpoBoth);
    RegisterExportType(ExportHandler(this, &TMPrinter::DefaultExportTextToFile),
        Lang("Plain text", "Tekst do przeglądania"), mpoText);
    RegisterExportType(ExportHandler(this, &TMPrinter::DefaultPrintTextToFile),
        Lang("Dot printer format", "Plik dla drukarki igłowej"), mpoText);
}

// A handler already in the list only gets the new name: its place and its Kind stay and AKind is
// ignored. So ApplyExportTypeSwitches can register the same types before each export without
// doubling them.
void TMPrinter::RegisterExportType(const TMPrinterExportHandler& AHandler, const AnsiString& AName, TMPrintOptions AKind)
{
    for (auto& e : FExportTypes)
        if (e->Handler.Same(AHandler)) {
            e->Name = AName;
            return;
        }
    auto e = std::make_unique<TMPrinterExport>();
    e->Handler = AHandler;
    e->Name = AName;
    e->Kind = AKind;
    FExportTypes.push_back(std::move(e));
}

// Returns right after erase, which invalidates the iterator. One match is enough because
// RegisterExportType keeps handlers unique, and an unknown handler changes nothing.
void TMPrinter::UnregisterExportType(const TMPrinterExportHandler& AHandler)
{
    for (auto it = FExportTypes.begin(); it != FExportTypes.end(); ++it)
        if ((*it)->Handler.Same(AHandler)) {
            FExportTypes.erase(it);
            return;
        }
}

void TMPrinter::ClearExportTypes()
{
    while (!FExportTypes.empty())
        FExportTypes.pop_back();
}

// AIndex counts only the entries that fit PrintOptions. With the list EMF, plain text, dot format,
// PDF and PrintOptions at mpoGraphic, index 1 is PDF, since the two text entries are passed over.
TMPrinterExport* TMPrinter::OfferedExportType(int AIndex) const
{
    if (AIndex < 0)
        return nullptr;
    for (const auto& e : FExportTypes) {
        const bool clash = (e->Kind == mpoGraphic && PrintOptions == mpoText)
            || (e->Kind == mpoText && PrintOptions == mpoGraphic);
        // The short circuit matters: AIndex goes down only for an entry without a clash.
        if (!clash && AIndex-- == 0)
            return e.get();
    }
    return nullptr;
}

// An index past the offered entries gives an empty name, which Export uses as the end of the list.
AnsiString TMPrinter::GetExportType(int AIndex) const
{
    const TMPrinterExport* e = OfferedExportType(AIndex);
    return e ? e->Name : AnsiString();
}

// Takes the same index as GetExportType, as both go through OfferedExportType. It holds only while
// neither the list nor PrintOptions changes between the two calls.
void TMPrinter::RunExportType(int AIndex)
{
    TMPrinterExport* e = OfferedExportType(AIndex);
    if (!e || !e->Handler.Code)
        return;
    // Only a type of a single kind has its document built here, and only when that is empty. Types
    // marked mpoBoth, such as EMF, choose the document themselves by the graphic page count.
    if (e->Kind == mpoText && FTextDoc->GetPageCount() == 0)
        RebuildTextDoc();
    else if (e->Kind == mpoGraphic && FGraphicDoc->GetPageCount() == 0)
        RebuildGraphicDoc();
    e->Handler.Code(this);
}

// Each switch starts as true, so a type stays on unless the handler turns it off. OnGetExportTypes
// is called without a test, so it must be set, as Export makes sure.
void TMPrinter::ApplyExportTypeSwitches()
{
    bool emf = true, pdf = true, pdfInEmail = true, plainText = true;
    OnGetExportTypes(emf, pdf, pdfInEmail, plainText);
    const auto emfType = ExportHandler(this, &TMPrinter::DefaultExportToEMF);
    const auto dot = ExportHandler(this, &TMPrinter::DefaultPrintTextToFile);
    const auto text = ExportHandler(this, &TMPrinter::DefaultExportTextToFile);
    const auto pdfType = ExportHandler(this, &TMPrinter::DefaultExportToPDF);
    const auto mail = ExportHandler(this, &TMPrinter::DefaultExportToMailPDF);
    // The picture switch also governs the dot-printer file.
    if (emf) {
        RegisterExportType(emfType, "EMF", mpoBoth);
        RegisterExportType(dot, Lang("Dot printer format", "Plik dla drukarki igłowej"), mpoText);
    } else {
        UnregisterExportType(emfType);
        UnregisterExportType(dot);
    }
    if (plainText)
        RegisterExportType(text, Lang("Plain text", "Tekst do przeglądania"), mpoText);
    else
        UnregisterExportType(text);
    // Switched on without a PDF handler, the type is neither added nor removed.
    if (!pdf)
        UnregisterExportType(pdfType);
    else if (FOnPDFPrint)
        RegisterExportType(pdfType, "PDF", mpoBoth);
    if (!pdfInEmail)
        UnregisterExportType(mail);
    else if (FOnSendPdfInEmail)
        RegisterExportType(mail, Lang("PDF in e-mail", "PDF na e-mail"), mpoBoth);
}

void TMPrinter::Export(TMPrintPreview* APreview)
{
    if (OnGetExportTypes)
        ApplyExportTypeSwitches();
    int index = -1;
    {
        auto chooser = std::make_unique<TFmMPrintExportType>(nullptr);
        TStrings* items = chooser->LbFormat->Items();
        // The list ends at the first blank name, so a type registered with a blank name would also
        // hide the ones after it.
        for (int i = 0;; ++i) {
            const AnsiString name = GetExportType(i);
            if (Trim(name).empty())
                break;
            items->Add(name);
        }
        if (items->Count() == 0)
            return;
        // With a single type there is nothing to choose, so no dialog appears.
        if (items->Count() == 1)
            index = 0;
        else {
            chooser->LbFormat->SetItemIndex(0);
            if (chooser->ShowModal() != mrOk)
                return;
            index = chooser->LbFormat->ItemIndex();
        }
    }
    // The list box can report -1 when nothing is selected.
    if (index < 0)
        return;
    TPrintingBracket bracket(APreview);
    RunExportType(index);
}

// The list changes only when the handler goes from unset to set or back; replacing one handler by
// another leaves it alone. The mail type needs both handlers, so it comes and goes here too when
// FOnSendPdfInEmail is set.
void TMPrinter::SetOnPDFPrint(TMPrinterPDFPrintEvent AHandler)
{
    const auto pdf = ExportHandler(this, &TMPrinter::DefaultExportToPDF);
    const auto mail = ExportHandler(this, &TMPrinter::DefaultExportToMailPDF);
    if (!FOnPDFPrint && AHandler) {
        RegisterExportType(pdf, "PDF", mpoBoth);
        if (FOnSendPdfInEmail)
            RegisterExportType(mail, Lang("PDF in e-mail", "PDF na e-mail"), mpoBoth);
    } else if (FOnPDFPrint && !AHandler) {
        UnregisterExportType(pdf);
        if (FOnSendPdfInEmail)
            UnregisterExportType(mail);
    }
    // Stored last, because the tests above compare the old handler with the new one.
    FOnPDFPrint = std::move(AHandler);
}

// The counterpart of SetOnPDFPrint: the mail type is added only if a PDF handler is there already,
// otherwise SetOnPDFPrint adds it later. Removing it when it was not listed does no harm.
void TMPrinter::SetOnSendPdfInEmail(TMPrinterSendPdfEvent AHandler)
{
    const auto mail = ExportHandler(this, &TMPrinter::DefaultExportToMailPDF);
    if (!FOnSendPdfInEmail && AHandler && FOnPDFPrint)
        RegisterExportType(mail, Lang("PDF in e-mail", "PDF na e-mail"), mpoBoth);
    else if (FOnSendPdfInEmail && !AHandler)
        UnregisterExportType(mail);
    FOnSendPdfInEmail = std::move(AHandler);
}

AnsiString TMPrinter::DefaultPdfFileName() const
{
    AnsiString base = JobTitle;
    // Characters that file names or shells treat specially become "_", so "Report 1/2" gives
    // "Report 1_2". strchr also finds the terminating zero, hence the extra test of c.
    for (char& c : base)
        if (strchr("\\/:*<>|\"'&^", c) && c)
            c = '_';
    // An empty title would leave a name that starts with the underscore before the time stamp.
    if (base.empty())
        base = "Tavrel_7";
    return base + "_" + TdtTools().ToString(TdtTools::fmtDateTimeCompressed) + ".pdf";
}

// The number and letters go before the extension: "out.emf" with page index 2 and subpage 0
// becomes "out0003B.emf". A page with subpages takes "A" itself, so its name differs from theirs
// and sorts before them.
AnsiString TMPrinter::ExportPageFileName(const AnsiString& AFileName, int APageIndex, int ASubpage, bool AHasSubpages)
{
    const AnsiString ext = ExtractFileExt(AFileName);
    AnsiString name = AFileName.substr(0, AFileName.size() - ext.size());
    // Four digits at least; a longer number is written whole, so page 12345 never lands on the
    // file of page 2345.
    char digits[16];
    // Any int fits: at most 11 characters and the terminator in a buffer of 16.
    snprintf(digits, sizeof digits, "%04d", APageIndex + 1);
    name += digits;
    if (ASubpage >= 0)
        name += SubpageLetters(ASubpage);
    else if (AHasSubpages)
        name += 'A';
    return name + ext;
}

// AFileName goes both ways: its value on entry is offered in the dialog, and it is replaced only
// if the user confirms. False means cancelled, with the name untouched.
bool TMPrinter::AskFileName(AnsiString& AFileName, const AnsiString& ADefaultExt, const AnsiString& AFilter,
    const AnsiString& ATitle, const AnsiString& AInitialDir, bool AOverwritePrompt)
{
    TSaveDialog dialog(nullptr);
    dialog.SetDefaultExt(ADefaultExt);
    dialog.SetFilter(AFilter);
    dialog.SetTitle(ATitle);
    dialog.SetFileName(AFileName);
    if (!Trim(AInitialDir).empty())
        dialog.SetInitialDir(AInitialDir);
    if (AOverwritePrompt)
        dialog.SetOptions({ ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing });
    else
        dialog.SetOptions({ ofHideReadOnly, ofPathMustExist, ofEnableSizing });
    if (!dialog.Execute())
        return false;
    AFileName = dialog.FileName();
    return true;
}

// Asks for the pages first and the file second; cancelling either ends the export without a file.
// The range itself is checked later, in WriteTextFile.
void TMPrinter::ExportTextWithDialog(bool APlainText)
{
    int from = 0, to = 0, copies = FCopies;
    if (!PageRangeQueryUser(from, to, true, true, copies))
        return;
    AnsiString file;
    const AnsiString title = Lang("Enter file name", "Podaj nazwę pliku");
    if (APlainText) {
        if (AskFileName(file, "txt",
                Lang("Text files (*.txt)|*.TXT|All files (*.*)|*.*", "Pliki tekstowe (*.txt)|*.TXT|Wszystkie pliki (*.*)|*.*"),
                title, ""))
            ExportTextToFile(file, from, to);
    } else if (AskFileName(file, "prn",
                   Lang("Print files (*.prn)|*.PRN|All files (*.*)|*.*", "Pliki wydruku (*.prn)|*.PRN|Wszystkie pliki (*.*)|*.*"),
                   title, ""))
        PrintTextToFile(file, from, to);
}

void TMPrinter::DefaultExportTextToFile(TObject*) { ExportTextWithDialog(true); }
void TMPrinter::DefaultPrintTextToFile(TObject*) { ExportTextWithDialog(false); }

// Settles only the mode, the range and the name; the file is written by the FOnPDFPrint handler.
// Text mode is chosen as in DefaultExportToEMF, when no graphic page exists.
void TMPrinter::DefaultExportToPDF(TObject*)
{
    const bool textMode = FGraphicDoc->GetPageCount() == 0;
    int from = 0, to = 0, copies = FCopies;
    if (!PageRangeQueryUser(from, to, textMode, true, copies))
        return;
    AnsiString file = DefaultPdfFileName();
    if (!AskFileName(file, "pdf",
            Lang("Extended pdf (*.pdf)|*.PDF|All files (*.*)|*.*", "Rozszerzone pdf (*.pdf)|*.PDF|Wszystkie pliki (*.*)|*.*"),
            Lang("File name prefix", "Początek nazwy pliku"), ExportDirectory))
        return;
    if (!ValidatePageRange(from, to, textMode))
        return;
    if (FOnPDFPrint)
        FOnPDFPrint(this, file, from, to, textMode);
}

// Drops both documents and builds one of them anew, so pages held from before are gone afterwards.
// ReadConfig comes before the build, so the stored printer and margins are set by the time the
// pages are made. Returns true for text; mpoBoth counts as graphic.
bool TMPrinter::RebuildForPdf()
{
    ClearGraphicDoc();
    ClearTextDoc();
    ReadConfig();
    const bool textMode = PrintOptions == mpoText;
    if (textMode)
        RebuildTextDoc();
    else
        RebuildGraphicDoc();
    return textMode;
}

void TMPrinter::DefaultExportToMailPDF(TObject*)
{
    if (!FOnPDFPrint || !FOnSendPdfInEmail)
        return;
    // A folder of its own, so no other user can foresee the name or swap the file before it is sent.
    TPrivateTempDir dir;
    if (dir.Path().empty())
        return;
    // Declared after dir and so destroyed before it: the file is deleted first, and only then can
    // the folder be removed.
    TFileRemover file { dir.Path() + "/" + DefaultPdfFileName() };
    const bool textMode = RebuildForPdf();
    const int count = (textMode ? FTextDoc : FGraphicDoc)->GetPageCount();
    // The range is zero-based and inclusive, so 3 pages go as 0 to 2, and an empty document as 0
    // to -1.
    FOnPDFPrint(this, file.Name, 0, count - 1, textMode);
    // The file is deleted as soon as this method returns, so the handler must be done with it by
    // then.
    FOnSendPdfInEmail(this, file.Name);
}

// The mail export without the temporary file and the sending: no dialog is shown and the name is
// passed to the handler as given. Without a handler it returns before the documents are rebuilt.
void TMPrinter::ExportToPDFWithoutPreview(const AnsiString& AFileName)
{
    if (!FOnPDFPrint)
        return;
    const bool textMode = RebuildForPdf();
    const int count = (textMode ? FTextDoc : FGraphicDoc)->GetPageCount();
    FOnPDFPrint(this, AFileName, 0, count - 1, textMode);
}
