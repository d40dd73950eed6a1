#pragma once
// The printer component: the host fills a graphic document (0.1 mm) or a text document
// (character cells) in OnBuildDoc; the component chooses the document an output needs and
// prints it through the printer object or, as an ESC/P byte stream, to a printer port or a file.
// The printer choice, dead margins and preview scrolling live in the settings store.
//
// Sources: MPrinter.cpp (properties, documents, printing), MPrinter_driver.cpp (printing
// through the printer driver), MPrinter_export.cpp (export types), MPrinter_settings.cpp
// (settings store), MPrinter_text.cpp (the ESC/P stream and text jobs).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/foundation/Juvlist.h"
#include "lib/foundation/Ucstfile.h"
#include "lib/print/Mprndoc.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiGraphics.h"

class TMPrinter;
class TMPrintPreview;
class TPrinterPort;
class TPrinter;

enum TMPrintOptions { mpoGraphic, mpoText, mpoBoth };
enum TMPrintOutput { mpoDriver, mpoPort };
enum TMPrintCharSet { pchsAnsi, pchsGeneralAscii, pchsLatin, pchsMazovia };
enum TMPrintFormFeedOption { mffNo, mffLastPage, mffEveryPage, mffNoLastPage };
enum TMPrintSavePaperOption { mspNo, mspLastPage, mspEveryPage };
enum TMPrintEmbedFonts { mpefNone, mpefFull, mpefSubset };
enum TMPrintSpecialBuffer {
    psbBeginDoc,
    psbEndDoc,
    psbPageBreak,
    psbBeginStyle,
    psbEndStyle,
    psbBeginNormalLine,
    psbEndNormalLine,
    psbBeginCondensedLine,
    psbEndCondensedLine,
    psbTranslateCharacter,
    psbTranslateFrame
};

using TMPrinterBuildDocEvent = std::function<void(TMPrinter* Sender, TMPrintDocument* APrintDoc)>;
/// ABuffer and NullPositions start empty; a handler that sets Handled supplies the bytes (a byte
/// at a position in NullPositions is sent as 0). AFrameSizes holds the arms left, top, right,
/// bottom of a frame cell.
using TMPrintGetSpecialBufferEvent = std::function<void(TMPrinter* Sender, AnsiString& ABuffer,
    TJuvSetOfIntegers& NullPositions, bool& Handled, TMPrintSpecialBuffer ASpecialBuffer, TFontStyles AStyle,
    char AChar, const TRect& AFrameSizes)>;
/// AChanged comes in as true.
using TMPrinterConfigEvent = std::function<void(TMPrinter* Sender, bool& AChanged)>;
using TMPrinterProgressEvent = std::function<void(TMPrinter* Sender, bool& AUserBreak, int APageIdx, int ACopyIndex, bool AExport)>;
/// Pages are 0-based.
using TMPrinterPageRangeEvent = std::function<void(TMPrinter* Sender, bool& AOK, int& AFromPage, int& AToPage,
    int APageCount, bool AExport, int& ACopies)>;

/// A PDF handler of the host: writes AFileName from the 0-based page range of the graphic or
/// text document.
using TMPrinterPDFPrintEvent = std::function<void(TMPrinter* Sender, const AnsiString& AFileName, int AFromPage,
    int AToPage, bool ATextMode)>;
using TMPrinterSendPdfEvent = std::function<void(TMPrinter* Sender, const AnsiString& AFileName)>;
using TMPrinterGetExportTypesEvent = std::function<void(bool& AEmf, bool& APdf, bool& APdfInEmail, bool& APlainText)>;

/// A method bound to an object that runs an export with the printer as Sender. Two handlers made
/// by ExportHandler are the same when they are bound to the same object and method; a handler
/// given only its Code is the same only as its own copies.
struct TMPrinterExportHandler {
    std::function<void(TObject* Sender)> Code;
    const void* Data = nullptr;
    std::string Method; // the method pointer's bytes
    std::shared_ptr<const char> Identity = std::make_shared<const char>();
    bool Same(const TMPrinterExportHandler& AOther) const;
};

template <class T> TMPrinterExportHandler ExportHandler(T* AObject, void (T::*AMethod)(TObject*))
{
    TMPrinterExportHandler h;
    h.Code = [AObject, AMethod](TObject* Sender) { (AObject->*AMethod)(Sender); };
    h.Data = AObject;
    h.Method.assign(reinterpret_cast<const char*>(&AMethod), sizeof AMethod);
    return h;
}

/// One export type of a printer: its handler, the name shown and the document it needs
/// (mpoBoth: the handler chooses).
class TMPrinterExport : public TObject {
    RTL_CLASS(TMPrinterExport, TObject)
    TMPrinterExportHandler Handler;
    AnsiString Name;
    TMPrintOptions Kind = mpoBoth;
};

class TMPrinter : public TComponent {
    RTL_CLASS(TMPrinter, TComponent)
    /// The defaults below; the settings store is not read.
    explicit TMPrinter(TComponent* AOwner);
    ~TMPrinter() override;

    // --- events ---
    TNotifyEvent OnReadConfig; ///< replaces the settings-store read of ReadConfig
    TNotifyEvent OnPreview; ///< replaces the preview dialog of ModalPreview
    TMPrinterConfigEvent OnConfig; ///< replaces the settings dialog of ModalConfig
    TMPrinterProgressEvent OnProgress; ///< before each page printed or exported
    TMPrinterPageRangeEvent OnPageRange; ///< replaces the page-range dialog
    TMPrinterBuildDocEvent OnBuildDoc; ///< the host adds its band images to the document
    TMPrintGetSpecialBufferEvent OnGetSpecialBuffer; ///< every control sequence, character and frame

    /// Owned; never replaced.
    TMPrintDocument* GraphicDoc() const { return FGraphicDoc.get(); }
    TMPrintDocument* TextDoc() const { return FTextDoc.get(); }

    // --- properties ---
    TMPrintOptions PrintOptions = mpoGraphic;
    TMPrintOutput PrintOutput = mpoDriver;
    TMPrintEmbedFonts EmbedFontsToPDF = mpefNone; ///< kept for the host's PDF handler
    bool IndirectTextPrint = false; ///< port output through a temporary file
    bool PreviewPrefersText = false;
    bool DriverPrefersText = false;
    AnsiString JobTitle;
    AnsiString PreviewTitle;
    AnsiString PortName; ///< see TPrinterPort for the names
    bool AvoidRasterPrinting = false;
    AnsiString ExportDirectory;
    TMPrintCharSet CharSet = pchsGeneralAscii;
    TMPrintFormFeedOption FormFeed = mffEveryPage;
    TMPrintCharSet ExportCharSet = pchsAnsi;
    AnsiString ExportPageBreak = "****************";
    TMPrintSavePaperOption SavePaper = mspNo;

    /// Percent of the page, index 0 left, 1 top, 2 right, 3 bottom. A value is clamped to 0..99
    /// and then the opposite margin to 0..(99 - value); other indexes are ignored (and read 0).
    int GetDeadMargins(int AIndex) const;
    void SetDeadMargins(int AIndex, int AValue);
    int DeadMarginLeft() const { return FDeadMargins[0]; }
    void SetDeadMarginLeft(int v) { SetDeadMargins(0, v); }
    int DeadMarginTop() const { return FDeadMargins[1]; }
    void SetDeadMarginTop(int v) { SetDeadMargins(1, v); }
    int DeadMarginRight() const { return FDeadMargins[2]; }
    void SetDeadMarginRight(int v) { SetDeadMargins(2, v); }
    int DeadMarginBottom() const { return FDeadMargins[3]; }
    void SetDeadMarginBottom(int v) { SetDeadMargins(3, v); }

    TFont* TextFont() const { return FTextFont.get(); }
    /// Copies the font; null is ignored.
    void SetTextFont(const TFont* AFont);
    int Factor() const { return FFactor; } ///< 0..99
    void SetFactor(int v);
    int ScrollDiv() const { return FScrollDiv; } ///< 0..10
    void SetScrollDiv(int v);
    int TextNormalWidth() const { return FTextNormalWidth; } ///< 1..1000
    void SetTextNormalWidth(int v);
    int TextCondensedWidth() const { return FTextCondensedWidth; } ///< 1..1000
    void SetTextCondensedWidth(int v);
    int TextHeight() const { return FTextHeight; } ///< 1..1000
    void SetTextHeight(int v);
    int Copies() const { return FCopies; } ///< 1..100
    void SetCopies(int v);
    int MinPageCountToQuery() const { return FMinPageCountToQuery; } ///< 1..999999
    void SetMinPageCountToQuery(int v);

    // --- configuration ---

    /// OnReadConfig when assigned, else the printer, margins and scroll divider from the
    /// settings store (values missing or of another type leave the settings as they are).
    void ReadConfig();
    /// Writes the printer, the margins and the scroll divider to the settings store.
    void WriteConfig();
    /// OnConfig when assigned, else the settings dialog; answers whether something changed.
    bool ModalConfig();

    // --- documents ---

    void AdjustGraphicDoc();
    void AdjustTextDoc();
    bool GraphicDocNeedsRebuild() const;
    bool TextDocNeedsRebuild() const;
    /// Remove every page and size the document; OnBuildDoc is not fired.
    void ClearGraphicDoc();
    void ClearTextDoc();
    /// Clear, then OnBuildDoc with the document.
    void RebuildGraphicDoc();
    void RebuildTextDoc();

    // --- output ---

    /// OnPreview when assigned, else the preview dialog.
    void ModalPreview();
    /// For port output, or when a printer is installed: clears both documents, reads the
    /// configuration, prints.
    void PrintWithoutPreview();
    /// Prints the document the output needs (rebuilt when empty) over the range the user
    /// answers. APreview (borrowed, may be null) shows nothing while printing. EMPrintError 971
    /// for port output of a graphic-only report; EAbort when the range is cancelled or empty.
    void SmartPrint(TMPrintPreview* APreview);
    /// True when the printer object lists a printer; otherwise, with AShowMessage, says so.
    bool IsAvaiablePrinter(bool AShowMessage);
    /// Brings the range into the document of the mode; false when it is empty.
    bool ValidatePageRange(int& AFromPage, int& AToPage, bool ATextMode);
    /// Asks OnPageRange (else the page-range dialog) for the range and copies when the document
    /// has MinPageCountToQuery pages or more; answers whether to go on with a valid range.
    bool PageRangeQueryUser(int& AFromPage, int& AToPage, bool ATextMode, bool AExport, int& ACopies);

    // --- output through the printer driver ---

    /// The 0-based page range of GraphicDoc painted in 0.1 mm, moved by the left and top dead
    /// margins, Copies times, each copy a job of its own 200 ms after the previous one.
    /// EMPrintError 952 without an installed printer; EPrinter when the spooler refuses a job.
    /// A user break ends the job begun and prints no further copy. The job title is only a
    /// title: it never sends the job to a file.
    void PrintGraphicToDriver(int AFromPage, int AToPage);
    /// The range of TextDoc drawn from its character maps with TextFont inside the dead
    /// margins, Copies times; errors as PrintGraphicToDriver. Nothing is printed when the
    /// margins leave no room.
    void PrintTextToDriver(int AFromPage, int AToPage);
    /// JobTitle without Polish letters, trimmed; with more than one copy followed by
    /// "_<copy from 1>_of_<Copies>".
    AnsiString DriverJobTitle(int ACopy) const;

    // --- export types ---

    TMPrinterGetExportTypesEvent OnGetExportTypes;
    const TMPrinterPDFPrintEvent& OnPDFPrint() const { return FOnPDFPrint; }
    const TMPrinterSendPdfEvent& OnSendPdfInEmail() const { return FOnSendPdfInEmail; }
    /// Setting the first handler registers "PDF" (and the e-mail type when both are set);
    /// clearing it unregisters them.
    void SetOnPDFPrint(TMPrinterPDFPrintEvent AHandler);
    void SetOnSendPdfInEmail(TMPrinterSendPdfEvent AHandler);

    /// A handler registered already only gets the new name; otherwise the type is appended.
    void RegisterExportType(const TMPrinterExportHandler& AHandler, const AnsiString& AName, TMPrintOptions AKind);
    void UnregisterExportType(const TMPrinterExportHandler& AHandler);
    void ClearExportTypes();
    /// The name of the offered type number AIndex ("" when none). A type is offered unless it
    /// needs the document that PrintOptions leaves out.
    AnsiString GetExportType(int AIndex) const;
    /// Runs the offered type number AIndex after building the document it needs when empty.
    void RunExportType(int AIndex);
    /// Lets the user choose among the offered types (no chooser for a single one) and runs the
    /// choice inside APreview's printing bracket (APreview may be null).
    void Export(TMPrintPreview* APreview);
    /// The whole report, rebuilt, through OnPDFPrint to AFileName (nothing without a handler).
    void ExportToPDFWithoutPreview(const AnsiString& AFileName);
    /// JobTitle with the characters that cannot stand in a file name replaced by "_" (or
    /// "Tavrel_7"), "_", the date and time in 17 digits, ".pdf".
    AnsiString DefaultPdfFileName() const;
    /// The file of one exported page: AFileName with the page number (from 1, four digits at
    /// least, never cut) before its extension, then "A" for a main page with subpages or
    /// "B", "C", ... "Z", "ZB" ... for subpage ASubpage.
    static AnsiString ExportPageFileName(const AnsiString& AFileName, int APageIndex, int ASubpage, bool AHasSubpages);

    /// Page APageIndex of GraphicDoc (its subpage ASubpageIndex when that is 0 or more) as an
    /// enhanced metafile painted in 0.1 mm, its frame the page in 0.01 mm. An index out of range
    /// writes nothing; EMPrintError 981 when the file cannot be created or written.
    void ExportGraphicToEMF(const AnsiString& AFileName, int APageIndex, int ASubpageIndex);
    /// The same for TextDoc, drawn from its character maps with TextFont on a page of the
    /// screen's text cells.
    void ExportTextToEMF(const AnsiString& AFileName, int APageIndex, int ASubpageIndex);
    /// The metafile description of a page: the preview or job title, " page "/" strona ", the
    /// page number, the subpage letter, " / ", the page count.
    AnsiString EmfDescription(TMPrintDocument* ADoc, int APageIndex, int ASubpageIndex) const;

    /// The built-in handlers, each with the printer as Sender.
    /// Asks for the range and a file name prefix; each page and subpage to a metafile of its own.
    void DefaultExportToEMF(TObject* Sender);
    void DefaultExportTextToFile(TObject* Sender);
    void DefaultPrintTextToFile(TObject* Sender);
    /// Asks for the range and a file (the default PDF name in ExportDirectory) and hands them to
    /// OnPDFPrint.
    void DefaultExportToPDF(TObject* Sender);
    /// The rebuilt report as a PDF in a private temporary folder, sent with OnSendPdfInEmail and
    /// deleted afterwards.
    void DefaultExportToMailPDF(TObject* Sender);

    // --- text output ---

    /// Appends ASource; ASourceNulls (may be null) lists its positions sent as 0.
    static void ConcatenateBuffer(AnsiString& ABuffer, TJuvSetOfIntegers& ANullPositions, const AnsiString& ASource,
        const TJuvSetOfIntegers* ASourceNulls);
    /// Appends one control sequence, converted character or frame character.
    void ConcatenateSpecialBuffer(AnsiString& ABuffer, TJuvSetOfIntegers& ANullPositions,
        TMPrintSpecialBuffer ASpecialBuffer, TFontStyles AStyle, char AChar, const TRect& AFrameSizes);
    /// The built-in bytes of one control sequence, converted character or frame character.
    void AppendDefaultSpecialBuffer(AnsiString& ABuffer, TJuvSetOfIntegers& ANulls,
        TMPrintSpecialBuffer ASpecialBuffer, TFontStyles AStyle, char AChar, const TRect& AFrameSizes);
    /// The bytes of AChar in the character set of the current target.
    void CharConversion(AnsiString& ABuffer, TJuvSetOfIntegers& ANullPositions, char AChar);
    /// The frame character for the arms left, top, right, bottom.
    char FrameToChar(const TRect& AFrameSizes) const;
    void PrintBeginStyles(TFontStyles AStyle);
    void PrintEndStyles(TFontStyles AStyle);
    /// Queues the bytes (every one of them) for the current target, writing out whole lines.
    /// EMPrintError 953 when the port fails.
    void PrintBuffer(const AnsiString& ABuffer, const TJuvSetOfIntegers* ANullPositions, bool AFlush);
    void PrintPageMapLine(TMPrintCharMap* AMap, int ALine);
    void PrintPageMaps(TMPrintCharMap* ANormalMap, TMPrintCharMap* ACondensedMap, int ABodyBottom, int AFooterTop);
    /// The text document with control codes to PortName. EMWin32LastError "CreateFile" when the
    /// device cannot be opened, EMPrintError 951 when the port cannot be set up or a print queue
    /// refuses the job, 953 when writing fails or the spooler refuses the finished job.
    void PrintTextToPort(int AFromPage, int AToPage);
    /// The same bytes to a file (EMFileError when it cannot be written).
    void PrintTextToFile(const AnsiString& AFileName, int AFromPage, int AToPage);
    /// Plain text in ExportCharSet, pages separated by ExportPageBreak.
    void ExportTextToFile(const AnsiString& AFileName, int AFromPage, int AToPage);
    /// The printer-format file written in a private temporary folder and copied to PortName;
    /// EMPrintError 982 when the copy fails.
    void PrintTextIndirect(int AFromPage, int AToPage);

private:
    AnsiString SelectedPrinterName() const;
    /// Port output, or a printer is installed (else the message about missing printers).
    bool CanPrint();
    void RegisterBuiltInExportTypes();
    /// Registers or removes the built-in types as OnGetExportTypes switches them.
    void ApplyExportTypeSwitches();
    TMPrinterExport* OfferedExportType(int AIndex) const;
    /// The save dialog (asking before it overwrites); false when cancelled.
    static bool AskFileName(AnsiString& AFileName, const AnsiString& ADefaultExt, const AnsiString& AFilter,
        const AnsiString& ATitle, const AnsiString& AInitialDir, bool AOverwritePrompt = true);
    /// The page or subpage to check and paint; null when an index is out of range.
    static TMPrintPage* EmfPage(TMPrintDocument* ADoc, int APageIndex, int ASubpageIndex);
    void ExportTextWithDialog(bool APlainText);
    /// Clears both documents, reads the configuration and rebuilds the document PrintOptions
    /// needs; answers whether it is the text document.
    bool RebuildForPdf();
    /// One job of ADoc's range on the printer object, each page and subpage a sheet painted by
    /// APaint; false after a user break. The job is aborted when painting raises.
    bool RunDriverJob(TMPrintDocument* ADoc, int AFromPage, int AToPage, int ACopy,
        const std::function<void(TPrinter*, TMPrintPage*)>& APaint);
    void ComputeGraphicPageSize(int& AWidth, int& AHeight) const;
    /// Runs the page loop of a text job for one copy; false after a user break.
    bool PrintTextPages(int AFromPage, int AToPage, int ACopy, bool AExport, bool AFirstCopy);
    void PrintTextPage(TMPrintPage* APage, TMPrintCharMap* ANormal, TMPrintCharMap* ACondensed, int ABodyBottom,
        int AFooterTop);
    void PrintTextJob(int AFromPage, int AToPage, bool AExport);
    /// The character maps of a text job to a port or a file, made before it and freed after it
    /// (with the copy index put back) however it ends.
    void MakeTextMaps();
    void FreeTextMaps();
    void WriteTextFile(const AnsiString& AFileName, int AFromPage, int AToPage, bool APlainText);
    void WriteOut();
    void OpenOutputFile(const AnsiString& AFileName);

    std::vector<std::unique_ptr<TMPrinterExport>> FExportTypes;
    TMPrinterPDFPrintEvent FOnPDFPrint;
    TMPrinterSendPdfEvent FOnSendPdfInEmail;
    std::unique_ptr<TMPrintDocument> FGraphicDoc;
    std::unique_ptr<TMPrintDocument> FTextDoc;
    int FDeadMargins[4] = { 1, 1, 1, 1 };
    std::unique_ptr<TFont> FTextFont;
    int FFactor = 25;
    int FScrollDiv = 4;
    int FTextNormalWidth = 80;
    int FTextCondensedWidth = 135;
    int FTextHeight = 59;
    int FCopies = 1;
    int FMinPageCountToQuery = 1;

    std::unique_ptr<TPrinterPort> FPort; // open only while PrintTextToPort runs
    std::unique_ptr<TMFile> FOutputFile; // open only while a text file is written
    bool FPlainText = true;
    char FOutputBuffer[1024] = {};
    int FOutputCount = 0;
    // The maps of the text job running (null otherwise).
    std::unique_ptr<TMPrintCharMap> FNormalMap;
    std::unique_ptr<TMPrintCharMap> FCondensedMap;
};
