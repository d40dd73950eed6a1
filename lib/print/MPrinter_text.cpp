// Text-mode output: the pages of the text document as an ESC/P byte stream for a dot printer, to
// a printer port or a printer-format file, or as plain text without control codes.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "lib/foundation/MPrError.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPrinter.h"
#include "platform/win/WinError.h"

namespace {

// One row for each letter, found by Ansi, its cp1250 code. The other fields are the replacements
// among which CharConversion chooses by character set.
struct TPolishLetter {
    unsigned char Ansi;
    char Plain;
    char Accent; // overstruck after a backspace
    unsigned char Latin; // code page 852
    unsigned char Mazovia;
};

const TPolishLetter kPolish[18] = {
    { 0xA5, 'A', ',', 0xA4, 0x8F }, { 0xC6, 'C', '\'', 0x8F, 0x95 }, { 0xCA, 'E', ',', 0xA8, 0x90 },
    { 0xA3, 'L', '/', 0x9D, 0x9C }, { 0xD1, 'N', '\'', 0xE3, 0xA5 }, { 0xD3, 'O', '\'', 0xE0, 0xA3 },
    { 0x8C, 'S', '\'', 0x97, 0x98 }, { 0x8F, 'Z', '\'', 0x8D, 0xA1 }, { 0xAF, 'Z', '-', 0xBD, 0xA0 },
    { 0xB9, 'a', ',', 0xA5, 0x86 }, { 0xE6, 'c', '\'', 0x86, 0x8D }, { 0xEA, 'e', ',', 0xA9, 0x91 },
    { 0xB3, 'l', '/', 0x88, 0x92 }, { 0xF1, 'n', '\'', 0xE4, 0xA4 }, { 0xF3, 'o', '\'', 0xA2, 0xA2 },
    { 0x9C, 's', '\'', 0x98, 0x9E }, { 0x9F, 'z', '\'', 0xAB, 0xA6 }, { 0xBF, 'z', '-', 0xBE, 0xA7 },
};

// Code page 437 box characters by the arms present: bit 0 left, 1 up, 2 right, 3 down.
const unsigned char kSingleBox[16] = { ' ', ' ', ' ', 0xD9, ' ', 0xC4, 0xC0, 0xC1,
                                       ' ', 0xBF, 0xB3, 0xB4, 0xDA, 0xC2, 0xC3, 0xC5 };
// Indexed by the same mask as kSingleBox. In both tables a mask with no arm or a single one gives
// a blank, since a character needs at least two arms.
const unsigned char kDoubleBox[16] = { ' ', ' ', ' ', 0xBC, ' ', 0xCD, 0xC8, 0xCA,
                                       ' ', 0xBB, 0xBA, 0xB9, 0xC9, 0xCB, 0xCC, 0xCE };

/// A control buffer built from literal bytes; a 0 byte becomes a null position.
void AppendBytes(AnsiString& ABuffer, TJuvSetOfIntegers& ANulls, std::initializer_list<unsigned char> ABytes)
{
    for (unsigned char b : ABytes) {
        // The position is taken before the byte is appended, so it is the index of the byte
        // itself.
        if (b == 0)
            ANulls.Add(int(ABuffer.size()));
        ABuffer += char(b);
    }
}

/// The codes that switch the styles on (bold, italic, underline) or off (in the reverse order).
void AppendStyleCodes(AnsiString& ABuffer, TJuvSetOfIntegers& ANulls, TFontStyles AStyle, bool AOn)
{
    // Only the styles in the set add codes, so an empty style leaves the buffer as it was. Every
    // code sent here needs its partner from the other half later, for example ESC E and ESC F for
    // bold.
    if (AOn) {
        if (AStyle.Contains(fsBold))
            AppendBytes(ABuffer, ANulls, { 0x1B, 0x45 });
        if (AStyle.Contains(fsItalic))
            AppendBytes(ABuffer, ANulls, { 0x1B, 0x34 });
        if (AStyle.Contains(fsUnderline))
            AppendBytes(ABuffer, ANulls, { 0x1B, 0x2D, 0x01 });
        return;
    }
    if (AStyle.Contains(fsUnderline))
        AppendBytes(ABuffer, ANulls, { 0x1B, 0x2D, 0x00 });
    if (AStyle.Contains(fsItalic))
        AppendBytes(ABuffer, ANulls, { 0x1B, 0x35 });
    if (AStyle.Contains(fsBold))
        AppendBytes(ABuffer, ANulls, { 0x1B, 0x46 });
}

/// Removes the file and its private folder.
class TTempFile {
public:
    // Makes the folder but only names the file, which comes into being when PrintTextToFile opens
    // it. A failure raises, so an existing object has a folder.
    TTempFile()
    {
        const char* tmp = getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/jw5print-XXXXXX";
        if (!mkdtemp(dir.data()))
            EMWin32LastErrorFromErrno("mkdtemp");
        FDir = dir;
        FPath = FDir + "/jw5print.prn";
    }
    // The file goes first because rmdir needs an empty folder. Results are ignored, so a file that
    // was never written does not matter.
    ~TTempFile()
    {
        ::unlink(FPath.c_str());
        ::rmdir(FDir.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return FPath; }

private:
    // Generate reads the Win32 last error, so errno has to be carried over first. It must be
    // called right after the failed call, before something else changes errno.
    [[noreturn]] static void EMWin32LastErrorFromErrno(const char* AApi)
    {
        SetLastErrorFromErrno();
        EMWin32LastError::Generate(AApi);
    }
    std::string FDir;
    std::string FPath;
};

} // namespace

// Null positions are relative to their own buffer, so they are shifted by the length ABuffer had
// before: position 2 of a source added to 5 bytes becomes 7. Positions outside the source are
// dropped.
void TMPrinter::ConcatenateBuffer(AnsiString& ABuffer, TJuvSetOfIntegers& ANullPositions, const AnsiString& ASource,
    const TJuvSetOfIntegers* ASourceNulls)
{
    const int base = int(ABuffer.size());
    ABuffer += ASource;
    if (ASourceNulls)
        for (int i = 0; i < ASourceNulls->GetCount(); ++i) {
            const int pos = ASourceNulls->GetValues(i);
            if (pos >= 0 && pos < int(ASource.size()))
                ANullPositions.Add(base + pos);
        }
}

// Control codes, characters and frames all pass through here: the OnGetSpecialBuffer handler is
// asked first, and AppendDefaultSpecialBuffer supplies what it does not handle. The result is
// appended to ABuffer.
void TMPrinter::ConcatenateSpecialBuffer(AnsiString& ABuffer, TJuvSetOfIntegers& ANullPositions,
    TMPrintSpecialBuffer ASpecialBuffer, TFontStyles AStyle, char AChar, const TRect& AFrameSizes)
{
    AnsiString buffer;
    TJuvSetOfIntegers nulls(100);
    const bool plainText = FOutputFile->GetActive() && FPlainText;
    // In a plain text file only characters and frames get through; for the rest the handler is not
    // even asked, so no control code can reach the file.
    if (plainText && ASpecialBuffer != psbTranslateCharacter && ASpecialBuffer != psbTranslateFrame)
        return;
    if (OnGetSpecialBuffer) {
        bool handled = false;
        OnGetSpecialBuffer(this, buffer, nulls, handled, ASpecialBuffer, AStyle, AChar, AFrameSizes);
        if (handled) {
            ConcatenateBuffer(ABuffer, ANullPositions, buffer, &nulls);
            return;
        }
        // A handler that declined may still have put something into the buffer, which would end up
        // before the default codes.
        buffer.clear();
        nulls.Clear();
    }
    AppendDefaultSpecialBuffer(buffer, nulls, ASpecialBuffer, AStyle, AChar, AFrameSizes);
    ConcatenateBuffer(ABuffer, ANullPositions, buffer, &nulls);
}

// Most cases append to ABuffer, but the two translate cases replace its content, so it should come
// in empty, as ConcatenateSpecialBuffer passes it.
void TMPrinter::AppendDefaultSpecialBuffer(AnsiString& ABuffer, TJuvSetOfIntegers& ANulls,
    TMPrintSpecialBuffer ASpecialBuffer, TFontStyles AStyle, char AChar, const TRect& AFrameSizes)
{
    switch (ASpecialBuffer) {
    case psbBeginDoc:
        // ESC 2 sets the line spacing to 1/6 inch.
        AppendBytes(ABuffer, ANulls, { 0x1B, 0x32 });
        break;
    case psbEndDoc:
        // This feed ends the document, the one under psbPageBreak separates pages. For one copy of
        // three pages without subpages, mffEveryPage gives three feeds, mffNoLastPage two and
        // mffLastPage one.
        if (FormFeed == mffLastPage || FormFeed == mffEveryPage)
            AppendBytes(ABuffer, ANulls, { 0x0C });
        break;
    case psbPageBreak:
        if (FormFeed == mffEveryPage || FormFeed == mffNoLastPage)
            AppendBytes(ABuffer, ANulls, { 0x0C });
        break;
    case psbBeginStyle: AppendStyleCodes(ABuffer, ANulls, AStyle, true); break;
    case psbEndStyle: AppendStyleCodes(ABuffer, ANulls, AStyle, false); break;
    case psbBeginNormalLine:
        // DC2 ends condensed print, ESC t 1 selects the character table, and ESC 6 makes codes
        // 0x80 to 0x9F printable; without it some of the Polish letters would be taken as control
        // codes.
        AppendBytes(ABuffer, ANulls, { 0x12, 0x1B, 0x74, 0x01, 0x1B, 0x36 });
        break;
    case psbEndNormalLine:
        AppendBytes(ABuffer, ANulls, { 0x0D, 0x0A });
        break;
    case psbBeginCondensedLine:
        // ESC x 0 chooses draft quality and ESC SI condensed print.
        AppendBytes(ABuffer, ANulls, { 0x1B, 0x78, 0x00, 0x1B, 0x0F });
        break;
    case psbEndCondensedLine:
        // Goes back to the state of a normal line before the line end, so condensed print does not
        // run on into what follows.
        AppendBytes(ABuffer, ANulls, { 0x12, 0x1B, 0x74, 0x01, 0x1B, 0x36, 0x0D, 0x0A });
        break;
    case psbTranslateCharacter:
        CharConversion(ABuffer, ANulls, AChar);
        break;
    case psbTranslateFrame:
        ABuffer = AnsiString(1, FrameToChar(AFrameSizes));
        break;
    }
}

// Replaces the content of both arguments. A character that is not in kPolish stays as it is, in
// every character set.
void TMPrinter::CharConversion(AnsiString& ABuffer, TJuvSetOfIntegers& ANullPositions, char AChar)
{
    ABuffer = AnsiString(1, AChar);
    ANullPositions.Clear();
    const bool plainText = FOutputFile->GetActive() && FPlainText;
    // A plain text file has its own character set setting, separate from the one for the printer.
    const TMPrintCharSet set = plainText ? ExportCharSet : CharSet;
    for (const TPolishLetter& l : kPolish) {
        if (l.Ansi != static_cast<unsigned char>(AChar))
            continue;
        switch (set) {
        case pchsAnsi:
            break;
        case pchsGeneralAscii:
            // The printer overstrikes: 0xB9 goes out as "a", backspace, comma. A text file gets
            // the bare "a", since a backspace would only litter it.
            ABuffer = plainText ? AnsiString(1, l.Plain) : AnsiString { l.Plain, '\x08', l.Accent };
            break;
        case pchsLatin:
            ABuffer = AnsiString(1, char(l.Latin));
            break;
        case pchsMazovia:
            ABuffer = AnsiString(1, char(l.Mazovia));
            break;
        }
        break;
    }
}

// The rectangle carries four arm widths, not coordinates; 0 means no arm. With pchsAnsi the result
// is one of "+", "|", "-" or a space, otherwise a box character looked up by the mask of arms.
char TMPrinter::FrameToChar(const TRect& AFrameSizes) const
{
    const int arms[4] = { AFrameSizes.Left, AFrameSizes.Top, AFrameSizes.Right, AFrameSizes.Bottom };
    const bool plainText = FOutputFile->GetActive() && FPlainText;
    if ((plainText ? ExportCharSet : CharSet) == pchsAnsi) {
        const bool horizontal = arms[0] > 0 || arms[2] > 0;
        const bool vertical = arms[1] > 0 || arms[3] > 0;
        if (horizontal && vertical)
            return '+';
        if (vertical)
            return '|';
        return horizontal ? '-' : ' ';
    }
    // Once a double arm is present, only the double arms count.
    const bool dbl = arms[0] >= 2 || arms[1] >= 2 || arms[2] >= 2 || arms[3] >= 2;
    // With left and right at 2 and bottom at 1, the limit is 2 and the mask 1 + 4 = 5, so the
    // single arm disappears and a double horizontal line remains.
    const int least = dbl ? 2 : 1;
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (arms[i] >= least)
            mask |= 1 << i;
    return char((dbl ? kDoubleBox : kSingleBox)[mask]);
}

// In a plain text file the buffer comes back empty, so nothing is written and callers need not
// check the mode.
void TMPrinter::PrintBeginStyles(TFontStyles AStyle)
{
    AnsiString buffer;
    TJuvSetOfIntegers nulls(100);
    ConcatenateSpecialBuffer(buffer, nulls, psbBeginStyle, AStyle, 0, TRect());
    PrintBuffer(buffer, &nulls, false);
}

void TMPrinter::PrintEndStyles(TFontStyles AStyle)
{
    AnsiString buffer;
    TJuvSetOfIntegers nulls(100);
    ConcatenateSpecialBuffer(buffer, nulls, psbEndStyle, AStyle, 0, TRect());
    PrintBuffer(buffer, &nulls, false);
}

// Collects bytes in FOutputBuffer and calls WriteOut when it is full, after each CR LF, or at the
// last byte if AFlush is set. Without AFlush a rest stays behind for the next call, so a job must
// end with a flushing one.
void TMPrinter::PrintBuffer(const AnsiString& ABuffer, const TJuvSetOfIntegers* ANullPositions, bool AFlush)
{
    // Every byte goes out: a long buffer fills the output buffer more than once.
    const int size = int(ABuffer.size());
    for (int i = 0; i < size; ++i) {
        FOutputBuffer[FOutputCount++] = ANullPositions && ANullPositions->Contains(i) ? '\0' : ABuffer[i];
        // The pair is looked for in the output buffer, not in ABuffer, so a CR from one call and
        // an LF from the next still end a line.
        const bool lineEnd = FOutputCount >= 2 && FOutputBuffer[FOutputCount - 2] == '\r'
            && FOutputBuffer[FOutputCount - 1] == '\n';
        if (FOutputCount == int(sizeof FOutputBuffer) || lineEnd || (AFlush && i == size - 1))
            WriteOut();
    }
    // Needed when ABuffer is empty and the loop never runs, as at the end of a plain text job:
    // bytes kept from earlier calls still have to go out.
    if (AFlush && FOutputCount > 0)
        WriteOut();
}

// Sends the collected bytes to the port if there is one, else to the open file.
void TMPrinter::WriteOut()
{
    const uint32_t count = uint32_t(FOutputCount);
    // Reset before the write, so that bytes of a failed write are not sent again by a later call.
    FOutputCount = 0;
    if (FPort) {
        try {
            uint32_t written = 0;
            if (!FPort->Write(FOutputBuffer, count, written)) {
                const auto inner = EMWin32LastError::Create(int(GetLastError()), "WriteFile");
                throw EMPrintError::Create(953, "", &inner);
            }
            if (written < count)
                throw EMPrintError::Create(954, "");
        } catch (const EMPrintError& e) {
            // Callers get 953 for every failure on the port. One that is 953 already passes
            // unchanged; a short write, 954, becomes the inner error of a new 953.
            if (e.GetErrorCode() == 953)
                throw;
            throw EMPrintError::Create(953, "", &e);
        } catch (const Exception& e) {
            throw EMPrintError::Create(953, "", &e);
        }
    } else if (FOutputFile->GetActive())
        FOutputFile->Write(FOutputBuffer, int(count));
}

// The outermost columns of a map are a border, so text lies in columns 1 to ColCount - 2. Style
// codes are sent only where the style changes, and each opened style is closed before the line
// ends.
void TMPrinter::PrintPageMapLine(TMPrintCharMap* AMap, int ALine)
{
    int last = AMap->ColCount() - 2;
    int l, t, r, b;
    // Finds the last cell with a character or a frame, so trailing blanks are not sent; an empty
    // line leaves last at 0 and the loop below does nothing.
    for (; last >= 1; --last) {
        const TMPrintChar* c = AMap->Chars(last, ALine);
        if (c && (c->Character != 0 || c->GetFinalFrame(l, t, r, b)))
            break;
    }
    bool open = false;
    TFontStyles openStyle;
    for (int col = 1; col <= last; ++col) {
        const TMPrintChar* c = AMap->Chars(col, ALine);
        AnsiString buffer;
        TJuvSetOfIntegers nulls(100);
        if (c->Character != 0) {
            if (open && !(c->Style == openStyle)) {
                PrintEndStyles(openStyle);
                open = false;
            }
            if (!open) {
                PrintBeginStyles(c->Style);
                openStyle = c->Style;
                open = true;
            }
            ConcatenateSpecialBuffer(buffer, nulls, psbTranslateCharacter, c->Style, c->Character, TRect());
        } else {
            // The style is closed before a blank or a frame, so that, for instance, an underline
            // does not run on through the gap.
            if (open) {
                PrintEndStyles(openStyle);
                open = false;
            }
            if (c->GetFinalFrame(l, t, r, b))
                ConcatenateSpecialBuffer(buffer, nulls, psbTranslateFrame, TFontStyles(), 0, TRect(l, t, r, b));
            else
                buffer = " ";
        }
        PrintBuffer(buffer, &nulls, false);
    }
    if (open)
        PrintEndStyles(openStyle);
}

// Prints the rows inside the border: for a text height of 66 the maps have 68 lines, lines is 67
// and rows 1 to 66 go out. With the body ending at 40 and the footer starting at 60, 20 rows fewer
// are sent. A negative ABodyBottom keeps the full height.
void TMPrinter::PrintPageMaps(TMPrintCharMap* ANormalMap, TMPrintCharMap* ACondensedMap, int ABodyBottom, int AFooterTop)
{
    int lines = std::min(ANormalMap->LineCount(), ACondensedMap->LineCount()) - 1;
    if (ABodyBottom >= 0 && AFooterTop > ABodyBottom)
        lines -= AFooterTop - ABodyBottom;
    const bool plainText = FOutputFile->GetActive() && FPlainText;
    for (int i = 1; i < lines; ++i) {
        // A row is printed from one map only, the condensed one as soon as it has anything in that
        // row.
        const bool condensed = !ACondensedMap->IsLineEmpty(i);
        AnsiString buffer;
        TJuvSetOfIntegers nulls(100);
        ConcatenateSpecialBuffer(buffer, nulls, condensed ? psbBeginCondensedLine : psbBeginNormalLine, TFontStyles(),
            0, TRect());
        PrintBuffer(buffer, &nulls, false);
        PrintPageMapLine(condensed ? ACondensedMap : ANormalMap, i);
        buffer.clear();
        nulls.Clear();
        // The line-end codes are suppressed in plain text mode, so the line break has to be added
        // directly.
        if (plainText)
            buffer = "\r\n";
        else
            ConcatenateSpecialBuffer(buffer, nulls, condensed ? psbEndCondensedLine : psbEndNormalLine,
                TFontStyles(), 0, TRect());
        PrintBuffer(buffer, &nulls, false);
    }
}

// --- jobs ---

void TMPrinter::PrintTextPage(
    TMPrintPage* APage, TMPrintCharMap* ANormal, TMPrintCharMap* ACondensed, int ABodyBottom, int AFooterTop)
{
    APage->TextPaint(ANormal, ACondensed, -1, -1, -1, ABodyBottom, AFooterTop);
    PrintPageMaps(ANormal, ACondensed, ABodyBottom, AFooterTop);
    // The two maps serve the whole job, so they are emptied for the next page or subpage.
    ANormal->Clear();
    ACondensed->Clear();
}

// Prints the range inclusively, each page followed by its subpages. False means the user broke
// off, which tells PrintTextJob to start no further copy.
bool TMPrinter::PrintTextPages(int AFromPage, int AToPage, int ACopy, bool AExport, bool AFirstCopy)
{
    const bool plainText = FOutputFile->GetActive() && FPlainText;
    // Puts the break before a page rather than after it, so none follows the last page. Plain text
    // gets ExportPageBreak as a line of its own, or nothing if that is empty; a printer gets the
    // psbPageBreak codes.
    auto separate = [&](bool AFirst) {
        AnsiString buffer;
        TJuvSetOfIntegers nulls(100);
        if (plainText) {
            if (AFirst || ExportPageBreak.empty())
                return;
            buffer = ExportPageBreak + "\r\n";
        } else {
            if (AFirst)
                return;
            ConcatenateSpecialBuffer(buffer, nulls, psbPageBreak, TFontStyles(), 0, TRect());
        }
        PrintBuffer(buffer, &nulls, false);
    };
    for (int j = AFromPage; j <= AToPage; ++j) {
        if (OnProgress) {
            bool userBreak = false;
            OnProgress(this, userBreak, j, ACopy, AExport);
            if (userBreak)
                return false;
        }
        // Only the first page of the first copy goes without a break; the first page of a second
        // copy must be parted from the end of the one before.
        separate(j == AFromPage && AFirstCopy);
        TMPrintPage* page = FTextDoc->GetPages(j);
        int bodyBottom = -1, footerTop = -1;
        // The last page here is that of the document, not of the chosen range. In other cases both
        // values stay -1 and the page keeps its full length.
        if (SavePaper == mspEveryPage || (SavePaper == mspLastPage && j == FTextDoc->GetPageCount() - 1)) {
            bodyBottom = page->GetMaxBodyBottom();
            footerTop = page->GetMinFooterTop();
        }
        PrintTextPage(page, FNormalMap.get(), FCondensedMap.get(), bodyBottom, footerTop);
        for (int s = 0; s < page->GetSubpageCount(); ++s) {
            separate(false);
            // Subpages use the body bottom and footer top of their main page.
            PrintTextPage(page->GetSubpages(s), FNormalMap.get(), FCondensedMap.get(), bodyBottom, footerTop);
        }
    }
    return true;
}

// Wraps the pages in the psbBeginDoc and psbEndDoc codes. After a user break the end codes are
// still sent and the buffer flushed, so what was printed is properly finished. The maps must exist
// and a port or file must be open.
void TMPrinter::PrintTextJob(int AFromPage, int AToPage, bool AExport)
{
    AnsiString buffer;
    TJuvSetOfIntegers nulls(100);
    ConcatenateSpecialBuffer(buffer, nulls, psbBeginDoc, TFontStyles(), 0, TRect());
    PrintBuffer(buffer, &nulls, false);
    // A plain text file gets the pages once, whatever FCopies says, with -1 as the copy number.
    if (FOutputFile->GetActive() && FPlainText)
        PrintTextPages(AFromPage, AToPage, -1, AExport, true);
    else {
        // Puts the index back even when a write raises in the middle of a copy.
        TScopeExit reset([this] { FTextDoc->CopyIndex = -1; });
        for (int copy = 0; copy < FCopies; ++copy) {
            FTextDoc->CopyIndex = copy;
            if (!PrintTextPages(AFromPage, AToPage, copy, AExport, copy == 0))
                break;
        }
    }
    buffer.clear();
    nulls.Clear();
    ConcatenateSpecialBuffer(buffer, nulls, psbEndDoc, TFontStyles(), 0, TRect());
    PrintBuffer(buffer, &nulls, true);
}

void TMPrinter::OpenOutputFile(const AnsiString& AFileName)
{
    FOutputFile->SetPath(AFileName);
    FOutputFile->SetReadOnly(false);
    FOutputFile->SetRandomAccess(false);
    FOutputFile->Open();
    // Going to the start and cutting the file there drops old content, which could otherwise
    // remain after a shorter new text.
    FOutputFile->SetPointer(0);
    FOutputFile->SetEof();
}

// The extra 2 in each direction is the border that PrintPageMapLine and PrintPageMaps step over.
// Zeroing the count discards bytes left by a job that failed.
void TMPrinter::MakeTextMaps()
{
    FNormalMap = std::make_unique<TMPrintCharMap>(FTextNormalWidth + 2, FTextHeight + 2);
    FCondensedMap = std::make_unique<TMPrintCharMap>(FTextCondensedWidth + 2, FTextHeight + 2);
    FOutputCount = 0;
}

void TMPrinter::FreeTextMaps()
{
    FTextDoc->CopyIndex = -1;
    FNormalMap.reset();
    FCondensedMap.reset();
}

// The cleanup guard is set before the port is opened, so the maps go away on every exit. Errors
// raised while opening or setting up the port are wrapped in 951, those while closing it in 953.
void TMPrinter::PrintTextToPort(int AFromPage, int AToPage)
{
    if (!ValidatePageRange(AFromPage, AToPage, true))
        return;
    MakeTextMaps();
    TScopeExit cleanup([this] {
        FPort.reset(); // an unfinished spool job is cancelled
        FreeTextMaps();
    });
    std::unique_ptr<TPrinterPort> port;
    try {
        port = TPrinterPort::Open(PortName, JobTitle);
    } catch (const Exception& e) {
        throw EMPrintError::Create(951, "", &e);
    }
    if (!port)
        EMWin32LastError::Generate("CreateFile");
    try {
        COMMTIMEOUTS timeouts;
        // A port that reports no timeouts is used as it is. Otherwise a write may take 50 ms for
        // each byte plus 5 seconds, so 100 bytes get 10 seconds.
        if (port->GetCommTimeouts(timeouts)) {
            timeouts.WriteTotalTimeoutMultiplier = 50;
            timeouts.WriteTotalTimeoutConstant = 5000;
            if (!port->SetCommTimeouts(timeouts))
                EMWin32LastError::Generate("SetCommTimeouts");
        }
    } catch (const Exception& e) {
        throw EMPrintError::Create(951, "", &e);
    }
    // Handed over only once it is set up; from here on WriteOut sends to the port.
    FPort = std::move(port);
    PrintTextJob(AFromPage, AToPage, false);
    try {
        // Closed explicitly so that a failure is reported; the cleanup merely releases the object.
        FPort->Close();
    } catch (const Exception& e) {
        throw EMPrintError::Create(953, "", &e);
    }
}

// The file counterpart of PrintTextToPort, for both formats. The range is checked before the file
// is opened, so an invalid one leaves an existing file untouched.
void TMPrinter::WriteTextFile(const AnsiString& AFileName, int AFromPage, int AToPage, bool APlainText)
{
    if (!ValidatePageRange(AFromPage, AToPage, true))
        return;
    MakeTextMaps();
    TScopeExit cleanup([this] {
        FOutputFile->BeforeDestruction(); // closes, swallowing a failure
        FreeTextMaps();
    });
    OpenOutputFile(AFileName);
    // Must be set before the job starts. It keeps its value afterwards, which is why other methods
    // read it only together with GetActive.
    FPlainText = APlainText;
    PrintTextJob(AFromPage, AToPage, true);
}

void TMPrinter::PrintTextToFile(const AnsiString& AFileName, int AFromPage, int AToPage)
{
    WriteTextFile(AFileName, AFromPage, AToPage, false);
}

void TMPrinter::ExportTextToFile(const AnsiString& AFileName, int AFromPage, int AToPage)
{
    WriteTextFile(AFileName, AFromPage, AToPage, true);
}

// Writes the whole job to a temporary file and then copies that to the port in blocks. Errors
// while the file is written keep their own codes; those of the copying are wrapped in 982 with the
// port name.
void TMPrinter::PrintTextIndirect(int AFromPage, int AToPage)
{
    // A private folder for the file: no other user can put a file or a link in its place.
    TTempFile temp;
    PrintTextToFile(Utf8ToCp1250(temp.Path()), AFromPage, AToPage);
    try {
        const int fd = ::open(temp.Path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            SetLastErrorFromErrno();
            EMWin32LastError::Generate("CopyFile");
        }
        // Set up only after fd is known to be valid, it closes the file on every way out,
        // exceptions included.
        struct TCloser {
            int Fd;
            ~TCloser() { ::close(Fd); }
        } closer { fd };
        std::unique_ptr<TPrinterPort> port = TPrinterPort::Open(PortName, JobTitle);
        if (!port)
            EMWin32LastError::Generate("CopyFile");
        char block[4096];
        for (;;) {
            // A read may return less than a full block, so exactly n bytes are passed on; 0 marks
            // the end of the file.
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0) {
                SetLastErrorFromErrno();
                EMWin32LastError::Generate("CopyFile");
            }
            if (n == 0)
                break;
            uint32_t written = 0;
            if (!port->Write(block, uint32_t(n), written))
                EMWin32LastError::Generate("CopyFile");
            // A short write counts as a failure, reported as EIO, because going on would leave a
            // gap in the printed data.
            if (written < uint32_t(n)) {
                SetLastError(EIO);
                EMWin32LastError::Generate("CopyFile");
            }
        }
        // Reached only after the whole file was sent; on an error the port is released without
        // this call.
        port->Close();
    } catch (const Exception& e) {
        throw EMPrintError::Create(982, PortName, &e);
    }
}
