// A fold and a commit of two processes meeting on one simulated scale: the commit made while
// another link folds the scale is kept. The devices run in processes of their own
// (tests/hooks/ScalePeer.cpp), whose fold stops between putting the new scale file in place and
// removing the record it took in, for as long as the test wants.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>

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

// The scale the peer of `kind` stores in.
void MakeScale(const std::string& kind)
{
    if (kind == "elzab") {
        SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=100\ndesc-capacity=50\n"));
        return;
    }
    RegisterEpelsaKind();
    std::string out;
    ASSERT_EQ(FindKind("epelsa")->add("10.0.0.5:3001", {"--sections", "1", "--plu-capacity", "10"}, out), 0) << out;
}

class ScaleLinkFold : public TScalesFolderTest, public ::testing::WithParamInterface<TFoldCase> {
protected:
    void MakeScale() { ::MakeScale(GetParam().kind); }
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


struct TSwapCase {
    const char* name;
    const char* what;   // what another program puts at the scale's name (tavrel-scale-peer swap)
    const char* cause;  // how the refused fold names it; "" when the fold goes through
};

void PrintTo(const TSwapCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const kReplaced = "It was replaced by another file while the scale was written.";

const TSwapCase kSwapCases[] = {
    {"OtherKind", "other-kind", kReplaced},
    {"OtherOwner", "other-owner", kReplaced},
    {"Copy", "copy", kReplaced},
    {"Fifo", "fifo", "It is a FIFO, not a regular file."},
    {"Link", "link", "It is a symbolic link, not a regular file."},
    {"Folder", "folder", "It is a folder, not a file."},
    // A file system that cannot exchange: the scale's name is looked at just before the rename,
    // and what the rename meets there is named as the exchange names it.
    {"FifoWithoutExchange", "noexchange-fifo", "It is a FIFO, not a regular file."},
    {"FolderWithoutExchange", "noexchange-folder", "It is a folder, not a file."},
    // A folder put there after that look: the plain rename cannot replace it, and the fold fails.
    {"FolderAfterTheLookWithoutExchange", "noexchange-late-folder", "It is a folder, not a file."},
    {"NothingWithoutExchange", "noexchange-none", ""},
};

class ScaleFoldSwap : public TScalesFolderTest,
                      public ::testing::WithParamInterface<std::tuple<TFoldCase, TSwapCase>> {};

// Another program moves the scale file aside and puts something else at its name the moment
// before the fold renames its new file there. The fold takes the name by exchange, finds that
// what it took out is not the scale it read, and puts it back: the file there stays as it was,
// the record of changes stays beside it, and the device's closing call fails naming the file.
TEST_P(ScaleFoldSwap, WhatIsNotTheScaleReadIsPutBack)
{
    const auto& [kind, swap] = GetParam();
    if (std::string(swap.what) == "other-owner" && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's file";
    MakeScale(kind.kind);
    const std::string path = ScaleFilePath(kind.address), aside = path + ".read";
    TPeer peer({"swap", kind.kind, "1", swap.what});
    const std::string told = peer.Rest();
    const int exit = peer.Wait();
    namespace fs = std::filesystem;
    if (!*swap.cause) {
        EXPECT_EQ(exit, 0) << told;
        TScaleFile file;
        ASSERT_TRUE(LoadScale(kind.address, file));
        EXPECT_NE(file.Find("plu 1"), nullptr) << file.Format();
        EXPECT_FALSE(fs::exists(ChangesFilePath(kind.address)));
        return;
    }
    const std::string said = std::string(kind.kind) == "elzab" ? "Błąd wywołania kontrolki DrvLP (Disconnect): waga COM1: "
                                                                : "Błąd wywołania serwera automatyzacji: waga 10.0.0.5:3001: ";
    EXPECT_EQ(exit, 3);
    EXPECT_EQ(told, said + "cannot write scale " + kind.address + ": " + path + ": " + swap.cause);
    // What was put there is still there, as it was made.
    const fs::file_status now = fs::symlink_status(path);
    const std::string what = swap.what;
    if (what.ends_with("fifo")) {
        EXPECT_TRUE(fs::is_fifo(now));
    } else if (what.ends_with("folder")) {
        EXPECT_TRUE(fs::is_directory(now));
        EXPECT_TRUE(fs::exists(path + "/inside"));
    } else if (what == "link") {
        EXPECT_TRUE(fs::is_symlink(now));
        EXPECT_EQ(fs::read_symlink(path), aside);
    } else {
        ASSERT_TRUE(fs::is_regular_file(now));
        const std::string text = Read(kind.address);
        EXPECT_EQ(text.find("plu 1"), std::string::npos) << text;
        if (what == "other-owner") {
            struct stat st {};
            EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && st.st_uid == 65534);
        }
        if (what != "other-kind") {
            EXPECT_EQ(text, Read(kind.address + std::string(".read")));
        } else {
            // A reader (the tool's show) does not take the other kind's file for the scale whose
            // changes are kept beside it.
            TScaleFile file;
            std::string why;
            EXPECT_FALSE(LoadScale(kind.address, file, &why)) << file.Format();
            const std::string other = std::string(kind.kind) == "elzab" ? "epelsa" : "elzab";
            EXPECT_EQ(why, path + ": It holds a scale of kind " + other + ", not the scale of kind " + kind.kind
                               + " whose changes are kept beside it in " + ChangesFilePath(kind.address) + ".");
        }
    }
    // The scale moved aside holds what it held; what the device stored is in the record.
    EXPECT_EQ(Read(kind.address + std::string(".read")).find("plu 1"), std::string::npos);
    EXPECT_NE(Read(ChangesFilePath(kind.address).substr(Folder.size() + 1)).find("[plu 1]"), std::string::npos);
    for (const auto& e : fs::directory_iterator(Folder))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(KindsAndSwaps, ScaleFoldSwap,
                         ::testing::Combine(::testing::Values(TFoldCase{"Elzab", "elzab", "COM1"},
                                                              TFoldCase{"Epelsa", "epelsa", "10.0.0.5_3001"}),
                                            ::testing::ValuesIn(kSwapCases)),
                         [](const ::testing::TestParamInfo<std::tuple<TFoldCase, TSwapCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
