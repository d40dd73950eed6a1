// Text on the canvas: cells measured by the font's ascent and descent, text out with the cell's
// top-left as reference point, and the DrawText layout with its flags.

#include <QFontMetrics>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

// Takes the larger of the nominal ascent and the height the accented capitals really reach;
// boundingRect's top is negative above the baseline, hence the minus. With an ascent of 12, a top
// of -14 and a descent of 3 the cell is {14, 17}. Both text paths below put the baseline at the
// cell's top plus this ascent, so measuring and drawing agree.
TTextCell ui_detail::TextCellOf(const QFontMetrics& fm)
{
    // Built once, at the first call; the letters are given by code point, so the source file's
    // encoding does not matter.
    static const QString accented = [] {
        const char16_t letters[] = {0x15A, 0x179, 0x17B, 0x106, 0x143, 0xD3, 0x104, 0x118, 0x141, 0xC1, 0xC9, 0xDA};
        QString s;
        for (char16_t c : letters)
            s += QChar(c);
        return s;
    }();
    const int ascent = std::max(fm.ascent(), -fm.boundingRect(accented).top());
    return {ascent, ascent + fm.descent()};
}

namespace {

// Draws `s` with its cell's top-left at (x, y), filling the cell with a solid brush first.
void PaintTextCell(TCanvasPrivate& d, QPainter* p, int x, int y, const QString& s)
{
    // Font, brush and colours come from `d`, while `p` belongs to the caller: the save and restore
    // around the drawing keep the move, the rotation, the font and the pen from leaking into what
    // is drawn next.
    const QFont f = ToQFont(d.font);
    const QFontMetrics fm(f);
    p->save();
    // Moving the origin before rotating makes the cell's top-left corner the pivot. Orientation
    // counts tenths of a degree counterclockwise and QPainter turns clockwise, so 900 becomes
    // rotate(-90) and the text runs upwards, its background with it.
    p->translate(x, y);
    if (d.font.Orientation() != 0)
        p->rotate(-d.font.Orientation() / 10.0);
    const TTextCell cell = TextCellOf(fm);
    if (d.brush.Style() != bsClear)
        p->fillRect(QRect(0, 0, fm.horizontalAdvance(s), cell.height), ToQColor(d.brush.Color()));
    p->setFont(f);
    p->setPen(ToQColor(d.font.Color()));
    p->drawText(QPoint(0, cell.ascent), s);
    p->restore();
}

struct TTextLine {
    QString text;
    int underline = -1; // index of the accelerator character in `text`, -1 for none
};

// Width of a line, tabs expanded to stops of eight average characters when asked.
int LineWidth(const QFontMetrics& fm, const QString& s, bool tabs)
{
    if (!tabs || !s.contains('\t'))
        return fm.horizontalAdvance(s);
    // At least 1, since the division below would fail for a font that reports no average width.
    const int stop = std::max(1, 8 * fm.averageCharWidth());
    int x = 0;
    const QStringList parts = s.split('\t');
    for (int i = 0; i < parts.size(); ++i) {
        // A tab moves to the next stop even from a position exactly on one. With an average width
        // of 6 the stop is 48: from 47 the text goes on at 48, from 48 at 96.
        if (i > 0)
            x = (x / stop + 1) * stop;
        x += fm.horizontalAdvance(parts[i]);
    }
    return x;
}

// Steps through the tabs with the same arithmetic as LineWidth; the two must change together, or
// alignment, background and underline no longer match the text. Stops count from the line's own
// `x`, not from the rectangle, so a centred line has the width that was measured for it.
void DrawLineText(QPainter* p, const QFontMetrics& fm, int x, int baseline, const QString& s, bool tabs)
{
    if (!tabs || !s.contains('\t')) {
        p->drawText(QPoint(x, baseline), s);
        return;
    }
    const int stop = std::max(1, 8 * fm.averageCharWidth());
    const QStringList parts = s.split('\t');
    int pos = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            pos = (pos / stop + 1) * stop;
        p->drawText(QPoint(x + pos, baseline), parts[i]);
        pos += fm.horizontalAdvance(parts[i]);
    }
}

// Removes the accelerator marks: "&x" underlines x, "&&" stands for "&".
TTextLine StripPrefix(const QString& s)
{
    TTextLine out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            // The first mark wins and later ones are merely removed: "&Open" gives "Open" with
            // index 0, "A&&B" gives "A&B" with -1. The index is taken before the character is
            // appended, so it points at that character in the stripped text.
            if (s[i] != '&' && out.underline < 0)
                out.underline = int(out.text.size());
        } else if (s[i] == '&') {
            continue; // a trailing "&" shows nothing
        }
        out.text += s[i];
    }
    return out;
}

// Splits the text into paragraphs, strips the accelerator marks from each and, with DT_WORDBREAK,
// breaks them to `width`. Stripping comes before measuring so that the marks take no room.
// DT_SINGLELINE overrides DT_WORDBREAK.
std::vector<TTextLine> LayoutLines(const QString& text, unsigned fmt, const QFontMetrics& fm, int width)
{
    const bool tabs = fmt & DT_EXPANDTABS;
    std::vector<TTextLine> paragraphs;
    if (fmt & DT_SINGLELINE) {
        QString s = text;
        // The pair goes first, so that a "\r\n" becomes one blank and not two; the other branch
        // keeps the same order to get one line break from it.
        s.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
        paragraphs.push_back({s});
    } else {
        QString s = text;
        s.replace("\r\n", "\n").replace('\r', '\n');
        for (const QString& line : s.split('\n'))
            paragraphs.push_back({line});
    }
    for (TTextLine& l : paragraphs)
        l = (fmt & DT_NOPREFIX) ? TTextLine{l.text} : StripPrefix(l.text);
    if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE))
        return paragraphs;

    // Greedy breaking at blanks; a word wider than the rectangle stays whole on its own line.
    std::vector<TTextLine> lines;
    for (const TTextLine& para : paragraphs) {
        int start = 0;
        const QString& s = para.text;
        // The loop below yields nothing for an empty paragraph, so its blank line is added here.
        if (s.isEmpty()) {
            lines.push_back({});
            continue;
        }
        while (start < s.size()) {
            int end = start, lastFit = -1;
            while (end < s.size()) {
                int next = s.indexOf(' ', end);
                if (next < 0)
                    next = int(s.size());
                // Tries the line up to each blank in turn. In "aa bb cc" with room for "aa bb",
                // lastFit goes 2, 5, then the full text is too wide and the line ends at 5. The
                // test on lastFit lets the first word through whatever its width, so each round
                // makes progress.
                if (LineWidth(fm, s.mid(start, next - start), tabs) > width && lastFit >= 0)
                    break;
                lastFit = next;
                end = next + 1;
            }
            if (lastFit < 0)
                lastFit = int(s.size());
            TTextLine l{s.mid(start, lastFit - start)};
            // The index is rebased from the paragraph to the line that holds the character: index
            // 6 in a line starting at 6 becomes 0.
            if (para.underline >= start && para.underline < lastFit)
                l.underline = para.underline - start;
            lines.push_back(l);
            start = lastFit;
            // Blanks at a break belong to neither line, so the next one starts with a word.
            while (start < s.size() && s[start] == ' ')
                ++start;
        }
    }
    return lines;
}

// Lays out, measures and, unless DT_CALCRECT is set, draws. The result is the height of all lines,
// also when the clip hides some of them or the canvas draws nowhere; without a rectangle it is 0.
int DrawTextImpl(TCanvasPrivate& d, const QString& text, TRect* rect, unsigned fmt)
{
    if (!rect)
        return 0;
    const QFont f = ToQFont(d.font);
    const QFontMetrics fm(f);
    const bool tabs = fmt & DT_EXPANDTABS;
    std::vector<TTextLine> lines = LayoutLines(text, fmt, fm, rect->Width());
    const TTextCell cell = TextCellOf(fm);
    const int lineH = cell.height;

    // Skipped when measuring, so that DT_CALCRECT reports the room the uncut text needs.
    if ((fmt & DT_END_ELLIPSIS) && !(fmt & DT_CALCRECT)) {
        for (TTextLine& l : lines) {
            if (LineWidth(fm, l.text, tabs) <= rect->Width())
                continue;
            QString cut = l.text;
            // Drops one character at a time until the rest fits together with the dots; in a very
            // narrow rectangle the dots alone remain.
            while (!cut.isEmpty() && LineWidth(fm, cut + "...", tabs) > rect->Width())
                cut.chop(1);
            l.text = cut + "...";
            // The marked character was cut away; keeping its index would underline a dot.
            if (l.underline >= cut.size())
                l.underline = -1;
        }
    }

    int maxW = 0;
    for (const TTextLine& l : lines)
        maxW = std::max(maxW, LineWidth(fm, l.text, tabs));
    // Layout gives one empty line for an empty text, which must not count as height.
    const int total = text.isEmpty() ? 0 : lineH * int(lines.size());
    if (fmt & DT_CALCRECT) {
        // Left and Top stay. A word wider than the rectangle makes it wider than it came in.
        rect->Right = rect->Left + maxW;
        rect->Bottom = rect->Top + total;
        return total;
    }
    if (text.isEmpty())
        return 0;

    TCanvasPaint p(d);
    if (!p)
        return total;
    if (!(fmt & DT_NOCLIP))
        p->setClipRect(ToQRect(*rect), Qt::IntersectClip);
    int y = rect->Top;
    if (fmt & DT_SINGLELINE) {
        // Vertical placement applies to single lines; other text starts at the top. A line of 17
        // in a height of 30 starts 6 below the top.
        if (fmt & DT_VCENTER)
            y = rect->Top + (rect->Height() - lineH) / 2;
        else if (fmt & DT_BOTTOM)
            y = rect->Bottom - lineH;
    }
    p->setFont(f);
    const QColor textColor = ToQColor(d.font.Color());
    for (const TTextLine& l : lines) {
        const int w = LineWidth(fm, l.text, tabs);
        int x = rect->Left;
        // A line wider than the rectangle gets a negative offset and sticks out equally on both
        // sides, where the clip cuts it unless DT_NOCLIP is set.
        if (fmt & DT_CENTER)
            x = rect->Left + (rect->Width() - w) / 2;
        else if (fmt & DT_RIGHT)
            x = rect->Right - w;
        if (d.brush.Style() != bsClear)
            p->fillRect(QRect(x, y, w, lineH), ToQColor(d.brush.Color()));
        p->setPen(textColor);
        DrawLineText(p.get(), fm, x, y + cell.ascent, l.text, tabs);
        if (l.underline >= 0 && l.underline < l.text.size()) {
            // The underline is a filled bar below one character, placed by measuring the text
            // before it with the same tab stops as the line.
            const int ux = x + LineWidth(fm, l.text.left(l.underline), tabs);
            const int uw = fm.horizontalAdvance(l.text.at(l.underline));
            p->fillRect(QRect(ux, y + cell.ascent + fm.underlinePos(), uw, std::max(1, fm.lineWidth())),
                        textColor);
        }
        y += lineH;
    }
    return total;
}

// A negative count, or one that reaches the end of the text, takes the whole text.
QString Prefix(const AnsiString& text, int count)
{
    if (count >= 0 && size_t(count) < text.size())
        return ToQ(std::string_view(text).substr(0, size_t(count)));
    return ToQ(text);
}

} // namespace

void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    Private()->Record("TextOut", {x, y}, text);
    const QString s = ToQ(text);
    {
        TCanvasPaint p(*Private());
        if (p)
            PaintTextCell(*Private(), p.get(), x, y, s);
    }
    // The pen moves on by the text's advance even when there was no surface to draw on.
    Private()->penPos = {x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text)
{
    Private()->Record("TextRect", {r.Left, r.Top, r.Right, r.Bottom, x, y}, text);
    TCanvasPaint p(*Private());
    if (!p || r.IsEmpty())
        return;
    p->setClipRect(ToQRect(r), Qt::IntersectClip);
    if (Brush()->Style() != bsClear)
        p->fillRect(ToQRect(r), ToQColor(Brush()->Color()));
    // The rectangle is already filled, so the brush is cleared while PaintTextCell runs, or it
    // would fill the cell again; the copy then puts the caller's brush back.
    TBrush keep;
    keep.Assign(Brush());
    Brush()->SetStyle(bsClear);
    PaintTextCell(*Private(), p.get(), x, y, ToQ(text));
    Brush()->Assign(&keep);
}

int TCanvas::TextWidth(const AnsiString& text) const
{
    return QFontMetrics(ToQFont(*Font())).horizontalAdvance(ToQ(text));
}

// The height depends on the font alone: the text is not looked at, and line breaks in it add
// nothing.
int TCanvas::TextHeight(const AnsiString&) const { return TextCellOf(QFontMetrics(ToQFont(*Font()))).height; }

TSize TCanvas::TextExtent(const AnsiString& text) const { return {TextWidth(text), TextHeight(text)}; }

int DrawText(HDC dc, const AnsiString& text, int count, TRect* rect, unsigned format)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    if (rect)
        d->Record("DrawText", {rect->Left, rect->Top, rect->Right, rect->Bottom, int(format)}, text);
    return DrawTextImpl(*d, Prefix(text, count), rect, format);
}

int DrawTextW(HDC dc, const char16_t* text, int count, TRect* rect, unsigned format)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    // A negative count reads up to the terminating zero; otherwise `text` must hold at least
    // `count` UTF-16 units. The drawing uses the full Unicode text, and just the recorded call
    // goes through cp1250.
    const QString s = count < 0 ? QString::fromUtf16(text) : QString::fromUtf16(text, count);
    if (rect)
        d->Record("DrawText", {rect->Left, rect->Top, rect->Right, rect->Bottom, int(format)}, FromQ(s));
    return DrawTextImpl(*d, s, rect, format);
}

bool GetTextExtentPoint32(HDC dc, const AnsiString& text, int count, TSize* size)
{
    if (!size)
        return false;
    TCanvas* c = TCanvas::FromHandle(dc);
    // As in DrawText, a negative or too large count measures the whole text.
    const AnsiString s = count >= 0 && size_t(count) < text.size() ? text.substr(0, size_t(count)) : text;
    *size = c->TextExtent(s);
    return true;
}
