// Metafile pictures drawn through an image of their own (kept for the next drawing, or one too
// large to keep a band of rows at a time): what the image drew is found and copied whole, and
// memory no drawing touched is never looked at.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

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

// Pages a picture is drawn on through an image of its own.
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
// drawing touched, come out on the page exactly where they are drawn straight: drawn in bands (a
// picture too large to keep), and drawn into an image kept, then copied from it.
TEST(MetafileDrawing, ImagesCopyEveryPixelTheyDrew)
{
    const struct {
        const char* name;
        int side;
        int draws;
    } sizes[] = {
        {"in bands", 3000, 1}, // 36 MB of 32-bit pixels: two bands of 2 796 rows
        {"kept", 2000, 2},
    };
    for (const auto& size : sizes) {
        const int side = size.side;
        const QPoint dots[] = {{0, 0}, {side - 1, 0}, {side - 1, 1999}, {0, 1998}, {1500, 1500}, {7, 1234},
            {1023, 1500}, {1024, 1501}, {side - 1, side - 1}};
        auto picture = [&](QPainter* p, const QRectF&) {
            for (const QPoint& d : dots)
                p->fillRect(QRect(d, QSize(1, 1)), QColor(0x20, 0x40, 0x80));
        };
        for (const TPage& page : kPages) {
            SCOPED_TRACE(std::string(size.name) + ", " + page.Name);
            QImage straight(side, side, page.Format);
            straight.fill(page.Color);
            {
                QPainter p(&straight);
                picture(&p, QRectF());
            }
            straight.convertTo(QImage::Format_ARGB32);
            ui_detail::TMetafileDrawing drawing;
            for (int draw = 0; draw < size.draws; ++draw) {
                QImage drawn(side, side, page.Format);
                drawn.fill(page.Color);
                {
                    QPainter p(&drawn);
                    drawing.Paint(&p, QRectF(0, 0, side, side), picture);
                }
                const QImage got = drawn.convertToFormat(QImage::Format_ARGB32);
                int wrong = 0;
                for (int y = 0; y < side; ++y) {
                    const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
                    const auto* b = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
                    for (int x = 0; x < side; ++x)
                        wrong += a[x] != b[x];
                }
                EXPECT_EQ(wrong, 0) << "drawing " << draw + 1;
                for (const QPoint& d : dots)
                    EXPECT_EQ(got.pixel(d), qRgb(0x20, 0x40, 0x80)) << d.x() << "," << d.y(); // opaque
            }
        }
    }
}

// An empty picture costs nothing, at print size as at any other: no page of its image's memory
// is even read (each page first read or written costs the process a fault), the first time or
// from the kept image.
TEST(MetafileDrawing, AnEmptyPictureTouchesNoneOfItsImage)
{
    const struct {
        const char* name;
        int side;
    } sizes[] = {
        {"in bands", 4800}, // three bands through one image of 32 MB: 8 192 pages
        {"kept", 2800},     // 31 MB: 7 657 pages
    };
    for (const auto& size : sizes)
        for (const TPage& page : kPages) {
            SCOPED_TRACE(std::string(size.name) + ", " + page.Name);
            QImage image(size.side, size.side, page.Format);
            image.fill(page.Color);
            QPainter p(&image);
            ui_detail::TMetafileDrawing drawing;
            const long before = MinorFaults();
            for (int draw = 0; draw < 3; ++draw)
                drawing.Paint(&p, QRectF(0, 0, size.side, size.side), [](QPainter*, const QRectF&) {});
            EXPECT_LT(MinorFaults() - before, 1000);
        }
}
