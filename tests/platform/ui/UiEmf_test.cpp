// The metafile canvas: what a canvas draws comes back from libemf2svg as the same shapes, text
// and picture, with the header's frame and UTF-16 description.

#include "platform/ui/UiEmf.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/platform/ui/UiEmfReader.h"

using namespace emf_test;

namespace {

// A folder made for one test and removed with its contents when the object goes; set KEEP in the
// environment to keep the files.
struct TTempFolder {
    TTempFolder()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a string
        // literal.
        char dir[] = "/tmp/tavrel-emf-XXXXXX";
        Path = mkdtemp(dir);
    }
    ~TTempFolder()
    {
        if (!getenv("KEEP"))
            std::filesystem::remove_all(Path);
    }
    std::string Path;
};

} // namespace

TEST(TEnhMetafile, RecordsWhatTheCanvasDraws)
{
    TTempFolder dir;
    const std::string file = dir.Path + "/a.emf";
    // The frame is in hundredths of a millimetre, so the picture is 100 by 50 mm.
    auto emf = TEnhMetafile::Create(file.c_str(), TRect(0, 0, 10000, 5000), "Zażółć");
    ASSERT_TRUE(emf);
    EXPECT_EQ(emf->XPPI(), 96);
    TCanvas* c = emf->Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(10, 10, 50, 30));
    c->Pen()->SetColor(clBlue);
    c->MoveTo(0, 0);
    c->LineTo(100, 40);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-20);
    c->TextOut(20, 100, "Zażółć gęślą");
    TBitmap bmp(4, 4, pf24bit);
    c->Draw(200, 100, &bmp);
    // Everything must be drawn before Close: from then on Canvas() is null and the file can be
    // read back.
    ASSERT_TRUE(emf->Close());
    EXPECT_EQ(emf->Canvas(), nullptr);

    TEmfRead read(file);
    EXPECT_EQ(read.Frame, TRect(0, 0, 10000, 5000));
    // The description ends in two null characters, which the reader keeps.
    EXPECT_EQ(read.Description, std::u16string(u"Zażółć") + u'\0' + u'\0');
    EXPECT_EQ(read.Types.size(), read.HeaderRecords);
    EXPECT_EQ(read.HeaderBytes, read.Bytes.size());
    EXPECT_EQ(read.Types.back(), kEof);
    EXPECT_EQ(read.Count(kExtTextOutW), 1u);
    EXPECT_EQ(read.Count(kStretchDIBits), 1u);
    EXPECT_EQ(read.Count(kPolygon), 1u) << "the filled rectangle";
    EXPECT_EQ(read.Count(kPolyline), 1u) << "the line, as one record";
    EXPECT_EQ(read.SvgText(), reinterpret_cast<const char*>(u8"Zażółć gęślą|")) << "UTF-8 in the SVG";
    EXPECT_NE(read.Svg.find("#FF0000"), std::string::npos) << read.Svg;
    EXPECT_NE(read.Svg.find("#0000FF"), std::string::npos) << read.Svg;
    EXPECT_NE(read.Svg.find("<image"), std::string::npos) << read.Svg;
    // In whole numbers, 10000 * 96 / 2540 is 377 and 5000 * 96 / 2540 is 188, so the size is 376
    // by 187.
    EXPECT_EQ(read.SvgSize(), std::make_pair(10000 * 96 / 2540 - 1, 5000 * 96 / 2540 - 1));
}

TEST(TEnhMetafile, AFileThatCannotBeCreatedGivesNoMetafile)
{
    EXPECT_FALSE(TEnhMetafile::Create("/nonexistent-folder/a.emf", TRect(0, 0, 100, 100), ""));
}

namespace {

// The descriptor that the iteration itself opens is counted too, which cancels out when two
// results are compared.
size_t OpenFiles()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace

// A metafile whose bytes do not all reach the disk is not written: Close answers false, the file
// is closed, and a file of its own does not stay half-written (a device is left alone).
TEST(TEnhMetafile, AFileThatCannotBeWrittenIsNotReportedWritten)
{
    TTempFolder dir;
    const std::string file = dir.Path + "/big.emf";
    struct Case {
        std::string Name;
        rlim_t Limit; // the largest file the process may write; 0: no limit set
    } cases[] = { { "/dev/full", 0 }, { file, 100 } };
    for (const Case& c : cases) {
        const size_t before = OpenFiles();
        auto emf = TEnhMetafile::Create(c.Name.c_str(), TRect(0, 0, 10000, 5000), "x");
        ASSERT_TRUE(emf) << c.Name;
        emf->Canvas()->TextOut(20, 100, "tekst");
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // SIGXFSZ would by default end the process; ignored, it makes the write beyond the limit
        // fail with an error instead.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (c.Limit) {
            struct rlimit tight = old;
            // Only the soft limit goes down, since an unprivileged process could not raise a
            // lowered hard limit again.
            tight.rlim_cur = c.Limit;
            setrlimit(RLIMIT_FSIZE, &tight);
        }
        const bool closed = emf->Close();
        // The limit and the handler are put back before the checks, so the test's own output is
        // not cut by them.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(closed) << c.Name;
        EXPECT_FALSE(emf->Close()) << c.Name << ": a second close tells the same";
        emf.reset();
        EXPECT_EQ(OpenFiles(), before) << c.Name;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}
