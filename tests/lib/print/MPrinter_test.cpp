// The printer component on a fake printer object: property limits, dead margins, document sizes,
// the settings store, the choice of document and page range, and the no-printer path.

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/foundation/Juvtools.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/ui/UiForms.h"
#include "tests/platform/ui/UiFakePrinter.h"
#include "tests/platform/ui/UiPrivateSettings.h"

namespace {

// The config tests seed this key under HKEY_CURRENT_USER and read it back from there. It has to
// stay the path that ReadConfig and WriteConfig use, or the seeded values would go unseen.
const char kKey[] = "Software\\Velmor\\Jw5Print\\RunTime\\Config";

/// Records message boxes instead of showing them.
struct TMsgBoxLog {
    // The hook keeps a pointer to this object, so a log must stay at one address for as long as it
    // is installed. A copy would receive nothing, yet its destructor would still take the hook
    // away.
    TMsgBoxLog()
    {
        TxTools::OnMsgBox = [this](int&, const AnsiString& text, const AnsiString& caption, int flags) {
            // One string per box, in the order caption, text, flags, lets a test compare all three
            // at once. The unnamed int& is left as the caller set it.
            Shown.push_back(caption + "|" + text + "|" + std::to_string(flags));
        };
    }
    // Clears the hook instead of restoring an earlier one, so two logs must not overlap: the end
    // of either leaves the other deaf.
    ~TMsgBoxLog() { TxTools::OnMsgBox = nullptr; }
    std::vector<AnsiString> Shown;
};

// Each entry gives the name, the dots per inch across and down, then the page width and height in
// pixels. Both pages are 2032 tenths of a millimetre wide (4800 * 254 / 600 and 1440 * 254 / 180),
// so a switch between them shows in the height alone. The blanks and the ł in the second name
// serve the search by trimmed name in any case.
std::vector<TFakePrinterModel> TwoPrinters()
{
    return { { "Laser", 600, 600, 4800, 6800 }, { " Igłowa ", 180, 360, 1440, 4000 } };
}

} // namespace

TEST(TMPrinter, SettersClampTheirValues)
{
    TMPrinter p(nullptr);
    // Pairs each setter with its getter so that one loop can check the limits. A value past a
    // limit is replaced by that limit without an exception: 250 copies become 100, 0 copies become
    // 1.
    struct Case {
        void (TMPrinter::*Set)(int);
        int (TMPrinter::*Get)() const;
        int In, Out;
    } cases[] = {
        { &TMPrinter::SetCopies, &TMPrinter::Copies, 0, 1 },
        { &TMPrinter::SetCopies, &TMPrinter::Copies, 250, 100 },
        { &TMPrinter::SetTextHeight, &TMPrinter::TextHeight, 0, 1 },
        { &TMPrinter::SetTextHeight, &TMPrinter::TextHeight, 5000, 1000 },
        { &TMPrinter::SetTextNormalWidth, &TMPrinter::TextNormalWidth, -3, 1 },
        { &TMPrinter::SetTextCondensedWidth, &TMPrinter::TextCondensedWidth, 1001, 1000 },
        { &TMPrinter::SetScrollDiv, &TMPrinter::ScrollDiv, 11, 10 },
        { &TMPrinter::SetFactor, &TMPrinter::Factor, 100, 99 },
        { &TMPrinter::SetMinPageCountToQuery, &TMPrinter::MinPageCountToQuery, 0, 1 },
        { &TMPrinter::SetMinPageCountToQuery, &TMPrinter::MinPageCountToQuery, 1000000, 999999 },
    };
    for (const Case& c : cases) {
        (p.*c.Set)(c.In);
        EXPECT_EQ((p.*c.Get)(), c.Out) << "in " << c.In;
    }
}

TEST(TMPrinter, DefaultsAndTheTextFont)
{
    TMPrinter p(nullptr);
    EXPECT_EQ(p.TextFont()->Name(), "Courier New");
    EXPECT_EQ(p.TextFont()->Size(), 12);
    EXPECT_EQ(p.TextFont()->Charset(), EASTEUROPE_CHARSET);
    EXPECT_EQ(p.ExportPageBreak, AnsiString(16, '*'));
    EXPECT_EQ(p.CharSet, pchsGeneralAscii);
    EXPECT_EQ(p.FormFeed, mffEveryPage);
    TFont f;
    f.SetName("Arial");
    p.SetTextFont(&f);
    // A null font is ignored: the name stays Arial and does not fall back to the default Courier
    // New.
    p.SetTextFont(nullptr);
    EXPECT_EQ(p.TextFont()->Name(), "Arial");
    EXPECT_TRUE(p.GraphicDoc() && !p.GraphicDoc()->TextMode());
    EXPECT_TRUE(p.TextDoc() && p.TextDoc()->TextMode());
}

TEST(TMPrinter, DeadMarginClampsItselfAndItsOpposite)
{
    TMPrinter p(nullptr);
    // Margins are percentages, and an opposite pair may add up to at most 99, so that some of the
    // page is left. The margin set last wins: left 60 against right 50 cuts the right to 99 - 60 =
    // 39, and left 150 is first cut to 99, which leaves 0 for the right.
    p.SetDeadMarginRight(50);
    p.SetDeadMarginLeft(60);
    EXPECT_EQ(p.DeadMarginLeft(), 60);
    EXPECT_EQ(p.DeadMarginRight(), 39);
    p.SetDeadMarginLeft(150);
    EXPECT_EQ(p.DeadMarginLeft(), 99);
    EXPECT_EQ(p.DeadMarginRight(), 0);
    p.SetDeadMarginTop(-5);
    EXPECT_EQ(p.DeadMarginTop(), 0);
    // Index 4 names no margin: the write is dropped, a read gives 0, and the bottom margin still
    // has its default of 1.
    p.SetDeadMargins(4, 10);
    EXPECT_EQ(p.GetDeadMargins(4), 0);
    EXPECT_EQ(p.GetDeadMargins(-1), 0);
    EXPECT_EQ(p.DeadMarginBottom(), 1);
}

TEST(TMPrinter, GraphicPageSizeComesFromThePrinterLessTheDeadMargins)
{
    TFakePrinterScope scope(TwoPrinters());
    TMPrinter p(nullptr);
    p.SetDeadMarginLeft(10);
    p.SetDeadMarginRight(5);
    // Top and bottom are set to 0 because the bottom starts at 1, and the height is to come out
    // whole: 6800 * 254 / 600 = 2878, with the fraction dropped.
    p.SetDeadMarginTop(0);
    p.SetDeadMarginBottom(0);
    EXPECT_TRUE(p.GraphicDocNeedsRebuild());
    p.AdjustGraphicDoc();
    // 4800 px at 600 ppi = 2032 (0.1 mm); 15 % off: 2032 - 304. 6800 px = 2878.
    EXPECT_EQ(p.GraphicDoc()->PageWidth(), 2032 - 2032 * 15 / 100);
    EXPECT_EQ(p.GraphicDoc()->PageHeight(), 2878);
    EXPECT_FALSE(p.GraphicDocNeedsRebuild());

    // The width comes out as before, so the height alone calls for the rebuild. It has to use the
    // resolution down the page: 4000 * 254 / 360 = 2822, whereas the 180 across would give 5644.
    scope.Fake->SetPrinterIndex(1); // different resolutions across and down
    EXPECT_TRUE(p.GraphicDocNeedsRebuild());
    p.AdjustGraphicDoc();
    EXPECT_EQ(p.GraphicDoc()->PageWidth(), 2032 - 2032 * 15 / 100);
    EXPECT_EQ(p.GraphicDoc()->PageHeight(), 4000 * 254 / 360);
}

TEST(TMPrinter, WithoutPrintersTheGraphicPageIsA4LessTheMarginsAndOnlyThePortPrints)
{
    TFakePrinterScope scope({});
    TMsgBoxLog boxes;
    TMPrinter p(nullptr);
    // One off the expected 2000, so the check must see a difference. Without a printer the page is
    // A4, 2100 by 2970 tenths of a millimetre, less a fixed 100 each way; the percentages are not
    // used.
    p.GraphicDoc()->SetPageWidth(1999);
    EXPECT_TRUE(p.GraphicDocNeedsRebuild());
    p.AdjustGraphicDoc();
    EXPECT_EQ(p.GraphicDoc()->PageWidth(), 2000);
    EXPECT_EQ(p.GraphicDoc()->PageHeight(), 2870);
    EXPECT_FALSE(p.GraphicDocNeedsRebuild());

    // With false the answer comes without a message box.
    EXPECT_FALSE(p.IsAvaiablePrinter(false));
    EXPECT_TRUE(boxes.Shown.empty());
    int built = 0;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        ++built;
        new TMPrintPage(doc, nullptr);
    };
    p.PrintOptions = mpoText;
    // Both ways of printing stop at the missing printer before OnBuildDoc is raised, and each
    // shows one box: two boxes, no document built.
    p.PrintWithoutPreview();
    p.SmartPrint(nullptr);
    EXPECT_EQ(built, 0);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0], "Uwaga|Operacja nie może zostać wykonana, brak drukarek w systemie!|16");

    // A dot printer on a port needs no spooler queue.
    TPrivateSettings settings;
    // Leaves the answer, the range and the copies as they arrive, so the print goes ahead
    // unchanged.
    p.OnPageRange = [](TMPrinter*, bool&, int&, int&, int, bool, int&) {};
    p.PrintOutput = mpoPort;
    p.PortName = "/dev/null";
    std::vector<int> sent;
    p.OnProgress = [&](TMPrinter*, bool&, int page, int, bool) { sent.push_back(page); };
    p.PrintWithoutPreview();
    // SmartPrint prints pages that are already there as they are. Clearing them makes it build
    // again, which is why built reaches 2.
    p.ClearTextDoc();
    p.SmartPrint(nullptr);
    EXPECT_EQ(built, 2);
    // One call for each print, both for page 0, since pages count from 0.
    EXPECT_EQ(sent, (std::vector<int>{ 0, 0 }));
    EXPECT_EQ(boxes.Shown.size(), 2u);
}

TEST(TMPrinter, TextDocumentFollowsTheTextSettings)
{
    TMPrinter p(nullptr);
    EXPECT_TRUE(p.TextDocNeedsRebuild()); // a new document has 50 lines, the printer 59
    p.AdjustTextDoc();
    EXPECT_FALSE(p.TextDocNeedsRebuild());
    EXPECT_EQ(p.TextDoc()->TextHeight(), 59);
    p.SetTextCondensedWidth(100);
    EXPECT_TRUE(p.TextDocNeedsRebuild());
    int built = 0;
    p.OnBuildDoc = [&](TMPrinter* sender, TMPrintDocument* doc) {
        EXPECT_EQ(sender, &p);
        EXPECT_EQ(doc, p.TextDoc());
        // RebuildTextDoc empties the document before it raises the event. A handler can therefore
        // just add its pages, and two rebuilds leave one page, not two.
        EXPECT_EQ(doc->GetPageCount(), 0);
        new TMPrintPage(doc, nullptr);
        ++built;
    };
    p.RebuildTextDoc();
    p.RebuildTextDoc();
    EXPECT_EQ(built, 2);
    EXPECT_EQ(p.TextDoc()->GetPageCount(), 1);
    EXPECT_EQ(p.TextDoc()->TextCondensedWidth(), 100);
    p.ClearTextDoc();
    EXPECT_EQ(p.TextDoc()->GetPageCount(), 0);
    EXPECT_EQ(built, 2);
}

TEST(TMPrinter, ConfigRoundTripSelectsThePrinterByTrimmedNameInAnyCase)
{
    TFakePrinterScope scope(TwoPrinters());
    TPrivateSettings settings;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // Matches the installed " Igłowa " only if both names are trimmed and the letter case is
        // folded beyond ASCII, as Ł has to equal ł.
        reg.WriteString("Driver", "  igŁOWA");
        reg.WriteInteger("DeadMarginLeft", 60);
        reg.WriteInteger("DeadMarginTop", 2);
        reg.WriteInteger("DeadMarginRight", 50); // applied after the left: clamps the left
        reg.WriteInteger("DeadMarginBottom", 3);
        reg.WriteInteger("ScrollDiv", 12);
    }
    TMPrinter p(nullptr);
    p.ReadConfig();
    EXPECT_EQ(scope.Fake->PrinterIndex(), 1);
    // 60 and 50 together exceed 99, and the right margin is applied later, so the left gives way
    // to 99 - 50 = 49.
    EXPECT_EQ(p.DeadMarginLeft(), 49);
    EXPECT_EQ(p.DeadMarginRight(), 50);
    EXPECT_EQ(p.DeadMarginTop(), 2);
    EXPECT_EQ(p.DeadMarginBottom(), 3);
    // Stored values meet the same limits as the setters: 12 becomes 10.
    EXPECT_EQ(p.ScrollDiv(), 10);

    p.SetDeadMarginLeft(7);
    p.SetScrollDiv(2);
    p.WriteConfig();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString("Driver"), " Igłowa ") << "the installed name, untrimmed";
    EXPECT_EQ(reg.ReadInteger("DeadMarginLeft"), 7);
    EXPECT_EQ(reg.ReadInteger("ScrollDiv"), 2);
}

TEST(TMPrinter, ConfigWithAMissingOrMistypedValueKeepsThoseSettings)
{
    TFakePrinterScope scope(TwoPrinters());
    TPrivateSettings settings;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Driver", "nobody");
        reg.WriteInteger("DeadMarginLeft", 20);
        reg.WriteInteger("DeadMarginTop", 20);
        // The margins are taken as a group: with one of them absent, the stored 20s are all passed
        // over and the left margin keeps its default of 1.
        reg.WriteInteger("DeadMarginRight", 20); // no bottom margin
        // A string is not converted to a number here, so ScrollDiv keeps its default of 4.
        reg.WriteString("ScrollDiv", "7");
    }
    TMPrinter p(nullptr);
    p.ReadConfig();
    EXPECT_EQ(scope.Fake->PrinterIndex(), 0);
    EXPECT_EQ(p.DeadMarginLeft(), 1);
    EXPECT_EQ(p.ScrollDiv(), 4);

    int read = 0;
    p.OnReadConfig = [&](TObject*) { ++read; };
    p.ReadConfig();
    EXPECT_EQ(read, 1);
}

TEST(TMPrinter, WriteConfigWithoutPrintersLeavesNoDriver)
{
    TFakePrinterScope scope({});
    TPrivateSettings settings;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Driver", "Laser");
    }
    TMPrinter p(nullptr);
    // With no printer to name, the old "Laser" entry has to be deleted, or it would outlive the
    // printer. The other settings are still written, as the bottom margin shows.
    p.WriteConfig();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(reg.ValueExists("Driver"));
    EXPECT_EQ(reg.ReadInteger("DeadMarginBottom"), 1);
}

TEST(TMPrinter, PageRangeIsClampedAndEmptyDocumentsGiveNoRange)
{
    TMPrinter p(nullptr);
    int from = -3, to = 7;
    EXPECT_FALSE(p.ValidatePageRange(from, to, true));
    for (int i = 0; i < 3; ++i)
        new TMPrintPage(p.TextDoc(), nullptr);
    EXPECT_TRUE(p.ValidatePageRange(from, to, true));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 2);
    // Both ends are inclusive and count from 0, so 2 to 1 is empty and is refused rather than
    // swapped.
    from = 2, to = 1;
    EXPECT_FALSE(p.ValidatePageRange(from, to, true));

    // Below MinPageCountToQuery nobody is asked; the handler may change range and copies.
    int asked = 0, copies = 1;
    p.OnPageRange = [&](TMPrinter*, bool& ok, int& f, int& t, int count, bool exp, int& c) {
        ++asked;
        EXPECT_EQ(count, 3);
        EXPECT_TRUE(exp);
        // The answer is checked after the handler returns: page 9 is cut to 2, the last of three
        // pages, while the 4 copies are passed on.
        f = 1, t = 9, c = 4;
        ok = true;
    };
    p.SetMinPageCountToQuery(4);
    EXPECT_TRUE(p.PageRangeQueryUser(from, to, true, true, copies));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(to, 2);
    // The limit is inclusive: three pages with a minimum of 3 do raise the question, while a
    // minimum of 4 did not.
    p.SetMinPageCountToQuery(3);
    EXPECT_TRUE(p.PageRangeQueryUser(from, to, true, true, copies));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 2);
    EXPECT_EQ(copies, 4);
    p.OnPageRange = [](TMPrinter*, bool& ok, int&, int&, int, bool, int&) { ok = false; };
    EXPECT_FALSE(p.PageRangeQueryUser(from, to, true, false, copies));
}

TEST(TMPrinter, SmartPrintChoosesTheTextDocumentForThePort)
{
    TFakePrinterScope scope(TwoPrinters());
    TMPrinter p(nullptr);
    p.PrintOutput = mpoPort;
    p.PortName = "dots";
    p.PrintOptions = mpoGraphic;
    // A port takes only text, so a printer limited to graphics fails with 971 before a document is
    // built.
    EXPECT_EQ(PrintErrorOf([&] { p.SmartPrint(nullptr); }), std::make_pair(971, AnsiString()));

    std::vector<bool> built;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        built.push_back(doc->TextMode());
        new TMPrintPage(doc, nullptr);
    };
    p.PrintOptions = mpoBoth; // DriverPrefersText false: the port still prints text
    p.OnPageRange = [](TMPrinter*, bool&, int&, int&, int, bool, int& c) { c = 2; };
    p.SmartPrint(nullptr);
    EXPECT_EQ(built, std::vector<bool>{ true });
    EXPECT_EQ(p.Copies(), 2) << "the answered copies stay";
    // Two copies make one raw job: the copies are repeated inside the stream, not sent as separate
    // jobs.
    ASSERT_EQ(scope.Fake->RawJobs["dots"].size(), 1u);

    // A document with pages is printed as it is laid out.
    p.SmartPrint(nullptr);
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(scope.Fake->RawJobs["dots"].size(), 2u);

    p.OnPageRange = [](TMPrinter*, bool& ok, int&, int&, int, bool, int&) { ok = false; };
    // A refused page range ends the print with EAbort, and nothing reaches the queue.
    EXPECT_THROW(p.SmartPrint(nullptr), EAbort);
    EXPECT_EQ(scope.Fake->RawJobs["dots"].size(), 2u);
}

TEST(TMPrinter, ModalConfigAndPreviewDispatchToTheirEvents)
{
    TMPrinter p(nullptr);
    int dialogs = 0;
    SetModalFormHook([&](TCustomForm& f) { // the built-in settings dialog, cancelled
        ++dialogs;
        f.SetModalResult(mrCancel);
    });
    EXPECT_FALSE(p.ModalConfig());
    // The hook refers to a local counter, so it has to go before the test ends.
    SetModalFormHook(nullptr);
    EXPECT_EQ(dialogs, 1);
    // The flag arrives as true, so a handler that leaves it alone reports a change; it must clear
    // the flag to report none.
    p.OnConfig = [](TMPrinter*, bool& changed) { EXPECT_TRUE(changed); };
    EXPECT_TRUE(p.ModalConfig());
    p.OnConfig = [](TMPrinter*, bool& changed) { changed = false; };
    EXPECT_FALSE(p.ModalConfig());
    int previews = 0;
    p.OnPreview = [&](TObject* s) { EXPECT_EQ(s, &p); ++previews; };
    p.ModalPreview();
    EXPECT_EQ(previews, 1);
}
