// Field pictures printed into a PDF at 1200 pixels per inch, one field a record: the document
// holds a picture shown again at the same size once, and a metafile of shapes and text as such,
// read back with poppler (pdfimages, pdftotext).

#include <gtest/gtest.h>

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

// `records` records of a band whose field of 6 x 4 cm shows `graphic`, six to a page, each
// picture set anew for its record as a report's event sets it.
TPdfOfRecords PrintRecords(const TGraphic* graphic, int records, const std::string& file)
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
        const int dx = (r % 2) * 700, dy = (r % 6 / 2) * 500; // tenths of a millimetre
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

TEST(TMPrintFieldPdf, APictureShownForEveryRecordIsHeldOnce)
{
    // Shapes and text; the same with an XOR mix mode, which reads what is drawn; a bitmap.
    TEmfDcWriter shapes(TRect(0, 0, 199, 99), TRect(0, 0, 5292, 2646));
    shapes.Brush(1, 0x0000FF);
    shapes.Select(1);
    shapes.Rectangle(TRect(10, 10, 190, 60));
    shapes.Font(2, u"DejaVu Sans", -20);
    shapes.Select(2);
    shapes.Text(20, 66, u"Obrazek");
    TEmfDcWriter mixed = shapes;
    mixed.Record(20, TEmfWriter::Ints({7})); // R2_XORPEN
    mixed.Rectangle(TRect(40, 20, 120, 90));
    TMetafile vectors, raster;
    vectors.LoadFromBytes(shapes.Bytes());
    raster.LoadFromBytes(mixed.Bytes());
    ASSERT_TRUE(vectors.DrawsAsVectors());
    ASSERT_FALSE(raster.DrawsAsVectors());
    TBitmap bitmap(120, 80);
    bitmap.Canvas()->Brush()->SetColor(0x00A0FF);
    bitmap.Canvas()->FillRect(TRect(10, 10, 90, 50));

    const struct {
        const char* name;
        const TGraphic* graphic;
        int images;
    } cases[] = {
        {"shapes and text", &vectors, 0},
        {"a mix mode", &raster, 1},
        {"a bitmap", &bitmap, 1},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPdfOfRecords few = PrintRecords(c.graphic, 2, dir.Path + "/few.pdf");
        const TPdfOfRecords many = PrintRecords(c.graphic, 12, dir.Path + "/many.pdf");
        EXPECT_EQ(few.Images, c.images);
        EXPECT_EQ(many.Images, c.images);
        // Ten records more add their drawing, not a picture each.
        EXPECT_LT(many.Bytes, few.Bytes + 20000) << few.Bytes << " -> " << many.Bytes;
        if (c.graphic == &vectors) {
            EXPECT_EQ(Count(many.Text, "Obrazek"), 12u) << many.Text;
        }
    }
}
