// Text layout of a field: the lines as printed, broken to the field's width, and the space the
// field needs for its text and picture.

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/print/Mprnband.h"
#include "lib/print/Mprnband_p.h"
#include "platform/rtl/RtlText.h"

namespace {

using mprnband_detail::RoundHalfAway;

// The measuring canvas is a screen-compatible surface; its resolution is the screen's.
constexpr int kMeasurePPI = ScreenPixelsPerInch;

// Sets the canvas font to the style's font at the measuring resolution.
void PrepareMeasureFont(TCanvas* canvas, const TMPrintStyle* style)
{
    canvas->Font()->Assign(style->Font());
    // The height replaces the one Assign copied; negative means character height, without the
    // internal leading. 10 points at 96 pixels per inch give -960 / 72 = -13.
    canvas->Font()->SetHeight(-(style->Font()->Size() * kMeasurePPI) / 72);
}

} // namespace

int TMPrintField::ComputeTrueLines(TStrings* AStrings, bool ATextMode)
{
    if (AStrings)
        AStrings->Clear();
    auto plainLines = [&] {
        if (AStrings)
            AStrings->Assign(FLines.get());
        return FLines->Count();
    };
    TMPrintBand* band = GetBand();
    // A field without a band, without automatic breaking or with nothing but blanks keeps its
    // lines as entered. A null AStrings is allowed throughout and yields just the count.
    if (!band || !FAutoBreak || Trim(FLines->Text()).empty())
        return plainLines();
    int width = 0, height = 0;
    if (ATextMode) {
        ComputeAvailableSpace(width, height, true);
        // In text mode the width is a number of characters, so no canvas is needed for measuring.
        return AutoBreakLines(AStrings, width, nullptr);
    }
    if (!FStyle)
        return plainLines();

    ComputeAvailableSpace(width, height, false);
    // Text turned by 90 or 270 degrees runs along the field's height, so the rows limit its line
    // length.
    const bool vertical = FRotation == frot90 || FRotation == frot270;
    int length = vertical ? height : width;
    TCanvas* canvas = band->MeasureCanvas();
    PrepareMeasureFont(canvas, FStyle);
    // An inch has 254 tenths of a millimetre: an x of 7 pixels at 96 per inch becomes 18 units.
    // The side margins are multiples of this width.
    const int xWidth = canvas->TextWidth("x") * 254 / kMeasurePPI;
    length -= RoundHalfAway((FStyle->LeftMargin() + FStyle->RightMargin()) * xWidth);
    length = std::max(length, 0);

    const double pitch = FStyle->CharSpacing();
    if (pitch > 0) {
        // Rounds to the nearest whole number of characters: a length of 110 at pitch 30 gives 125
        // / 30, so 4. At least 1 is needed for the loop below to advance.
        const int perLine = std::max(1, int((length + pitch / 2) / pitch));
        int count = 0;
        for (int i = 0; i < FLines->Count(); ++i) {
            const AnsiString line = FLines->Get(i);
            for (size_t pos = 0; pos < line.size(); pos += size_t(perLine)) {
                if (AStrings)
                    AStrings->Add(line.substr(pos, size_t(perLine)));
                ++count;
            }
        }
        return count;
    }
    length -= FStyle->BreakFactor() * length / 100;
    return AutoBreakLines(AStrings, length * kMeasurePPI / 254, canvas);
}

int TMPrintField::AutoBreakLines(TStrings* AStrings, int AWidth, TCanvas* ACanvas) const
{
    int count = 0;
    auto emit = [&](const AnsiString& piece) {
        if (AStrings)
            AStrings->Add(piece);
        ++count;
    };
    for (int l = 0; l < FLines->Count(); ++l) {
        AnsiString line;
        for (char ch : FLines->Get(l)) {
            if (ch == '\t')
                line.append(8, ' ');
            else
                line.push_back(ch);
        }
        size_t start = 0; // where the current piece begins in the line
        size_t lastSpace = AnsiString::npos; // in the piece; none when a piece begins
        size_t i = start;
        while (i < line.size()) {
            // Noted before measuring, so a space that itself overflows the piece can serve as the
            // cut.
            if (line[i] == ' ')
                lastSpace = i - start;
            ++i;
            const AnsiString piece = line.substr(start, i - start);
            // In pixels a piece that fills the width exactly is already too long; in characters it
            // still fits.
            const bool tooLong = ACanvas ? ACanvas->TextWidth(piece) >= AWidth
                                         : int(piece.size()) > AWidth;
            if (!tooLong)
                continue;
            // Give back the last character, or everything from the last space; a piece keeps at
            // least one character. A space the piece was cut at is dropped.
            size_t keep = lastSpace != AnsiString::npos ? lastSpace : piece.size() - 1;
            // With a width of 8 characters, "Hello world" overflows at "Hello wor". The last space
            // is at 5, so "Hello" is emitted and the next piece starts at 6 with "world".
            const bool cutAtSpace = lastSpace != AnsiString::npos && keep >= 1;
            // Each cut consumes at least one character, so the loop ends even at width 0. A piece
            // cut at its leading space emits that space.
            keep = std::max<size_t>(keep, 1);
            emit(piece.substr(0, keep));
            start += keep + (cutAtSpace ? 1 : 0);
            i = start;
            lastSpace = AnsiString::npos;
        }
        if (start < line.size())
            emit(line.substr(start));
    }
    return count;
}

void TMPrintField::ComputeRequiredSpace(int& AWidth, int& AHeight, bool ATextMode)
{
    AWidth = AHeight = 0;
    if (RecordHidden)
        return;
    TStringList lines;
    const int n = ComputeTrueLines(&lines, ATextMode);
    if (ATextMode) {
        for (int i = 0; i < lines.Count(); ++i)
            AWidth = std::max(AWidth, int(lines.Get(i).size()));
        AHeight = n;
        return;
    }
    TMPrintBand* band = GetBand();
    if (!band || !FStyle)
        return;
    if (n > 0) {
        TCanvas* canvas = band->MeasureCanvas();
        PrepareMeasureFont(canvas, FStyle);
        int textWidth = 0;
        const double pitch = FStyle->CharSpacing();
        if (pitch > 0) {
            size_t longest = 0;
            for (int i = 0; i < lines.Count(); ++i)
                longest = std::max(longest, lines.Get(i).size());
            textWidth = int(TfTools(double(longest) * pitch).RoundUp(0));
        } else {
            int widest = 0;
            for (int i = 0; i < lines.Count(); ++i)
                widest = std::max(widest, canvas->TextWidth(lines.Get(i)));
            // The extra pixel matches AutoBreakLines, where a piece exactly as wide as the field
            // is too long.
            textWidth = int(TfTools(double(widest + 1) * 254 / kMeasurePPI).RoundUp(0));
        }
        const int xWidth = std::max(1, canvas->TextWidth("x") * 254 / kMeasurePPI);
        const int lineHeight
            = std::max(1, int(TfTools(double(canvas->TextHeight("Wg")) * 254 / kMeasurePPI).RoundUp(0)));
        const int step = std::max(0, RoundHalfAway(lineHeight * FStyle->Spacing()));
        AWidth = RoundHalfAway((FStyle->LeftMargin() + FStyle->RightMargin()) * xWidth) + textWidth;
        // Only the steps between lines use the spacing: 3 lines of height 40 at spacing 1.5 need
        // 40 + 2 * 60 = 160, plus margins.
        AHeight = RoundHalfAway((FStyle->TopMargin() + FStyle->BottomMargin()) * lineHeight)
            + lineHeight + (n - 1) * step;
    }
    const TGraphic* graphic = FPicture->Graphic();
    if (graphic && !graphic->Empty() && graphic->Width() > 0 && graphic->Height() > 0) {
        // Text and picture share one rectangle, so the larger size counts, not the sum. 300 pixels
        // at an FPPI of 150 are 508 units.
        AWidth = std::max(AWidth, graphic->Width() * 254 / FPPI);
        AHeight = std::max(AHeight, graphic->Height() * 254 / FPPI);
    }
}
