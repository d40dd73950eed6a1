#pragma once
// Drawing with the platform's rules: fonts, pens, brushes, a canvas whose lines leave out their
// end point and whose rectangles leave out their right and bottom edges, bitmaps with per-pixel
// access, pictures, and a recording canvas for tests.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlEvents.h"
#include "platform/ui/UiTypes.h"
#include "platform/win/WinColors.h"

/// Screen resolution the layer assumes for point sizes.
constexpr int ScreenPixelsPerInch = 96;

// --- font -------------------------------------------------------------------------------------

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(TFontStyle s) : bits_(s) {}
    static constexpr TFontStyles FromBits(uint8_t b)
    {
        TFontStyles s;
        s.bits_ = b;
        return s;
    }
    constexpr bool Contains(TFontStyle s) const { return (bits_ & s) != 0; }
    constexpr TFontStyles& operator<<(TFontStyle s)
    {
        bits_ |= s;
        return *this;
    }
    constexpr TFontStyles& operator>>(TFontStyle s)
    {
        bits_ &= uint8_t(~s);
        return *this;
    }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    uint8_t bits_ = 0;
};
constexpr TFontStyles operator|(TFontStyle a, TFontStyle b) { return TFontStyles::FromBits(uint8_t(unsigned(a) | unsigned(b))); }
constexpr TFontStyles operator|(TFontStyles a, TFontStyle b) { return a << b; }

using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2,
                       EASTEUROPE_CHARSET = 238, RUSSIAN_CHARSET = 204, OEM_CHARSET = 255;
enum TFontPitch { fpDefault, fpVariable, fpFixed };

/// A font description. Height < 0 is the character height in pixels, Height > 0 the cell height
/// (with internal leading); Size is in points (negative Height = -Size * 96 / 72).
class TFont : public TPersistent {
    RTL_CLASS(TFont, TPersistent)
    TFont();
    ~TFont() override;

    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& v);
    int Height() const { return FHeight; }
    void SetHeight(int v);
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset v);
    /// Escapement in tenths of a degree, counter-clockwise.
    int Orientation() const { return FOrientation; }
    void SetOrientation(int v);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch v);

    void Assign(const TPersistent* source) override;
    /// True when every property equals the other font's.
    bool SameAs(const TFont& other) const;

    TNotifyEvent OnChange;

private:
    void Changed();
    AnsiString FName = "Tahoma";
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    TFontCharset FCharset = DEFAULT_CHARSET;
    int FOrientation = 0;
    TFontPitch FPitch = fpDefault;
};

// --- pen and brush -----------------------------------------------------------------------------

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                   bsDiagCross };

class TPen : public TPersistent {
    RTL_CLASS(TPen, TPersistent)
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v < 1 ? 1 : v; }
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle v) { FStyle = v; }
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode v) { FMode = v; }
    void Assign(const TPersistent* source) override;

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

class TBrush : public TPersistent {
    RTL_CLASS(TBrush, TPersistent)
    TColor Color() const { return FColor; }
    /// Choosing a colour makes a clear brush solid again, as the platform does.
    void SetColor(TColor v)
    {
        FColor = v;
        if (FStyle == bsClear)
            FStyle = bsSolid;
    }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v) { FStyle = v; }
    void Assign(const TPersistent* source) override;

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// --- canvas ------------------------------------------------------------------------------------

class TGraphic;
class TCanvasPrivate;

/// A device context: what the free drawing functions below take. It is the address of a canvas.
using HDC = struct TDeviceContext*;

// DrawText flags.
constexpr unsigned DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
                   DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
                   DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040, DT_NOCLIP = 0x0100,
                   DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000;

/// One call a recording canvas saw.
struct TCanvasCall {
    AnsiString Op;          ///< "FillRect", "LineTo", "TextOut", ...
    std::vector<int> Args;  ///< coordinates in call order
    AnsiString Text;        ///< the text of text calls
    TColor PenColor = clNone;
    TColor BrushColor = clNone; ///< clNone when the brush was clear
    TColor FontColor = clNone;
    /// "Op(a,b,...)" plus "'text'" for text calls.
    AnsiString ToString() const;
};

/// Drawing surface. A canvas draws on a bitmap, on a control while it paints, or on nothing (a
/// measuring canvas: text sizes work, drawing is discarded).
class TCanvas : public TPersistent {
    RTL_CLASS(TCanvas, TPersistent)
    /// A measuring canvas.
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() const;
    TBrush* Brush() const;
    TFont* Font() const;

    /// The device context for the free functions (SaveDC, DrawText, ...).
    HDC Handle() const;
    static TCanvas* FromHandle(HDC dc) { return reinterpret_cast<TCanvas*>(dc); }
    /// True when the canvas draws somewhere (a bitmap, a painting control).
    bool HandleAllocated() const;

    TPoint PenPos() const;
    void SetPenPos(TPoint p);
    void MoveTo(int x, int y);
    /// A line from the pen position to (x, y); (x, y) itself is not painted.
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    /// Outline with the pen, inside with the brush; the right and bottom edges are left out.
    void Rectangle(int l, int t, int r, int b);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int l, int t, int r, int b);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int l, int t, int r, int b, int cx, int cy);
    /// Fills the half-open rectangle with the brush (nothing with a clear brush).
    void FillRect(const TRect& r);
    /// A one-pixel frame in the brush colour.
    void FrameRect(const TRect& r);
    /// The dotted, inverting focus frame; drawn twice it disappears.
    void DrawFocusRect(const TRect& r);

    /// The colour at (x, y): -1 (CLR_INVALID) on a canvas that cannot be read back.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor c);

    /// Text with its cell's top-left at (x, y); a solid brush fills the cell first. Moves the pen
    /// position to the end of the text.
    void TextOut(int x, int y, const AnsiString& text);
    /// TextOut clipped to `r`; a solid brush fills all of `r` first.
    void TextRect(const TRect& r, int x, int y, const AnsiString& text);
    int TextWidth(const AnsiString& text) const;
    /// The height of the font's cell, the same for every text.
    int TextHeight(const AnsiString& text) const;
    TSize TextExtent(const AnsiString& text) const;

    /// Copies `graphic` with its top-left at (x, y) (transparently when it is transparent).
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& r, TGraphic* graphic);
    /// Copies `src` of `canvas` into `dest` of this canvas. A bitmap copied whole onto a PDF page
    /// again, unchanged, is the same image there, which the document holds once.
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& src);

    /// The bounding rectangle of the clip region (the whole surface without clipping).
    TRect ClipRect() const;
    /// True when the canvas draws on a page that keeps what is drawn as shapes, text and images
    /// (a PDF page), false on pixels (a bitmap, the screen) or nowhere.
    bool KeepsVectors() const;

    /// Nothing to lock: drawing happens on the UI thread only. Kept for code that locks.
    void Lock() {}
    void Unlock() {}

    TCanvasPrivate* Private() const { return d.get(); }

protected:
    explicit TCanvas(std::unique_ptr<TCanvasPrivate> p);

private:
    std::unique_ptr<TCanvasPrivate> const d;
};

/// A canvas that draws on an image of its own and records every drawing call, for tests.
class TRecordingCanvas : public TCanvas {
    RTL_CLASS(TRecordingCanvas, TCanvas)
    explicit TRecordingCanvas(int width = 200, int height = 100);
    const std::vector<TCanvasCall>& Calls() const;
    /// The calls as ToString texts.
    std::vector<AnsiString> CallTexts() const;
    void ClearCalls();
};

// Free drawing functions on a device context.
int SaveDC(HDC dc);
/// Restores the state saved by SaveDC: a positive level restores that one, -1 the last.
bool RestoreDC(HDC dc, int savedDC);
/// Clip region operations; answer 1 (a simple or complex region remains) or 0 on error.
int IntersectClipRect(HDC dc, int l, int t, int r, int b);
int ExcludeClipRect(HDC dc, int l, int t, int r, int b);
/// Text drawing and measuring by the DT_ flags; answers the height of the text.
int DrawText(HDC dc, const AnsiString& text, int count, TRect* rect, unsigned format);
int DrawTextW(HDC dc, const char16_t* text, int count, TRect* rect, unsigned format);
bool DrawFocusRect(HDC dc, const TRect* rect);
bool GetTextExtentPoint32(HDC dc, const AnsiString& text, int count, TSize* size);

// --- graphics ----------------------------------------------------------------------------------

class TGraphic : public TPersistent {
    RTL_CLASS(TGraphic, TPersistent)
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool v);
    /// Raises EFOpenError when the file cannot be read as an image.
    virtual void LoadFromFile(const AnsiString& fileName) = 0;
    /// Raises EFCreateError when the file cannot be written.
    virtual void SaveToFile(const AnsiString& fileName) const = 0;

    TNotifyEvent OnChange;

protected:
    void Changed();
    bool FTransparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapPrivate;

/// A bitmap. pf24bit rows hold blue, green, red bytes per pixel; pf32bit and pfDevice rows hold
/// blue, green, red and alpha. A new bitmap is empty; growing it fills the new area white.
class TBitmap : public TGraphic {
    RTL_CLASS(TBitmap, TGraphic)
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    ~TBitmap() override;

    int Width() const override;
    int Height() const override;
    void SetWidth(int v);
    void SetHeight(int v);
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat v);
    /// The canvas drawing on this bitmap (owned by the bitmap).
    TCanvas* Canvas();
    /// The bytes of row y; valid until the size or format changes.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    /// The transparent colour: the bottom-left pixel with tmAuto, else the one set.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor v);
    TTransparentMode TransparentMode() const;
    void SetTransparentMode(TTransparentMode v);

    void Assign(const TPersistent* source) override;
    void LoadFromFile(const AnsiString& fileName) override;
    void SaveToFile(const AnsiString& fileName) const override;

    TBitmapPrivate* Private() const { return d.get(); }

private:
    std::unique_ptr<TBitmapPrivate> const d;
};

/// An icon; here an image with transparency of its own.
class TIcon : public TGraphic {
    RTL_CLASS(TIcon, TGraphic)
    TIcon();
    ~TIcon() override;
    int Width() const override;
    int Height() const override;
    void Assign(const TPersistent* source) override;
    void LoadFromFile(const AnsiString& fileName) override;
    void SaveToFile(const AnsiString& fileName) const override;
    TBitmapPrivate* Private() const { return d.get(); }

private:
    std::unique_ptr<TBitmapPrivate> const d;
};

class TMetafilePrivate;

/// A vector picture: an enhanced metafile (EMF) or a Windows metafile (WMF, with or without its
/// placeable header). It keeps the file's bytes, so saving writes them unchanged; loading checks
/// its records, and drawing plays them onto the canvas at any size. Its size is in pixels of the
/// screen (96 per inch).
class TMetafile : public TGraphic {
    RTL_CLASS(TMetafile, TGraphic)
    TMetafile();
    ~TMetafile() override;
    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    /// True for an enhanced metafile, false for a Windows one.
    bool Enhanced() const;
    /// True when the picture draws only shapes and text: no bitmap, pattern brush or gradient,
    /// no mix mode but copy, black, white and no-op, no raster operation that uses what is drawn
    /// already or a source. On a page that keeps vectors such a picture is drawn as it would be on
    /// white pixels.
    bool DrawsAsVectors() const;
    /// The metafile's bytes as they were read (empty for an empty metafile).
    const std::string& Bytes() const;
    /// Reads a metafile from its bytes; raises EFOpenError when they are no metafile that can be
    /// read, and then keeps the previous one.
    void LoadFromBytes(const std::string& bytes);
    void Assign(const TPersistent* source) override;
    /// Raises EFOpenError when the file cannot be read or holds no readable metafile.
    void LoadFromFile(const AnsiString& fileName) override;
    /// Writes the bytes unchanged; raises EFCreateError for an empty metafile, a name whose
    /// extension belongs to a raster kind, or a file that cannot be written.
    void SaveToFile(const AnsiString& fileName) const override;

    TMetafilePrivate* Private() const { return d.get(); }

private:
    std::unique_ptr<TMetafilePrivate> const d;
};

/// Holds one graphic of any kind.
class TPicture : public TPersistent {
    RTL_CLASS(TPicture, TPersistent)
    TPicture();
    ~TPicture() override;
    /// The graphic (owned), or null.
    TGraphic* Graphic() const { return FGraphic.get(); }
    /// Takes a copy of `graphic` (null empties the picture).
    void SetGraphic(const TGraphic* graphic);
    /// The graphic as a bitmap; an empty picture gets an empty bitmap first.
    TBitmap* Bitmap();
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    void Assign(const TPersistent* source) override;
    /// Loads by the file's extension: ".emf" and ".wmf" as a metafile, others as a bitmap.
    /// Raises EFOpenError when the file cannot be read; the picture then stays as it was.
    void LoadFromFile(const AnsiString& fileName);

    TNotifyEvent OnChange;

private:
    void Attach(std::unique_ptr<TGraphic> g);
    std::unique_ptr<TGraphic> FGraphic;
};
