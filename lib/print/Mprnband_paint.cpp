// Painting of fields and bands: on a graphic canvas in device pixels, and into the character map
// of a text-mode page.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lib/foundation/Juvtools.h"
#include "lib/print/Mprnband.h"
#include "lib/print/Mprnband_p.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

using mprnband_detail::RoundHalfAway;

// A length in 0.1 mm as device pixels, truncated toward zero.
int Dev(int tenths, int ppi)
{
    return int(int64_t(tenths) * ppi / 254);
}

int RoundUp(double v)
{
    return int(TfTools(v).RoundUp(0));
}

// The first and the last item of a range whose ends may stand in either order.
template <class Item> Item* First(Item* a, Item* b)
{
    return a->Index() <= b->Index() ? a : b;
}

template <class Item> Item* Last(Item* a, Item* b)
{
    return a->Index() <= b->Index() ? b : a;
}

// How the characters of a field's text line follow each other.
struct TTextRun {
    TMPrintFontRotation rotation;
    double pitch; // fixed character pitch in 0.1 mm; 0 or less leaves the spacing to the font
    double step;  // that pitch in device pixels along the line
};

// Draws `text` at (x, y) on `canvas` clipped to `clip`, character by character when the run has a pitch.
void DrawLine(const TTextRun& run, TCanvas* canvas, const TRect& clip, int x, int y, const AnsiString& text)
{
    if (run.pitch <= 0) {
        canvas->TextRect(clip, x, y, text);
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const int d = RoundHalfAway(double(i) * run.step);
        const AnsiString ch(1, text[i]);
        switch (run.rotation) {
        case frot0: canvas->TextRect(clip, x + d, y, ch); break;
        case frot90: canvas->TextRect(clip, x, y - d, ch); break;
        case frot180: canvas->TextRect(clip, x - d, y, ch); break;
        case frot270: canvas->TextRect(clip, x, y + d, ch); break;
        }
    }
}

// The field's rectangle less its margins; the margins (left, right, top, bottom of the text) turn with it.
TRect TextArea(TMPrintFontRotation rotation, const TRect& R, int mL, int mR, int mT, int mB)
{
    switch (rotation) {
    case frot0: return TRect(R.Left + mL, R.Top + mT, R.Right - mR, R.Bottom - mB);
    case frot90: return TRect(R.Left + mT, R.Top + mR, R.Right - mB, R.Bottom - mL);
    case frot180: return TRect(R.Left + mR, R.Top + mB, R.Right - mL, R.Bottom - mT);
    case frot270: return TRect(R.Left + mB, R.Top + mL, R.Right - mT, R.Bottom - mR);
    }
    return TRect();
}

// Start of a text block `B` pixels deep across the reading direction.
int BlockStart(TMPrintFontRotation rotation, TMAlignment av, const TRect& I, int B)
{
    switch (rotation) {
    case frot0: return av == maLeftTop ? I.Top : av == maCenter ? (I.Top + I.Bottom - B) / 2 : I.Bottom - B;
    case frot90: return av == maLeftTop ? I.Left : av == maCenter ? (I.Left + I.Right - B) / 2 : I.Right - B;
    case frot180: return av == maLeftTop ? I.Bottom : av == maCenter ? (I.Top + I.Bottom + B) / 2 : I.Top + B;
    case frot270: return av == maLeftTop ? I.Right : av == maCenter ? (I.Left + I.Right + B) / 2 : I.Left + B;
    }
    return 0;
}

// The text origin of one line and the box the line covers.
struct TLinePlace {
    int x = 0;
    int y = 0;
    TRect box;
};

// Places a line `P` pixels long and `H` high, `offset` pixels from the block start `S`.
TLinePlace PlaceLine(TMPrintFontRotation rotation, TMAlignment ah, const TRect& I, int S, int offset, int P, int H)
{
    TLinePlace at;
    int& x = at.x;
    int& y = at.y;
    switch (rotation) {
    case frot0:
        y = S + offset;
        x = ah == maLeftTop ? I.Left : ah == maCenter ? (I.Left + I.Right - P) / 2 : I.Right - P;
        at.box = TRect(x, y, x + P, y + H);
        break;
    case frot90:
        x = S + offset;
        y = ah == maLeftTop ? I.Bottom : ah == maCenter ? (I.Top + I.Bottom + P) / 2 : I.Top + P;
        at.box = TRect(x, y - P, x + H, y);
        break;
    case frot180:
        y = S - offset;
        x = ah == maLeftTop ? I.Right : ah == maCenter ? (I.Left + I.Right + P) / 2 : I.Left + P;
        at.box = TRect(x - P, y - H, x, y);
        break;
    case frot270:
        x = S - offset;
        y = ah == maLeftTop ? I.Top : ah == maCenter ? (I.Top + I.Bottom - P) / 2 : I.Bottom - P;
        at.box = TRect(x - H, y, x, y + P);
        break;
    }
    return at;
}

// Draws one line into the strip bitmap `T` (one line high, as long as the field across its reading
// direction) and the strip onto `canvas`, its `fill` colour left out.
void DrawThroughBitmap(const TTextRun& run, TCanvas* canvas, TBitmap& T, TColor fill, const TRect& R,
                       const TLinePlace& at, const AnsiString& line)
{
    TCanvas* tc = T.Canvas();
    const TRect tr(0, 0, T.Width(), T.Height());
    tc->Brush()->SetStyle(bsSolid);
    tc->Brush()->SetColor(fill);
    tc->FillRect(tr);
    tc->Brush()->SetStyle(bsClear);
    switch (run.rotation) {
    case frot0:
        DrawLine(run, tc, tr, at.x - R.Left, 0, line);
        canvas->Draw(R.Left, at.y, &T);
        break;
    case frot90:
        DrawLine(run, tc, tr, 0, at.y - R.Top, line);
        canvas->Draw(at.x, R.Top, &T);
        break;
    case frot180:
        DrawLine(run, tc, tr, at.x - R.Left, T.Height(), line);
        canvas->Draw(R.Left, at.y - T.Height(), &T);
        break;
    case frot270:
        DrawLine(run, tc, tr, T.Width(), at.y - R.Top, line);
        canvas->Draw(at.x - T.Width(), R.Top, &T);
        break;
    }
}

// The largest metafile drawn onto a PDF page as shapes and text: its drawing there takes about
// as many bytes as its records, for every record, where an image of it is held once.
constexpr size_t kLargestVectorPicture = 64 << 10;

// A field's pictures kept for the next records: the last four drawn (records at the two
// fractions of a pixel across and down), each of at most 32 MB (8 M pixels), 96 MB in all.
constexpr size_t kKeptPictures = 4;
constexpr int64_t kLargestKeptPicture = int64_t(8) << 20, kKeptPicturePixels = int64_t(24) << 20;

// Whether two bitmaps hold the same pixels (read through their constant rows, which leaves
// their images as they are).
bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const size_t row = size_t(a.Width()) * (a.PixelFormat() == pf24bit ? 3 : 4);
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0)
            return false;
    return true;
}

} // namespace

// --- font ------------------------------------------------------------------------------------------

void TMPrintField::PrepareFont(TFont* AFont, int APPI) const
{
    const TFont* src = FStyle->Font();
    TFont font;
    font.SetHeight(-(src->Size() * APPI) / 72);
    static const int kEscapement[] = {0, 900, 1800, 2700};
    font.SetOrientation(kEscapement[FRotation]);
    font.SetStyle(src->Style());
    font.SetCharset(src->Charset());
    font.SetPitch(src->Pitch());
    // The face name of a logical font holds at most 31 characters.
    const AnsiString face = UpperCase(src->Name()) == "DEFAULT" ? AnsiString("MS Sans Serif") : src->Name();
    font.SetName(face.substr(0, 31));
    font.SetColor(src->Color());
    AFont->Assign(&font);
}

// --- graphic painting --------------------------------------------------------------------------------

void TMPrintField::Paint(TCanvas* ACanvas, const TRect& ARect, int AXPPI, int AYPPI, TMPrintContext AContext,
                         const TRect* AClip)
{
    TMPrintBand* band = GetBand();
    if (!band || !FColBegin || !FColEnd || !FRowBegin || !FRowEnd || ARect.IsEmpty())
        return;
    const TRect R(Dev(ARect.Left, AXPPI), Dev(ARect.Top, AYPPI), Dev(ARect.Right, AXPPI), Dev(ARect.Bottom, AYPPI));
    if (R.IsEmpty())
        return;
    const TRect clip = AClip ? *AClip : ACanvas->ClipRect();
    if (R.Right < clip.Left || R.Left > clip.Right || R.Bottom < clip.Top || R.Top > clip.Bottom)
        return;
    if (FOwnerDraw) {
        if (band->OnOwnerDraw)
            band->OnOwnerDraw(band, this, ACanvas, ARect, AXPPI, AYPPI, AContext, AClip);
        return;
    }
    if (FBackground) {
        ACanvas->Brush()->SetStyle(bsSolid);
        ACanvas->Brush()->SetColor(FBackgroundColor);
        ACanvas->FillRect(R);
    }

    if (AContext != pctxDriverNoRaster)
        PaintPicture(ACanvas, R, AXPPI, AYPPI);
    PaintFrames(ACanvas, R, AXPPI, AYPPI, AContext);
    PaintText(ACanvas, R, AXPPI, AYPPI, AContext);
}

void TMPrintField::PaintPicture(TCanvas* ACanvas, const TRect& R, int AXPPI, int AYPPI)
{
    TGraphic* graphic = FPicture->Graphic();
    if (!graphic || graphic->Empty() || graphic->Width() <= 0 || graphic->Height() <= 0)
        return;
    const int pw = int(int64_t(AXPPI) * graphic->Width() / FPPI);
    const int ph = int(int64_t(AYPPI) * graphic->Height() / FPPI);
    auto place = [](TMAlignment a, int lo, int hi, int size) {
        return a == maLeftTop ? lo : a == maCenter ? (lo + hi - size) / 2 : hi - size;
    };
    const int x = place(FAlignmentH, R.Left, R.Right, pw);
    const int y = place(FAlignmentV, R.Top, R.Bottom, ph);
    TRect V;
    if (!IntersectRect(V, R, TRect(x, y, x + pw, y + ph)))
        return;
    const TColor paper = FBackground ? FBackgroundColor : TColor(clWhite);
    const bool vectors = ACanvas->KeepsVectors();
    auto* metafile = dynamic_cast<TMetafile*>(graphic);
    if (vectors && metafile && metafile->DrawsAsVectors() && metafile->Bytes().size() <= kLargestVectorPicture) {
        // A picture of shapes and text goes onto a PDF page as they are, over its part of the
        // field filled as below, cut at that part: what the two bitmaps would show, sharper and
        // held as text and shapes. The page holds them again for every record, so a picture of
        // many records goes as the one image below instead.
        ACanvas->Brush()->SetStyle(bsSolid);
        ACanvas->Brush()->SetColor(paper);
        ACanvas->FillRect(V);
        const HDC dc = ACanvas->Handle();
        const int saved = SaveDC(dc);
        TScopeExit restore([&] { RestoreDC(dc, saved); });
        IntersectClipRect(dc, V.Left, V.Top, V.Right, V.Bottom);
        ACanvas->StretchDraw(TRect(x, y, x + pw, y + ph), graphic);
        return;
    }
    TBitmap A(V.Width(), V.Height());
    auto C = std::make_unique<TBitmap>(V.Width(), V.Height());
    TColor fill = FBackground ? FBackgroundColor : TColor(clWhite);
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
        // Making the picture's own bitmap transparent is no change of the field.
        TNotifyEvent keep = FPicture->OnChange;
        FPicture->OnChange = nullptr;
        {
            TScopeExit restore([&] { FPicture->OnChange = std::move(keep); });
            bitmap->SetTransparentMode(tmAuto);
            bitmap->SetTransparent(true);
        }
        fill = bitmap->TransparentColor();
    }
    A.Canvas()->Brush()->SetStyle(bsSolid);
    A.Canvas()->Brush()->SetColor(fill);
    A.Canvas()->FillRect(TRect(0, 0, V.Width(), V.Height()));
    A.Canvas()->StretchDraw(TRect(x - V.Left, y - V.Top, x - V.Left + pw, y - V.Top + ph), graphic);
    A.SetTransparentMode(tmFixed);
    A.SetTransparentColor(fill);
    A.SetTransparent(graphic->Transparent());
    C->Canvas()->Brush()->SetStyle(bsSolid);
    C->Canvas()->Brush()->SetColor(paper);
    C->Canvas()->FillRect(TRect(0, 0, V.Width(), V.Height()));
    C->Canvas()->Draw(0, 0, &A);
    const TRect whole(0, 0, V.Width(), V.Height());
    if (!vectors) {
        ACanvas->CopyRect(V, C->Canvas(), whole);
        return;
    }
    // On a PDF page a bitmap copied again as it was is the same image, which the document holds
    // once: every record showing the same picture at the same size adds no copy of it. Records
    // placed at other fractions of a pixel draw it a pixel apart: a few drawings are kept.
    auto& kept = FPictureImages;
    auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return SamePixels(*k, *C); });
    if (same == kept.end()) {
        if (int64_t(V.Width()) * V.Height() > kLargestKeptPicture) {
            ACanvas->CopyRect(V, C->Canvas(), whole);
            return;
        }
        kept.insert(kept.begin(), std::move(C));
        int64_t pixels = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            pixels += int64_t(kept[i]->Width()) * kept[i]->Height();
            if (i > 0 && (i >= kKeptPictures || pixels > kKeptPicturePixels)) {
                kept.resize(i);
                break;
            }
        }
    } else {
        std::rotate(kept.begin(), same, same + 1);
    }
    ACanvas->CopyRect(V, kept.front()->Canvas(), whole);
}

void TMPrintField::PaintFrames(TCanvas* ACanvas, const TRect& R, int AXPPI, int AYPPI, TMPrintContext AContext)
{
    // Each line as thick as the outermost column or row of its side.
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(FFrameColor);
    const int sizes[4] = {First(FColBegin, FColEnd)->GetRealWidth(), Last(FColBegin, FColEnd)->GetRealWidth(),
                          First(FRowBegin, FRowEnd)->GetRealHeight(), Last(FRowBegin, FRowEnd)->GetRealHeight()};
    const int frames[4] = {FFrames[0], FFrames[2], FFrames[1], FFrames[3]}; // left, right, top, bottom
    for (int side = 0; side < 4; ++side) {
        if (frames[side] == 0 || sizes[side] <= 0)
            continue;
        const bool vertical = side < 2;
        int t = vertical ? std::min(Dev(sizes[side], AXPPI), R.Width()) : std::min(Dev(sizes[side], AYPPI), R.Height());
        if (t < 1) {
            if (IsPrinterContext(AContext))
                continue;
            t = 1;
        }
        switch (side) {
        case 0: ACanvas->FillRect(TRect(R.Left, R.Top, R.Left + t, R.Bottom)); break;
        case 1: ACanvas->FillRect(TRect(R.Right - t, R.Top, R.Right, R.Bottom)); break;
        case 2: ACanvas->FillRect(TRect(R.Left, R.Top, R.Right, R.Top + t)); break;
        default: ACanvas->FillRect(TRect(R.Left, R.Bottom - t, R.Right, R.Bottom)); break;
        }
    }
}

void TMPrintField::PaintText(TCanvas* ACanvas, const TRect& R, int AXPPI, int AYPPI, TMPrintContext AContext)
{
    TStringList lines;
    const int n = ComputeTrueLines(&lines, false);
    if (n <= 0 || !FStyle)
        return;
    ACanvas->Brush()->SetStyle(bsClear);
    PrepareFont(ACanvas->Font(), AYPPI);
    const double pitch = FStyle->CharSpacing();
    const int W = std::max(1, ACanvas->TextWidth("x"));
    const int H = std::max(1, ACanvas->TextHeight("Wg"));
    const int K = std::max(0, RoundHalfAway(H * FStyle->Spacing()));
    const int B = n == 1 ? H : (n - 1) * K + H;
    const bool vertical = FRotation == frot90 || FRotation == frot270;
    const TTextRun run{FRotation, pitch, pitch * (vertical ? AYPPI : AXPPI) / 254};

    const TRect I = TextArea(FRotation, R, RoundHalfAway(FStyle->LeftMargin() * W),
                             RoundHalfAway(FStyle->RightMargin() * W), RoundHalfAway(FStyle->TopMargin() * H),
                             RoundHalfAway(FStyle->BottomMargin() * H));
    const int S = BlockStart(FRotation, FAlignmentV, I, B);

    const bool throughBitmap = AContext == pctxDriver && FStyle->FontQuality() > 0;
    std::unique_ptr<TBitmap> T; // made at the first visible line
    const TColor tFill = FStyle->Font()->Color() == clWhite ? TColor(clBlack) : TColor(clWhite);

    for (int j = 0; j < n; ++j) {
        const AnsiString line = lines.Get(j);
        const int P = pitch > 0 ? RoundUp(double(line.size()) * pitch * AXPPI / 254) : ACanvas->TextWidth(line);
        const TLinePlace at = PlaceLine(FRotation, FAlignmentH, I, S, j * K, P, H);
        // A box that touches R counts as inside.
        if (at.box.Right < R.Left || at.box.Left > R.Right || at.box.Bottom < R.Top || at.box.Top > R.Bottom)
            continue;
        if (!throughBitmap) {
            DrawLine(run, ACanvas, R, at.x, at.y, line);
            continue;
        }
        if (!T) {
            T = std::make_unique<TBitmap>(vertical ? H : R.Width(), vertical ? R.Height() : H);
            T->Canvas()->Brush()->SetColor(tFill);
            PrepareFont(T->Canvas()->Font(), AYPPI);
            T->SetTransparentMode(tmFixed);
            T->SetTransparentColor(tFill);
            T->SetTransparent(true);
        }
        DrawThroughBitmap(run, ACanvas, *T, tFill, R, at, line);
    }
}

// --- text-mode painting -------------------------------------------------------------------------------

void TMPrintField::TextPaint(TMPrintCharMap* ACharMap, const TRect& ARect)
{
    if (!FColBegin || !FColEnd || !FRowBegin || !FRowEnd)
        return;
    TextPaintFrames(ACharMap, ARect);
    TextPaintLines(ACharMap, ARect);
}

void TMPrintField::TextPaintFrames(TMPrintCharMap* ACharMap, const TRect& ARect)
{
    const bool colFirst = First(FColBegin, FColEnd)->GetRealTextWidth() > 0;
    const bool colLast = Last(FColBegin, FColEnd)->GetRealTextWidth() > 0;
    const bool rowFirst = First(FRowBegin, FRowEnd)->GetRealTextHeight() > 0;
    const bool rowLast = Last(FRowBegin, FRowEnd)->GetRealTextHeight() > 0;
    auto put = [&](int col, int line, int l, int t, int r, int b) {
        if (TMPrintChar* c = ACharMap->Chars(col, line))
            c->PutFrame(l, t, r, b);
    };
    // A vertical frame on `col`: the first and last cells get only the arm that leads inwards
    // when their row has text size, so corners join and the line goes on past an empty row.
    auto vertical = [&](int col, int w) {
        for (int line = ARect.Top; line < ARect.Bottom; ++line) {
            if (line == ARect.Top && rowFirst)
                put(col, line, 0, 0, 0, w);
            else if (line == ARect.Bottom - 1 && rowLast)
                put(col, line, 0, w, 0, 0);
            else
                put(col, line, 0, w, 0, w);
        }
    };
    auto horizontal = [&](int line, int w) {
        for (int col = ARect.Left; col < ARect.Right; ++col) {
            if (col == ARect.Left && colFirst)
                put(col, line, 0, 0, w, 0);
            else if (col == ARect.Right - 1 && colLast)
                put(col, line, w, 0, 0, 0);
            else
                put(col, line, w, 0, w, 0);
        }
    };
    const bool tall = ARect.Height() > 1, wide = ARect.Width() > 1;
    if (FTextFrames[0] > 0 && colFirst && tall)
        vertical(ARect.Left, FTextFrames[0]);
    if (FTextFrames[1] > 0 && rowFirst && wide)
        horizontal(ARect.Top, FTextFrames[1]);
    if (FTextFrames[2] > 0 && colLast && tall)
        vertical(ARect.Right - 1, FTextFrames[2]);
    if (FTextFrames[3] > 0 && rowLast && wide)
        horizontal(ARect.Bottom - 1, FTextFrames[3]);
}

void TMPrintField::TextPaintLines(TMPrintCharMap* ACharMap, const TRect& ARect)
{
    TStringList lines;
    const int n = ComputeTrueLines(&lines, true);
    auto halfDown = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    const int first = FAlignmentV == maLeftTop       ? ARect.Top
                      : FAlignmentV == maRightBottom ? ARect.Bottom - n
                                                     : halfDown(ARect.Top + ARect.Bottom - n);
    const TFontStyles style = FStyle ? FStyle->TextModeStyle() : TFontStyles();
    for (int k = 0; k < n; ++k) {
        const int line = first + k;
        if (line < ARect.Top || line >= ARect.Bottom)
            continue;
        const AnsiString text = lines.Get(k);
        const int len = int(text.size());
        const int start = FAlignmentH == maLeftTop       ? ARect.Left
                          : FAlignmentH == maRightBottom ? ARect.Right - len
                                                         : halfDown(ARect.Left + ARect.Right - len);
        for (int i = 0; i < len; ++i) {
            const int col = start + i;
            if (col < ARect.Left || col >= ARect.Right)
                continue;
            if (TMPrintChar* c = ACharMap->Chars(col, line))
                c->PutCharacter(style, text[size_t(i)]);
        }
    }
}

// --- the band -----------------------------------------------------------------------------------------

void TMPrintBand::TextPaint(TMPrintCharMap* AMap, int AX, int AY)
{
    for (int i = 0; i < FFields->Count(); ++i) {
        TMPrintField* field = FFields->GetFields(i);
        TRect r;
        if (!field->GetTextPosition(r))
            continue;
        field->TextPaint(AMap, TRect(r.Left + AX, r.Top + AY, r.Right + AX, r.Bottom + AY));
    }
}

void TMPrintBand::Paint(TCanvas* ACanvas, int AX, int AY, int AXPPI, int AYPPI, TMPrintContext AContext,
                        const TRect* AClip)
{
    for (int i = 0; i < FFields->Count(); ++i) {
        TMPrintField* field = FFields->GetFields(i);
        if (IsPrinterContext(AContext) && field->FinallyHidden())
            continue;
        TRect r;
        if (!field->GetPosition(r))
            continue;
        field->Paint(ACanvas, TRect(r.Left + AX, r.Top + AY, r.Right + AX, r.Bottom + AY), AXPPI, AYPPI, AContext,
                     AClip);
    }
}
