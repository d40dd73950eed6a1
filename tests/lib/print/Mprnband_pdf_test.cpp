// Field pictures printed into a PDF at 1200 pixels per inch, one field a record: the document
// holds a picture shown again at the same size once, and a metafile of shapes and text as such,
// read back with poppler (pdfimages, pdftotext).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/UiPrinter.h"
#include "tests/lib/print/BandFixture.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/platform/ui/UiMetafileFixture.h"

using namespace metafile_test;

namespace {

struct TPdfOfRecords {
    int Images = 0;       ///< the images the document holds
    uintmax_t Bytes = 0;  ///< the file's size
    std::string Text;     ///< its text
};

// `records` records of a band whose field of 6 x 4 cm shows `graphic`, six to a page in two
// columns `step` tenths of a millimetre apart across and down, each picture set anew for its
// record as a report's event sets it.
TPdfOfRecords PrintRecords(const TGraphic* graphic, int records, const std::string& file, TPoint step)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(600);
    band->Rows()->GetRows(0)->SetHeight(400);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetPPI(96);
    auto previous = SetPrinter(CreatePdfFilePrinter(file.c_str()));
    TPrinter* printer = Printer();
    printer->BeginDoc();
    const int ppi = printer->XPPI();
    for (int r = 0; r < records; ++r) {
        if (r > 0 && r % 6 == 0)
            printer->NewPage();
        f->Picture()->SetGraphic(graphic);
        const int dx = (r % 2) * step.X, dy = (r % 6 / 2) * step.Y;
        f->Paint(printer->Canvas(), TRect(dx, dy, dx + 600, dy + 400), ppi, ppi, pctxDriver, nullptr);
    }
    printer->EndDoc();
    SetPrinter(std::move(previous));
    // pdfimages lists an image each time a page draws it; the document holds each object once.
    TPdfOfRecords out;
    std::istringstream list(Output("pdfimages -list '" + file + "'"));
    std::set<std::string> objects;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f {std::istream_iterator<std::string>(fields), {}};
        if (f.size() >= 12 && std::isdigit(static_cast<unsigned char>(f[0][0])))
            objects.insert(f[10] + " " + f[11]);
    }
    out.Images = int(objects.size());
    out.Bytes = std::filesystem::file_size(file);
    out.Text = Output("pdftotext '" + file + "' -");
    return out;
}

size_t Count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

} // namespace

// Whether the colour at `mm` (from the printable area's top left) on the first page, drawn at
// 50 pixels per inch, is `colour` (within what the PDF's JPEG images keep).
bool ColourAt(const std::string& file, double xMm, double yMm, TColor colour)
{
    const std::string png = file + ".png";
    Output("pdftoppm -r 50 -f 1 -l 1 -singlefile -png '" + file + "' '" + file + "'");
    TBitmap page;
    page.LoadFromFile(png.c_str());
    const double margin = 10.0 / 72 * 50; // the PDF printer's margins of 10 points
    const TColor got = page.Canvas()->Pixel(int(margin + xMm / 25.4 * 50), int(margin + yMm / 25.4 * 50));
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

TEST(TMPrintFieldPdf, APictureShownForEveryRecordIsHeldOnce)
{
    // Pictures of 300 x 200 pixels, larger than the field, red all over: shapes and text; the
    // same with an XOR mix mode, which reads what is drawn; a bitmap.
    TEmfDcWriter shapes(TRect(0, 0, 299, 199), TRect(0, 0, 7937, 5291));
    shapes.SelectStock(8); // no pen
    shapes.Brush(1, 0x0000FF);
    shapes.Select(1);
    shapes.Rectangle(TRect(-10, -10, 310, 210));
    shapes.Font(2, u"DejaVu Sans", -20);
    shapes.Select(2);
    shapes.Text(110, 90, u"Obrazek");
    TEmfDcWriter mixed = shapes;
    mixed.Record(20, TEmfWriter::Ints({7})); // R2_XORPEN
    mixed.Rectangle(TRect(200, 150, 220, 160));
    TMetafile vectors, raster;
    vectors.LoadFromBytes(shapes.Bytes());
    raster.LoadFromBytes(mixed.Bytes());
    ASSERT_TRUE(vectors.DrawsAsVectors());
    ASSERT_FALSE(raster.DrawsAsVectors());
    TBitmap bitmap(300, 200); // its bottom row white: the colour a field's bitmap is clear in
    bitmap.Canvas()->Brush()->SetColor(0x0000FF);
    bitmap.Canvas()->FillRect(TRect(0, 0, 300, 199));

    const struct {
        const char* name;
        const TGraphic* graphic;
        int images;
    } cases[] = {
        {"shapes and text", &vectors, 0},
        {"a mix mode", &raster, 1},
        {"a bitmap", &bitmap, 1},
    };
    // Records on whole pixels of the page at 1200 pixels per inch (127 tenths of a millimetre are
    // 600 pixels), and records at fractions of a pixel, whose pictures come out a pixel apart.
    const TPoint whole(762, 508), fractions(700, 500);
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = dir.Path + "/first.pdf";
        const TPdfOfRecords page = PrintRecords(c.graphic, 6, first, fractions);
        const TPdfOfRecords pages = PrintRecords(c.graphic, 18, dir.Path + "/pages.pdf", fractions);
        EXPECT_EQ(PrintRecords(c.graphic, 12, dir.Path + "/whole.pdf", whole).Images, c.images);
        EXPECT_LE(page.Images, 4 * c.images);
        EXPECT_EQ(pages.Images, page.Images);
        // Twelve records more add their drawing, not a picture each.
        EXPECT_LT(pages.Bytes, page.Bytes + 20000) << page.Bytes << " -> " << pages.Bytes;
        if (c.graphic == &vectors) {
            EXPECT_EQ(Count(pages.Text, "Obrazek"), 18u) << pages.Text;
        }
        // The picture fills the field of 60 x 40 mm, and is cut at its edges.
        EXPECT_TRUE(ColourAt(first, 2, 2, 0x0000FF));
        EXPECT_TRUE(ColourAt(first, 58, 38, 0x0000FF));
        EXPECT_TRUE(ColourAt(first, 64, 20, clWhite));
        EXPECT_TRUE(ColourAt(first, 30, 44, clWhite));
    }
}
