#include "lib/foundation/Juvwrap.h"

#include <algorithm>
#include <string>

#include "lib/foundation/Juvlist.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiGraphics.h"

namespace {

TJuvTextMeasure CanvasMeasure(TCanvas* canvas)
{
    return [canvas](const AnsiString& line) { return canvas ? canvas->TextWidth(line) : 0; };
}

/// The caption as drawn: "&&" shows one "&", any other "&" is left out.
AnsiString ShownCaption(const AnsiString& s)
{
    AnsiString shown;
    shown.reserve(s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] != '&')
            shown += s[k];
        else if (k + 1 < s.size() && s[k + 1] == '&')
            shown += s[k++];
    }
    return shown;
}

/// The one algorithm of AutoBreak and AutoBreakText; `measure` gives the width of a line.
AnsiString BreakText(const AnsiString& text, int width, int tabSize, const TJuvTextMeasure& measure)
{
    AnsiString in;
    in.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            in.append(size_t(std::max(tabSize, 0)), ' ');
        else
            in += c;
    }

    AnsiString out, line;
    long lastBlank = -1; // index in `line`
    size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '\r' || (c == '\n' && !(i > 0 && in[i - 1] == '\r'))) {
            out += line;
            out += "\r\n";
            line.clear();
            lastBlank = -1;
            ++i;
            continue;
        }
        if (c == '\n') { // the LF of a CR LF
            ++i;
            continue;
        }
        line += c;
        if (c == ' ')
            lastBlank = long(line.size()) - 1;
        ++i;
        if (measure(line) <= width)
            continue;
        // Too wide: cut before the last blank (dropping it) or before this character; what is
        // cut off goes back to the input. A line keeps at least its first character so that the
        // text always moves on.
        size_t keep, resume;
        if (lastBlank >= 0) {
            keep = size_t(lastBlank);
            resume = i - (line.size() - keep - 1);
        } else {
            keep = line.size() - 1;
            resume = i - 1;
        }
        if (keep == 0) {
            keep = 1;
            resume = i - line.size() + 1;
        }
        out.append(line, 0, keep);
        out += "\r\n";
        line.clear();
        lastBlank = -1;
        i = resume;
    }
    out += line;
    return out;
}

bool IsLineEndOrBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// The lines AutoBreakEx produces, with their widths and the accelerator's place, and the line
// being built with its last break point.
class TWrapOutput {
public:
    static constexpr size_t Unset = size_t(-1);

    TWrapOutput(const TJuvTextMeasure& measure, TStrings* lines, TJuvListOfIntegers* lineWidths,
                TJuvListOfIntegers* accelPlace)
        : FMeasure(measure), FLines(lines), FLineWidths(lineWidths), FAccelPlace(accelPlace)
    {
        if (FLines)
            FLines->Clear();
        if (FLineWidths)
            FLineWidths->Clear();
        if (FAccelPlace)
            FAccelPlace->Clear();
    }

    AnsiString Line;
    size_t BreakLength = Unset; // the line's length at its last break point ...
    size_t BreakPos = 0;        // ... and the text position there
    bool BlankSeen = false;
    int Count = 0;

    void EndLine()
    {
        if (FLines)
            FLines->Add(Line);
        if (FLineWidths)
            FLineWidths->Add(FMeasure(Line));
        ++Count;
        Line.clear();
        BreakLength = Unset;
        BlankSeen = false;
    }

    // Ends the line at its last break point; returns the text position to go on from.
    size_t BreakAtLastPoint()
    {
        Line.resize(BreakLength);
        const size_t resume = BreakPos;
        EndLine();
        return resume;
    }

    // Within the first word of a line any character may start the next line; after that only
    // the first blank after a word is a break point, and the line keeps that blank.
    void NoteBreakPoint(bool blank, size_t textPos)
    {
        if (blank)
            BlankSeen = true;
        if (!BlankSeen || (blank && Line[Line.size() - 2] != ' ')) {
            BreakLength = Line.size();
            BreakPos = textPos;
        }
    }

    // The accelerator character has just ended the line: its line, and the widths before and
    // with it.
    void NoteAccelerator()
    {
        if (!FAccelPlace)
            return;
        FAccelPlace->Add(Count);
        FAccelPlace->Add(FMeasure(Line.substr(0, Line.size() - 1)));
        FAccelPlace->Add(FMeasure(Line));
    }

private:
    const TJuvTextMeasure& FMeasure;
    TStrings* FLines;
    TJuvListOfIntegers* FLineWidths;
    TJuvListOfIntegers* FAccelPlace;
};

// One character of the text as it goes into a line: what is appended, where the text goes on,
// whether it is a blank or the accelerator character ("&x" appends "x", "&&" one "&").
struct TWrapChar {
    AnsiString Append;
    size_t Next;
    bool Blank = false;
    bool AccelChar = false;
};

TWrapChar ReadWrapChar(const AnsiString& text, size_t i, size_t tab, bool accelerator)
{
    const size_t n = text.size();
    const char c = text[i];
    TWrapChar r{{}, i + 1};
    if (c == ' ' || c == '\t') {
        r.Append.assign(c == ' ' ? 1 : tab, ' ');
        r.Blank = true;
    } else if (c == '&' && accelerator) {
        if (r.Next < n && text[r.Next] == '&') {
            r.Append = "&";
            ++r.Next;
        } else if (r.Next >= n || IsLineEndOrBlank(text[r.Next])) {
            r.Append = "&";
        } else {
            r.Append = text[r.Next];
            ++r.Next;
            r.AccelChar = true;
        }
    } else {
        r.Append = c;
    }
    return r;
}

// The position after the line end at i: "\r\n" and "\n\r" count as one.
size_t AfterLineEnd(const AnsiString& text, size_t i)
{
    const char pair = text[i] == '\r' ? '\n' : '\r';
    return i + 1 < text.size() && text[i + 1] == pair ? i + 2 : i + 1;
}

} // namespace

AnsiString TxWordWrap::AutoBreak(const AnsiString& text, TCanvas* canvas, int width, int tabSize,
                                 bool accelerator)
{
    return AutoBreak(text, CanvasMeasure(canvas), width, tabSize, accelerator);
}

AnsiString TxWordWrap::AutoBreak(const AnsiString& text, const TJuvTextMeasure& measure, int width,
                                 int tabSize, bool accelerator)
{
    // A text that holds every code leaves no placeholder for "&&"; its "&" then count as drawn.
    char placeholder = 0;
    if (accelerator && !TxTools(text).FindCharNotContained(placeholder))
        accelerator = false;
    if (!accelerator)
        return BreakText(text, width, tabSize, measure);
    return BreakText(text, width, tabSize,
                     [&measure](const AnsiString& line) { return measure(ShownCaption(line)); });
}

AnsiString TxWordWrap::AutoBreakText(const AnsiString& text, int width, int tabSize)
{
    return BreakText(text, width, tabSize, [](const AnsiString& line) { return int(line.size()); });
}

int TxWordWrap::AutoBreakEx(const AnsiString& text, TCanvas* canvas, int width, int tabSize,
                            TStrings* lines, TJuvListOfIntegers* lineWidths,
                            TJuvListOfIntegers* accelPlace, bool accelerator, int maxLines)
{
    return AutoBreakEx(text, CanvasMeasure(canvas), width, tabSize, lines, lineWidths, accelPlace,
                       accelerator, maxLines);
}

int TxWordWrap::AutoBreakEx(const AnsiString& text, const TJuvTextMeasure& measure, int width,
                            int tabSize, TStrings* lines, TJuvListOfIntegers* lineWidths,
                            TJuvListOfIntegers* accelPlace, bool accelerator, int maxLines)
{
    const size_t tab = size_t(std::clamp(tabSize, 1, 64));
    TWrapOutput out(measure, lines, lineWidths, accelPlace);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            i = AfterLineEnd(text, i);
            out.EndLine();
            continue;
        }
        if ((c == ' ' || c == '\t') && out.Line.empty()) {
            ++i;
            continue;
        }
        const TWrapChar wc = ReadWrapChar(text, i, tab, accelerator);
        out.Line += wc.Append;
        if (width > 0 && out.BreakLength != TWrapOutput::Unset && (maxLines <= 0 || out.Count < maxLines - 1)
            && measure(out.Line) > width) {
            i = out.BreakAtLastPoint();
            continue;
        }
        i = wc.Next;
        out.NoteBreakPoint(wc.Blank, i);
        if (wc.AccelChar) {
            accelerator = false;
            out.NoteAccelerator();
        }
    }
    if (!out.Line.empty())
        out.EndLine();
    return out.Count;
}
