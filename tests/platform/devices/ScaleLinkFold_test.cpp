// A fold and a commit of two processes meeting on one simulated scale: the commit made while
// another link folds the scale is kept. The devices run in processes of their own
// (tests/hooks/ScalePeer.cpp), whose fold stops between putting the new scale file in place and
// removing the record it took in, for as long as the test wants.

#include <filesystem>
#include <string>

#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "tests/ParamName.h"
#include "tests/platform/devices/ScalePeer.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

using namespace ScaleSim;

struct TFoldCase {
    const char* name;
    const char* kind;     // the peer's device
    const char* address;  // the scale file
};

void PrintTo(const TFoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScaleLinkFold : public TScalesFolderTest, public ::testing::WithParamInterface<TFoldCase> {
protected:
    void MakeScale()
    {
        if (std::string(GetParam().kind) == "elzab") {
            SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=100\ndesc-capacity=50\n"));
            return;
        }
        RegisterEpelsaKind();
        std::string out;
        ASSERT_EQ(FindKind("epelsa")->add("10.0.0.5:3001", {"--sections", "1", "--plu-capacity", "10"}, out), 0)
            << out;
    }
};

// The second device links while the first one's fold has put the new scale file in place and
// not yet removed the record: its PLU must reach the scale, not the record the fold removes.
TEST_P(ScaleLinkFold, CommitDuringAFoldIsKept)
{
    MakeScale();
    TPeer fold({"fold", GetParam().kind, "1"});
    ASSERT_EQ(fold.Next(), 'P') << "the fold did not reach the removal of its record";
    TPeer commit({"commit", GetParam().kind, "2"});
    // Either it waits for the scale's lock ('W') or it commits at once ('C') while the fold
    // still has to remove the record.
    const char first = commit.Next();
    ASSERT_TRUE(first == 'W' || first == 'C') << int(first);
    fold.Go();
    EXPECT_EQ(fold.Wait(), 0);
    EXPECT_EQ(first == 'C' ? 'C' : commit.NextBut('W'), 'C');
    commit.Go();
    EXPECT_EQ(commit.Wait(), 0);

    TScaleFile file;
    ASSERT_TRUE(LoadScale(GetParam().address, file));
    EXPECT_NE(file.Find("plu 1"), nullptr) << file.Format();
    EXPECT_NE(file.Find("plu 2"), nullptr) << file.Format();
    EXPECT_FALSE(std::filesystem::exists(ChangesFilePath(GetParam().address)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScaleLinkFold,
                         ::testing::Values(TFoldCase{"Elzab", "elzab", "COM1"},
                                           TFoldCase{"Epelsa", "epelsa", "10.0.0.5_3001"}),
                         ParamNames([](const TFoldCase& c) { return c.name; }));

}  // namespace
