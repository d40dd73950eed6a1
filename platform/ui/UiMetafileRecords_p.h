#pragma once
// The records of enhanced metafiles (EMR_*) and of Windows metafiles (META_*): their types and the
// layouts that the load check and the player both read, each written here once. Offsets are in
// bytes from a record's start (an enhanced record's type and size are its first eight bytes, a
// Windows record's size and function its first six).

#include <cstddef>
#include <cstdint>

namespace ui_detail {

// Mapping modes, as both kinds' SETMAPMODE records give them.
constexpr int kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4, kMmHiEnglish = 5, kMmTwips = 6,
              kMmIsotropic = 7, kMmAnisotropic = 8;

namespace emr {

// Record types.
constexpr uint32_t kHeader = 1, kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5, kPolylineTo = 6,
                   kPolyPolyline = 7, kPolyPolygon = 8, kSetWindowExt = 9, kSetWindowOrg = 10, kSetViewportExt = 11,
                   kSetViewportOrg = 12, kEof = 14, kSetPixel = 15, kSetMapMode = 17, kSetBkMode = 18,
                   kSetPolyFillMode = 19, kSetRop2 = 20, kSetStretchBltMode = 21, kSetTextAlign = 22,
                   kSetTextColor = 24, kSetBkColor = 25, kOffsetClipRgn = 26, kMoveTo = 27, kExcludeClipRect = 29,
                   kIntersectClipRect = 30, kScaleViewportExt = 31, kScaleWindowExt = 32, kSaveDC = 33,
                   kRestoreDC = 34, kSetWorldTransform = 35, kModifyWorldTransform = 36, kSelectObject = 37,
                   kCreatePen = 38, kCreateBrush = 39, kDeleteObject = 40, kAngleArc = 41, kEllipse = 42,
                   kRectangle = 43, kRoundRect = 44, kArc = 45, kChord = 46, kPie = 47, kLineTo = 54, kArcTo = 55,
                   kSetArcDirection = 57, kSetMiterLimit = 58, kBeginPath = 59, kEndPath = 60, kCloseFigure = 61,
                   kFillPath = 62, kStrokeAndFillPath = 63, kStrokePath = 64, kFlattenPath = 65, kWidenPath = 66,
                   kSelectClipPath = 67, kAbortPath = 68, kComment = 70, kFillRgn = 71, kFrameRgn = 72,
                   kInvertRgn = 73, kPaintRgn = 74, kExtSelectClipRgn = 75, kBitBlt = 76, kStretchBlt = 77,
                   kMaskBlt = 78, kPlgBlt = 79, kSetDIBitsToDevice = 80, kStretchDIBits = 81, kExtCreateFont = 82,
                   kExtTextOutA = 83, kExtTextOutW = 84, kPolyBezier16 = 85, kPolygon16 = 86, kPolyline16 = 87,
                   kPolyBezierTo16 = 88, kPolylineTo16 = 89, kPolyPolyline16 = 90, kPolyPolygon16 = 91,
                   kCreateMonoBrush = 93, kCreateDibPatternBrush = 94, kExtCreatePen = 95, kSmallTextOut = 108,
                   kAlphaBlend = 114, kTransparentBlt = 116, kGradientFill = 118;

// The header: the bounds (inclusive, in the reference device's pixels) and the frame (in 0.01 mm),
// each as left, top, right, bottom; the signature; the description; the reference device's size
// in pixels and in millimetres (x, y); the pixel format.
namespace header {
constexpr size_t kSize = 88, kBounds = 8, kFrame = 24, kSignature = 40, kDescriptionChars = 60, kDescription = 64,
                 kDevicePixels = 72, kDeviceMillimetres = 80, kPixelFormatSize = 88, kPixelFormat = 92;
constexpr size_t kLeft = 0, kTop = 4, kRight = 8, kBottom = 12, kX = 0, kY = 4;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
} // namespace header

// EXTCREATEFONTINDIRECTW: the object's index, then a LOGFONT.
namespace font {
constexpr size_t kIndex = 8, kHeight = 12, kWidth = 16, kEscapement = 20, kOrientation = 24, kWeight = 28,
                 kItalic = 32, kUnderline = 33, kStrikeOut = 34, kCharset = 35, kFace = 40, kFaceChars = 32;
} // namespace font

// EXTTEXTOUTA/W: the graphics mode and scales, then an EMRTEXT: the reference point, the count of
// units, where they are, the options, the rectangle and where the advances are.
namespace exttext {
constexpr size_t kGraphicsMode = 24, kReference = 36, kChars = 44, kOffString = 48, kOptions = 52, kRect = 56,
                 kOffDx = 72, kFixed = 76;
} // namespace exttext

// SMALLTEXTOUT: the reference point, the count of units, the options, the graphics mode and
// scales, then the rectangle unless ETO_NO_RECT says there is none, then the units.
namespace smalltext {
constexpr size_t kReference = 8, kChars = 16, kOptions = 20, kGraphicsMode = 24, kRect = 36, kFixed = 36,
                 kRectSize = 16;
} // namespace smalltext

// Whether a record only draws or sets the clip: what the load check passes over.
constexpr bool OnlyDraws(uint32_t type)
{
    switch (type) {
    case kPolyBezier: case kPolygon: case kPolyline: case kPolyBezierTo: case kPolylineTo: case kPolyPolyline:
    case kPolyPolygon: case kSetPixel: case kOffsetClipRgn: case kExcludeClipRect: case kIntersectClipRect:
    case kAngleArc: case kEllipse: case kRectangle: case kRoundRect: case kArc: case kChord: case kPie:
    case kLineTo: case kArcTo: case kFillPath: case kStrokeAndFillPath: case kStrokePath: case kFlattenPath:
    case kWidenPath: case kSelectClipPath: case kFillRgn: case kFrameRgn: case kInvertRgn: case kPaintRgn:
    case kExtSelectClipRgn: case kBitBlt: case kStretchBlt: case kMaskBlt: case kPlgBlt: case kSetDIBitsToDevice:
    case kStretchDIBits: case kPolyBezier16: case kPolygon16: case kPolyline16: case kPolyBezierTo16:
    case kPolylineTo16: case kPolyPolyline16: case kPolyPolygon16: case kAlphaBlend: case kTransparentBlt:
    case kGradientFill: return true;
    default: return false;
    }
}

// Text options.
constexpr uint32_t kEtoGlyphIndex = 0x10, kEtoNoRect = 0x100, kEtoSmallChars = 0x200;

// MASKBLT: the destination (x, y, width, height), the quaternary raster code (the background's
// code in its high byte), the source's origin and transform, the mask's origin in its bitmap.
namespace maskblt {
constexpr size_t kDest = 24, kRop4 = 40, kSource = 44, kSourceXform = 52, kMaskOrigin = 100;
} // namespace maskblt

// PLGBLT: the parallelogram's corners where the source's top left, top right and bottom left go,
// the source's rectangle (x, y, width, height) and transform, the mask's origin in its bitmap.
namespace plgblt {
constexpr size_t kCorners = 24, kSource = 48, kSourceXform = 64, kMaskOrigin = 112;
} // namespace plgblt

// Where the bitmap records keep their pictures: the offsets of the header offset, header size,
// pixels offset, pixels size and colour usage fields; whether the record must have a picture.
struct TDibFields {
    uint32_t Type;
    size_t Bmi, BmiSize, Bits, BitsSize, Usage;
    bool Required;
};
constexpr TDibFields kBitBltSource {kBitBlt, 84, 88, 92, 96, 80, false}; // also STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
constexpr TDibFields kDibBitsFields {kStretchDIBits, 48, 52, 56, 60, 64, true}; // also SETDIBITSTODEVICE
constexpr TDibFields kPatternBrushFields {kCreateDibPatternBrush, 16, 20, 24, 28, 12, true}; // also CREATEMONOBRUSH
constexpr TDibFields kMaskBltSource {kMaskBlt, 84, 88, 92, 96, 80, false};
constexpr TDibFields kMaskBltMask {kMaskBlt, 112, 116, 120, 124, 108, false};
constexpr TDibFields kPlgBltSource {kPlgBlt, 96, 100, 104, 108, 92, false};
constexpr TDibFields kPlgBltMask {kPlgBlt, 124, 128, 132, 136, 120, false};
constexpr TDibFields kDibRecords[] = {
    kBitBltSource,
    {kStretchBlt, 84, 88, 92, 96, 80, false},
    kMaskBltSource,
    kMaskBltMask,
    kPlgBltSource,
    kPlgBltMask,
    {kSetDIBitsToDevice, 48, 52, 56, 60, 64, true},
    kDibBitsFields,
    {kCreateMonoBrush, 16, 20, 24, 28, 12, true},
    kPatternBrushFields,
    {kAlphaBlend, 84, 88, 92, 96, 80, false},
    {kTransparentBlt, 84, 88, 92, 96, 80, false},
};

} // namespace emr

namespace wmr {

// The placeable header before the standard one: its key, its size, its box (left, top, right,
// bottom) and units per inch; the standard header's size.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kPlaceableBox = 6, kPlaceableUnitsPerInch = 14, kHeaderSize = 18;

// Record functions.
constexpr uint16_t kEof = 0x0000, kSaveDC = 0x001E, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetRop2 = 0x0104,
                   kSetPolyFillMode = 0x0106, kSetStretchBltMode = 0x0107, kSelectClipRgn = 0x012C,
                   kRestoreDC = 0x0127, kSelectObject = 0x012D, kSetTextAlign = 0x012E, kDeleteObject = 0x01F0,
                   kSetBkColor = 0x0201, kSetTextColor = 0x0209, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                   kSetViewportOrg = 0x020D, kSetViewportExt = 0x020E, kOffsetWindowOrg = 0x020F,
                   kOffsetViewportOrg = 0x0211, kLineTo = 0x0213, kMoveTo = 0x0214, kOffsetClipRgn = 0x0220,
                   kFillRegion = 0x0228, kFrameRegion = 0x0429, kInvertRegion = 0x012A, kPaintRegion = 0x012B,
                   kCreatePenIndirect = 0x02FA, kCreateFontIndirect = 0x02FB, kCreateBrushIndirect = 0x02FC,
                   kCreatePalette = 0x00F7, kCreatePatternBrush = 0x01F9, kCreateRegion = 0x06FF,
                   kDibCreatePatternBrush = 0x0142, kPolygon = 0x0324, kPolyline = 0x0325,
                   kScaleWindowExt = 0x0410, kScaleViewportExt = 0x0412, kExcludeClipRect = 0x0415,
                   kIntersectClipRect = 0x0416, kEllipse = 0x0418, kRectangle = 0x041B, kSetPixel = 0x041F,
                   kPolyPolygon = 0x0538, kRoundRect = 0x061C, kPatBlt = 0x061D, kTextOut = 0x0521,
                   kExtTextOut = 0x0A32, kArc = 0x0817, kPie = 0x081A, kChord = 0x0830, kBitBlt = 0x0922,
                   kStretchBlt = 0x0B23, kDibBitBlt = 0x0940, kDibStretchBlt = 0x0B41, kSetDibToDev = 0x0D33,
                   kStretchDib = 0x0F43, kFloodFill = 0x0419, kExtFloodFill = 0x0548, kDrawText = 0x062F;

// The records that draw (texts too).
constexpr uint16_t kDrawing[] = {kLineTo, kPolyline, kPolygon, kPolyPolygon, kRectangle, kRoundRect, kEllipse, kArc,
    kPie, kChord, kSetPixel, kFloodFill, kExtFloodFill, kPatBlt, kTextOut, kExtTextOut, kDrawText, kBitBlt,
    kStretchBlt, kDibBitBlt, kDibStretchBlt, kStretchDib, kSetDibToDev, kFillRegion, kFrameRegion, kInvertRegion,
    kPaintRegion};
constexpr bool IsDrawing(uint16_t function)
{
    for (const uint16_t f : kDrawing)
        if (f == function)
            return true;
    return false;
}
// Whether a record only draws (no text) or sets the clip: what the load check passes over.
constexpr bool OnlyDraws(uint16_t function)
{
    return (IsDrawing(function) && function != kTextOut && function != kExtTextOut && function != kDrawText)
        || function == kExcludeClipRect || function == kIntersectClipRect || function == kOffsetClipRgn
        || function == kSelectClipRgn;
}

} // namespace wmr

} // namespace ui_detail
