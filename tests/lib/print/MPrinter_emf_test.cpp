// Pages exported as enhanced metafiles, read back with libemf2svg as an independent reader: the
// header's frame and description, the records, and the texts the converted picture shows.

#include <emf2svg.h>

#include <cstring>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "lib/foundation/Juverror.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiFileDialogs.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"

namespace {

uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
int32_t I32(const std::string& b, size_t at) { return int32_t(U32(b, at)); }

/// What a metafile holds, read from its bytes and converted by libemf2svg.
struct TEmfRead {
    explicit TEmfRead(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (Bytes.size() < 88 || U32(Bytes, 0) != 1 || U32(Bytes, 40) != 0x464D4520) // " EMF"
            return;
        Frame = TRect(I32(Bytes, 24), I32(Bytes, 28), I32(Bytes, 32), I32(Bytes, 36));
        HeaderBytes = U32(Bytes, 48);
        HeaderRecords = U32(Bytes, 52);
        const uint32_t chars = U32(Bytes, 60), off = U32(Bytes, 64);
        for (uint32_t i = 0; i < chars && off + 2 * i + 1 < Bytes.size(); ++i)
            Description.push_back(char16_t(uint8_t(Bytes[off + 2 * i]) | uint8_t(Bytes[off + 2 * i + 1]) << 8));
        // The records one after the other, each with its type and size.
        for (size_t at = 0; at + 8 <= Bytes.size();) {
            const uint32_t type = U32(Bytes, at), size = U32(Bytes, at + 4);
            if (size < 8 || size % 4 != 0)
                break;
            Types.push_back(type);
            at += size;
        }
        generatorOptions options {};
        options.nameSpace = const_cast<char*>("svg");
        options.svgDelimiter = true;
        char* out = nullptr;
        size_t length = 0;
        if (emf2svg(Bytes.data(), Bytes.size(), &out, &length, &options) && out)
            Svg.assign(out, length);
        free(out);
    }
    /// The texts of the converted picture, one after the other.
    std::string SvgText() const
    {
        std::string all;
        static const std::regex cdata("<!\\[CDATA\\[(.*?)\\]\\]>");
        for (std::sregex_iterator it(Svg.begin(), Svg.end(), cdata), end; it != end; ++it)
            all += (*it)[1].str() + "|";
        return all;
    }
    /// The picture's size in pixels as the converter gives it.
    std::pair<int, int> SvgSize() const
    {
        std::smatch m;
        static const std::regex size("width=\"([0-9]+)[.0-9]*\" height=\"([0-9]+)");
        if (!std::regex_search(Svg, m, size))
            return { -1, -1 };
        return { std::stoi(m[1]), std::stoi(m[2]) };
    }
    size_t Count(uint32_t type) const { return std::count(Types.begin(), Types.end(), type); }

    std::string Bytes;
    TRect Frame;
    uint32_t HeaderBytes = 0, HeaderRecords = 0;
    std::u16string Description;
    std::vector<uint32_t> Types;
    std::string Svg;
};

constexpr uint32_t kEof = 14, kExtTextOutW = 84, kPolygon = 3, kCreateFont = 82;

/// Answers the file dialog with `path`.
struct TDialogAnswer {
    explicit TDialogAnswer(std::string path)
    {
        SetFileDialogHook([this, path](TFileDialogProbe& probe) {
            Options = probe.Dialog->Options();
            probe.Accept(path);
        });
    }
    ~TDialogAnswer() { SetFileDialogHook(nullptr); }
    TOpenOptions Options;
};

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

} // namespace

TEST(TMPrinterEmf, EachPageAndSubpageOfAGraphicReportIsAMetafile)
{
    TTempDir dir;
    TMPrinter p(nullptr);
    p.JobTitle = "  Raport  ";
    TGraphicReport report;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        doc->SetPageWidth(2100);
        doc->SetPageHeight(2970);
        report.Build(doc, 2, 2);
    };
    p.RebuildGraphicDoc();
    TDialogAnswer answer(dir.Path + "/out.emf");
    p.RunExportType(0);
    EXPECT_FALSE(answer.Options.count(ofOverwritePrompt)) << "the name is only a prefix";

    struct Case {
        const char* File;
        const char* Description;
        const char* Text;
    };
    const Case cases[] = {
        { "out0001A.emf", "Raport strona 1A / 2", "jeden" },
        { "out0001B.emf", "Raport strona 1B / 2", "podstrona" },
        { "out0001C.emf", "Raport strona 1C / 2", "podstrona" },
        { "out0002A.emf", "Raport strona 2A / 2", "dwa" },
        { "out0002B.emf", "Raport strona 2B / 2", "podstrona" },
        { "out0002C.emf", "Raport strona 2C / 2", "podstrona" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TEmfRead emf(dir.Path + "/" + c.File);
        EXPECT_EQ(emf.Frame, TRect(0, 0, 21000, 29700)) << "the page in 0.01 mm";
        EXPECT_EQ(emf.Description, U16(c.Description) + u'\0' + u'\0');
        ASSERT_FALSE(emf.Types.empty());
        EXPECT_EQ(emf.Types.size(), emf.HeaderRecords);
        EXPECT_EQ(emf.HeaderBytes, emf.Bytes.size());
        EXPECT_EQ(emf.Types.back(), kEof);
        const bool mainPage = c.File[7] == 'A';
        EXPECT_EQ(emf.Count(kExtTextOutW), mainPage ? 2u : 1u);
        EXPECT_GE(emf.Count(kCreateFont), 1u);
        ASSERT_FALSE(emf.Svg.empty()) << "libemf2svg reads the file";
        EXPECT_EQ(emf.SvgText(), mainPage ? std::string(c.Text) + "|koniec|" : std::string(c.Text) + "|");
        // The whole page at 96 dpi; the header's bounds name the last pixel, which the reader leaves out.
        EXPECT_EQ(emf.SvgSize(), std::make_pair(2100 * 96 / 254 - 1, 2970 * 96 / 254 - 1));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 6);
}

TEST(TMPrinterEmf, TextPagesAreCellsOfTheScreenFont)
{
    TTextReport r;
    TMPrinter& p = r.Printer;
    p.PrintOptions = mpoText;
    p.JobTitle = "Zadanie";
    p.PreviewTitle = " Podgląd ";
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        for (int i = 0; i < 5; ++i)
            r.Line(r.NewPage(doc), 2, "wiersz" + IntToStr(i + 1));
    };
    p.RebuildTextDoc();
    const int before = EMException::Language;
    EMException::Language = 1;
    const std::string file = r.TempPath("t.emf");
    p.ExportTextToEMF(file.c_str(), 1, -1);
    EMException::Language = before;
    TEmfRead emf(file);
    EXPECT_EQ(emf.Description, u"Podgl\u0105d page 2 / 5" + std::u16string(2, u'\0'));
    // 20 cells of the screen font wide (the narrower of normal and condensed), in 0.01 mm.
    TCanvas screen;
    screen.Font()->Assign(p.TextFont());
    const int cell = std::max(screen.TextWidth("x") * 9 / 8, 1);
    EXPECT_EQ(emf.Frame.Width(), 20 * cell * 254 / 96 * 10);
    EXPECT_EQ(emf.Types.size(), emf.HeaderRecords);
    EXPECT_EQ(emf.SvgText(), "w|i|e|r|s|z|2|") << "a text page is drawn cell by cell";

    // The same frame on every run.
    p.ExportTextToEMF(r.TempPath("u.emf").c_str(), 1, -1);
    EXPECT_EQ(TEmfRead(r.TempPath("u.emf")).Frame, emf.Frame);
}

TEST(TMPrinterEmf, OutOfRangeWritesNothingAndAnUncreatableFileRaises)
{
    TTempDir dir;
    TMPrinter p(nullptr);
    TGraphicReport report;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) { report.Build(doc, 1); };
    p.RebuildGraphicDoc();
    const std::string file = dir.Path + "/x.emf";
    for (auto [page, sub] : { std::pair { -1, -1 }, { 1, -1 }, { 0, 0 }, { 0, -2 } })
        p.ExportGraphicToEMF(file.c_str(), page, sub);
    EXPECT_FALSE(std::filesystem::exists(file));
    try {
        p.ExportGraphicToEMF((dir.Path + "/none/x.emf").c_str(), 0, -1);
        ADD_FAILURE() << "no error";
    } catch (const EMPrintError& e) {
        EXPECT_EQ(e.GetErrorCode(), 981);
        EXPECT_EQ(e.GetArgument(), dir.Path + "/none/x.emf");
    }
}
