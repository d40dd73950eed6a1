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
    if (lines)
        lines->Clear();
    if (lineWidths)
        lineWidths->Clear();
    if (accelPlace)
        accelPlace->Clear();

    constexpr size_t unset = size_t(-1);
    int count = 0;
    AnsiString line;
    size_t breakLength = unset, breakPos = 0; // the line's length and the text position there
    bool blankSeen = false;

    auto endLine = [&] {
        if (lines)
            lines->Add(line);
        if (lineWidths)
            lineWidths->Add(measure(line));
        ++count;
        line.clear();
        breakLength = unset;
        blankSeen = false;
    };

    const size_t n = text.size();
    size_t i = 0;
    while (true) {
        if (i >= n) {
            if (!line.empty())
                endLine();
            break;
        }
        const char c = text[i];
        size_t next = i + 1;
        if (c == '\r' || c == '\n') {
            const char pair = c == '\r' ? '\n' : '\r';
            if (next < n && text[next] == pair)
                ++next;
            endLine();
            i = next;
            continue;
        }

        AnsiString append;
        bool blank = false, accelChar = false;
        if (c == ' ' || c == '\t') {
            if (line.empty()) {
                i = next;
                continue;
            }
            append.assign(c == ' ' ? 1 : tab, ' ');
            blank = true;
        } else if (c == '&' && accelerator) {
            if (next < n && text[next] == '&') {
                append = "&";
                ++next;
            } else if (next >= n || IsLineEndOrBlank(text[next])) {
                append = "&";
            } else {
                append = text[next];
                ++next;
                accelChar = true;
            }
        } else {
            append = c;
        }

        line += append;
        if (width > 0 && breakLength != unset && (maxLines <= 0 || count < maxLines - 1)
            && measure(line) > width) {
            line.resize(breakLength);
            i = breakPos;
            endLine();
            continue;
        }
        i = next;

        if (blank)
            blankSeen = true;
        // Within the first word of a line any character may start the next line; after that
        // only the first blank after a word is a break point, and the line keeps that blank.
        if (!blankSeen || (blank && line[line.size() - 2] != ' ')) {
            breakLength = line.size();
            breakPos = i;
        }

        if (accelChar) {
            accelerator = false;
            if (accelPlace) {
                accelPlace->Add(count);
                accelPlace->Add(measure(line.substr(0, line.size() - 1)));
                accelPlace->Add(measure(line));
            }
        }
    }
    return count;
}
