// The translation look-up through a host function.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/data/MLgExt.h"

namespace {

/// The host behind the test callback: the answer it gives, how much of it it writes, and what it
/// was asked.
struct Host {
    AnsiString text;
    int32_t answer = 0; // returned length; -1 none
    int32_t secondAnswer = 0; // returned by a second call for the same string (when set)
    bool useSecondAnswer = false;
    int32_t written = -1; // bytes actually written; -1: min(text, size)
    bool raise = false;
    std::vector<int32_t> sizes;
    AnsiString module, id;
};
Host host;

int32_t Callback(char* buffer, int32_t size, const char* module, const char* id)
{
    host.sizes.push_back(size);
    host.module = module;
    host.id = id;
    if (host.raise)
        throw std::runtime_error("host failed");
    int32_t n = host.written >= 0 ? host.written : int32_t(host.text.size());
    n = std::min(n, size);
    std::memcpy(buffer, host.text.data(), size_t(std::min<int32_t>(n, int32_t(host.text.size()))));
    if (host.useSecondAnswer && host.sizes.size() == 2)
        return host.secondAnswer;
    return host.answer;
}

class TMLgExtToolsTest : public testing::Test {
protected:
    void SetUp() override { host = Host(); }
    /// The host answers `text` with its full length.
    static void Answer(const AnsiString& text)
    {
        host.text = text;
        host.answer = int32_t(text.size());
    }
    TMLgExtTools tools { nullptr, Callback };
};

TEST_F(TMLgExtToolsTest, NoLookUpObjectGivesTheDefaultUnchanged)
{
    const AnsiString def = "Nieprawidłowy format pliku eksportowego \\IF(A)\\ARG\\Q\x01\xFF";
    EXPECT_EQ(TMLgExtTools::GetString(nullptr, "kstools_KSExpBuf", "KSKontrRBoolExceptio", 0, def), def);
    EXPECT_EQ(TMLgExtTools::GetString(nullptr, "", "", -7, AnsiString()), "");
    const WideString wide = u"Zły \\ARG \xD800 format";
    EXPECT_EQ(TMLgExtTools::GetString(nullptr, "m", "i", 3, wide), wide);
    EXPECT_TRUE(host.sizes.empty());

    TMLgExtTools noHost(nullptr, nullptr);
    EXPECT_EQ(TMLgExtTools::GetString(&noHost, "m", "i", 0, def), def);
    AnsiString text = "stale";
    EXPECT_FALSE(noHost.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, "");
}

TEST_F(TMLgExtToolsTest, HostTextIsDecoded)
{
    Answer("Masz \\ARG \\IF(A=1)plik\\ELSE:pliki\\ENDIF \\HEX0142");
    EXPECT_EQ(TMLgExtTools::GetString(&tools, "m", "i", 1, WideString(u"x")), u"Masz 1 plik ł");
    EXPECT_EQ(TMLgExtTools::GetString(&tools, "m", "i", 4, AnsiString("x")), "Masz 4 pliki ł");
    Answer("abc\\Qdef");
    EXPECT_EQ(TMLgExtTools::GetString(&tools, "m", "i", 0, AnsiString("x")), "abc");
    // An empty text is a text: the default is not used.
    Answer("");
    EXPECT_EQ(TMLgExtTools::GetString(&tools, "m", "i", 0, AnsiString("default")), "");
    host.answer = -1;
    EXPECT_EQ(TMLgExtTools::GetString(&tools, "m", "i", 0, AnsiString("default \\ARG")), "default \\ARG");
}

TEST_F(TMLgExtToolsTest, NamesReachTheHostNormalised)
{
    const struct {
        const char *module, *id, *hostModule, *hostId;
    } cases[] = {
        { "kstools KSExpBuf", "Id", "kstoolsKSExpBuf", "Id" },
        { "m", "1st", "m", "_1st" },
        { "Łódź", "-", "Lodz", "" },
        { " ", "ok", "", "ok" },
    };
    Answer("t");
    for (const auto& c : cases) {
        AnsiString text;
        EXPECT_TRUE(tools.FindEncodedString(text, c.module, c.id));
        EXPECT_EQ(host.module, c.hostModule);
        EXPECT_EQ(host.id, c.hostId);
    }
}

TEST_F(TMLgExtToolsTest, BufferGrowsForLongAnswers)
{
    AnsiString text;
    Answer(AnsiString(1024, 'a'));
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, host.text);
    EXPECT_EQ(host.sizes, (std::vector<int32_t> { 1024 }));

    host.sizes.clear();
    Answer(AnsiString(1025, 'b'));
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, host.text);
    EXPECT_EQ(host.sizes, (std::vector<int32_t> { 1024, 1025 }));

    // The buffer only grows; a short answer after a long one reads no leftovers.
    host.sizes.clear();
    Answer("short");
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, "short");
    EXPECT_EQ(host.sizes, (std::vector<int32_t> { 1025 }));
}

TEST_F(TMLgExtToolsTest, AnswersNeverShowGarbage)
{
    AnsiString text;
    // A zero byte inside the answer ends the text.
    Answer(AnsiString("ab\0cd", 5));
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, "ab");

    // The host claims more than it writes: the unwritten bytes are not taken from an earlier
    // answer.
    Answer("Hello world");
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    host.text = "Hi";
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, "Hi");

    // The same when the buffer had to grow.
    host.sizes.clear();
    host.text = AnsiString(3000, 'x');
    host.answer = 5000;
    ASSERT_TRUE(tools.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, host.text);
    EXPECT_EQ(host.sizes, (std::vector<int32_t> { 1024, 5000 }));

    // A longer second answer: only the first answer's length is read.
    TMLgExtTools fresh(nullptr, Callback);
    host.sizes.clear();
    host.text = AnsiString(2000, 'y') + "zzz";
    host.answer = 2000;
    host.useSecondAnswer = true;
    host.secondAnswer = 2003;
    ASSERT_TRUE(fresh.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, AnsiString(2000, 'y'));

    // A host that no longer has the text on the second call has none.
    TMLgExtTools again(nullptr, Callback);
    host.sizes.clear();
    host.secondAnswer = -1;
    EXPECT_FALSE(again.GetExternalEncodedString("m", "i", text));
    EXPECT_EQ(text, "");
}

TEST_F(TMLgExtToolsTest, HostExceptionPassesAndReleasesTheLock)
{
    host.raise = true;
    EXPECT_THROW(TMLgExtTools::GetString(&tools, "m", "i", 0, AnsiString("d")), std::runtime_error);
    host.raise = false;
    Answer("ok");
    AnsiString fromOtherThread;
    std::thread([&] {
        fromOtherThread = TMLgExtTools::GetString(&tools, "m", "i", 0, AnsiString("d"));
    }).join();
    EXPECT_EQ(fromOtherThread, "ok");
}

} // namespace
