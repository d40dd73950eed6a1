// Metafile pictures too large to keep, drawn a band of rows at a time: what each band drew is found
// and copied whole, and memory no drawing touched is never looked at.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/UiMetafile_p.h"

namespace {

long MinorFaults()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Pages a picture too large to keep is drawn on in bands.
const struct TPage {
    const char* Name;
    QImage::Format Format;
    QColor Color;
} kPages[] = {
    {"24-bit page", QImage::Format_BGR888, Qt::white},
    {"translucent 32-bit page", QImage::Format_ARGB32, QColor(255, 255, 255, 128)},
};

} // namespace

// Single pixels where a band's rows and memory pages start and end, and one alone amid rows no
// drawing touched, come out on a page drawn in bands exactly where they are drawn straight.
TEST(MetafileDrawing, BandsCopyEveryPixelTheyDrew)
{
    constexpr int kSide = 3000; // 36 MB of 32-bit pixels: two bands of 2 796 rows
    const QPoint dots[] = {{0, 0}, {kSide - 1, 0}, {kSide - 1, 2795}, {0, 2796}, {1500, 2796}, {7, 1234},
        {1023, 1500}, {1024, 1501}, {kSide - 1, kSide - 1}};
    auto picture = [&](QPainter* p, const QRectF&) {
        for (const QPoint& d : dots)
            p->fillRect(QRect(d, QSize(1, 1)), QColor(0x20, 0x40, 0x80));
    };
    for (const TPage& page : kPages) {
        SCOPED_TRACE(page.Name);
        QImage banded(kSide, kSide, page.Format), straight(kSide, kSide, page.Format);
        banded.fill(page.Color);
        straight.fill(page.Color);
        {
            QPainter p(&banded);
            ui_detail::TMetafileDrawing().Paint(&p, QRectF(0, 0, kSide, kSide), picture);
        }
        {
            QPainter p(&straight);
            picture(&p, QRectF());
        }
        const QImage got = banded.convertToFormat(QImage::Format_ARGB32);
        straight.convertTo(QImage::Format_ARGB32);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
            for (int x = 0; x < kSide; ++x)
                wrong += a[x] != b[x];
        }
        EXPECT_EQ(wrong, 0);
        for (const QPoint& d : dots)
            EXPECT_EQ(got.pixel(d), qRgb(0x20, 0x40, 0x80)) << d.x() << "," << d.y(); // opaque
    }
}

// An empty picture at print size costs nothing: no page of the bands' memory is even read (each
// page first read or written costs the process a fault).
TEST(MetafileDrawing, AnEmptyPictureTouchesNoneOfTheBands)
{
    constexpr int kSide = 4800; // three bands through one image of 32 MB: 8 192 pages
    for (const TPage& page : kPages) {
        SCOPED_TRACE(page.Name);
        QImage image(kSide, kSide, page.Format);
        image.fill(page.Color);
        QPainter p(&image);
        ui_detail::TMetafileDrawing drawing;
        const long before = MinorFaults();
        drawing.Paint(&p, QRectF(0, 0, kSide, kSide), [](QPainter*, const QRectF&) {});
        EXPECT_LT(MinorFaults() - before, 1000);
    }
}
