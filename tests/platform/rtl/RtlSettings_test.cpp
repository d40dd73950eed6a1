/*
 * Checks a registry-like store of keys and typed values that is kept in one ini file per root, and
 * the locale settings that read overrides from it. The fixture points TAVREL_CONFIG_DIR at a new
 * temporary folder before a test body runs, so a TRegistry made there starts from an empty store.
 * Tests then write through one object and read back through the same one, a second one or the raw
 * file. Several objects can be alive at once and see each other's changes. The environment
 * variables are process-wide, so these tests cannot run in parallel threads.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlSettings.h"

namespace {

namespace fs = std::filesystem;

/// Each test gets its own empty settings folder.
class TRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string that lives
        // until the name is copied.
        std::string pattern = testing::TempDir() + "tavrel-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        setenv("TAVREL_CONFIG_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        // Unset so that later code in this process does not look for its settings in the deleted
        // folder.
        unsetenv("TAVREL_CONFIG_DIR");
        // With an error code, remove_all reports failure without throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string File(const char* name = "registry-hkcu.ini") const { return m_dir + "/" + name; }
    std::string ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void WriteFile(const std::string& path, const std::string& text) const
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string m_dir;
};

// Runs f and returns the message of its ERegistryException, or a fixed text if nothing was thrown.
// Other exception types pass through and fail the test.
template <typename F> std::string RegistryError(F f)
{
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.Message;
    }
    return "(no exception)";
}

TEST_F(TRegistryTest, TypedValuesSurviveANewInstance)
{
    // Holds characters that also have a meaning in the ini file (backslash, line break, equals
    // sign, bracket, semicolon), plus a control byte and two bytes above 0x7F, so it survives only
    // if saving and loading escape alike.
    const std::string awkward = "a\\b\r\nc=d\x01[;\xB9\xEA";
    {
        // This object is destroyed before the next one reads, so the values cannot come from its
        // own state.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Tavrel\\Test", true));
        reg.WriteString("Text", awkward);
        reg.WriteString("Empty", "");
        reg.WriteInteger("Min", INT32_MIN);
        reg.WriteInteger("Max", INT32_MAX);
        reg.WriteBool("Flag", true);
        reg.WriteString("[odd=name\n", "x");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tavrel\\Test", false));
    EXPECT_EQ(reg.ReadString("Text"), awkward);
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_TRUE(reg.ValueExists("Empty"));
    EXPECT_EQ(reg.ReadInteger("Min"), INT32_MIN);
    EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    // A bool is stored as an integer, so true reads back as 1.
    EXPECT_EQ(reg.ReadInteger("Flag"), 1);
    EXPECT_EQ(reg.ReadString("[odd=name\n"), "x");
    // Value names come back in the order they were first written, unlike key names, which are
    // sorted.
    EXPECT_EQ(reg.GetValueNames(),
        (std::vector<AnsiString> { "Text", "Empty", "Min", "Max", "Flag", "[odd=name\n" }));
    // A rewrite with the other type replaces the value.
    reg.WriteInteger("Text", 5);
    EXPECT_EQ(reg.ReadInteger("Text"), 5);
}

TEST_F(TRegistryTest, WrongTypeAndMissingValuesRaise)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Tavrel", true));
    reg.WriteString("Name", "abc");
    reg.WriteInteger("Count", 3);
    EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Name"); }), "Invalid data type for 'Name'");
    EXPECT_EQ(RegistryError([&] { reg.ReadBool("Name"); }), "Invalid data type for 'Name'");
    EXPECT_EQ(RegistryError([&] { reg.ReadString("Count"); }), "Invalid data type for 'Count'");
    EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Nothing"); }), "Failed to get data for 'Nothing'");
    EXPECT_EQ(reg.ReadString("Nothing"), "") << "a missing text reads as empty";
}

TEST_F(TRegistryTest, KeysAndValueNamesIgnoreCase)
{
    TRegistry reg;
    // The two spellings differ in bytes above 0x7F, such as BF against AF, so folding only ASCII
    // letters would not find the key again.
    ASSERT_TRUE(reg.OpenKey("Software\\Za\xBF\xF3\xB3\xE6", true)); // Zażółć
    reg.WriteString("Name", "first");
    reg.WriteString("NAME", "second");
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\ZA\xAF\xD3\xA3\xC6", false)); // ZAŻÓŁĆ
    EXPECT_EQ(reg.ReadString("name"), "second");
    EXPECT_EQ(reg.GetValueNames(), std::vector<AnsiString> { "Name" }) << "first spelling stays";
    EXPECT_TRUE(reg.DeleteValue("nAmE"));
    EXPECT_FALSE(reg.ValueExists("Name"));
    EXPECT_FALSE(reg.DeleteValue("Name"));
}

TEST_F(TRegistryTest, KeyTreeOperations)
{
    TRegistry reg;
    // Without the create flag a failed open leaves nothing behind, not even the parent.
    EXPECT_FALSE(reg.OpenKey("Software\\Firm", false));
    EXPECT_FALSE(reg.KeyExists("Software"));
    ASSERT_TRUE(reg.OpenKey("Software\\Firm\\B", true));
    EXPECT_TRUE(reg.KeyExists("\\Software")) << "parents are created with the key";
    // The leading backslash starts from the root; without it the path would be looked up below the
    // open key, Software\Firm\B.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Firm", false));
    // CreateKey does not move the open key, so C below lands next to a and not inside it.
    EXPECT_TRUE(reg.CreateKey("a\\Deep"));
    EXPECT_TRUE(reg.CreateKey("C"));
    // Relative paths start at the open key.
    EXPECT_TRUE(reg.KeyExists("A\\deep"));
    // Sorted without regard to case: the keys were created as B, a, C, and plain byte order would
    // put a last.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<AnsiString> { "a", "B", "C" }));
    ASSERT_TRUE(reg.OpenKey("A", false));
    // The path keeps the spelling passed to OpenKey, although the key was created as a.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Firm\\A");
    reg.WriteInteger("X", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Firm", false));
    EXPECT_TRUE(reg.DeleteKey("A"));
    EXPECT_FALSE(reg.KeyExists("a\\Deep")) << "sub-keys go with the key";
    EXPECT_FALSE(reg.DeleteKey("A"));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<AnsiString> { "B", "C" }));
    // A control byte in a key name is refused even with the create flag, whereas value names may
    // contain a line break.
    EXPECT_FALSE(reg.OpenKey("bad\x01name", true));
}

TEST_F(TRegistryTest, WritesNeedAWritableOpenKey)
{
    TRegistry reg;
    // No key has been opened yet, so there is nowhere to write.
    EXPECT_EQ(RegistryError([&] { reg.WriteString("V", "x"); }), "Failed to set data for 'V'");
    ASSERT_TRUE(reg.OpenKey("Software", true));
    reg.WriteString("V", "x");
    TRegistry reader;
    EXPECT_FALSE(reader.OpenKeyReadOnly("Nothing"));
    ASSERT_TRUE(reader.OpenKeyReadOnly("software"));
    EXPECT_EQ(reader.ReadString("v"), "x");
    EXPECT_EQ(RegistryError([&] { reader.WriteInteger("V", 1); }), "Failed to set data for 'V'");
    // A key deleted behind an open registry refuses writes instead of coming back.
    TRegistry other;
    // This object has no open key, so the path is taken from the root.
    EXPECT_TRUE(other.DeleteKey("Software"));
    EXPECT_EQ(RegistryError([&] { reg.WriteString("V", "y"); }), "Failed to set data for 'V'");
    EXPECT_FALSE(reg.KeyExists("\\Software"));
}

TEST_F(TRegistryTest, RootsAreSeparateFiles)
{
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("Software", true));
    user.WriteInteger("Who", 1);
    TRegistry machine(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists("Software"));
    ASSERT_TRUE(machine.OpenKey("Software", true));
    machine.WriteInteger("Who", 2);
    // Changing RootKey does not move the key already open.
    user.RootKey = HKEY_LOCAL_MACHINE;
    // The value would be 2 if the open key had followed RootKey to the machine store.
    EXPECT_EQ(user.ReadInteger("Who"), 1);
    EXPECT_TRUE(fs::exists(File("registry-hkcu.ini")));
    EXPECT_TRUE(fs::exists(File("registry-hklm.ini")));
}

TEST_F(TRegistryTest, FailedSaveKeepsTheOldFile)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    reg.WriteString("Kept", "old");
    const std::string before = ReadFile(File());
    // A file-size limit below the store's size fails every write of the new file.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    limited.rlim_cur = 16;
    // By default SIGXFSZ would end the process; when it is ignored, the oversized write returns an
    // error that the store can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The messages are only collected here and are checked once the limit and the handler are
    // restored, so that test output is not hit by the limit.
    const std::string setError = RegistryError([&] { reg.WriteString("Kept", "new"); });
    const std::string createError = RegistryError([&] { reg.CreateKey("Other"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(setError, "Failed to set data for 'Kept'");
    EXPECT_EQ(createError, "Failed to create key Software\\Other");
    EXPECT_EQ(ReadFile(File()), before);
    // The value in memory must also stay old, or it would disagree with the file.
    EXPECT_EQ(reg.ReadString("Kept"), "old");
    for (const auto& e : fs::directory_iterator(fs::path(File()).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // A failed save must not block later ones: the same write succeeds once the limit is gone.
    reg.WriteString("Kept", "new");
    EXPECT_EQ(TRegistry().OpenKey("Software", false), true);
    EXPECT_EQ(reg.ReadString("Kept"), "new");
}

TEST_F(TRegistryTest, ReadsAHandWrittenFile)
{
    // The doubled backslashes are C++ escapes, so the file holds \\, \r, \n and \x41, which load
    // as a backslash, a carriage return, a line feed and the letter A. The malformed number, the
    // unknown type and the line without an equals sign are skipped, and the key after them still
    // loads.
    WriteFile(File(),
        "; comment\r\n"
        "[Software\\Firm]\r\n"
        "Path=str:C:\\\\dir\\r\\nnext\\x41\r\n"
        "Count=int:-7\r\n"
        "Broken=int:12x\r\n"
        "Unknown=float:1.5\r\n"
        "no equals sign\r\n"
        "[Software\\Firm\\Sub]\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Firm", false));
    EXPECT_EQ(reg.ReadString("Path"), "C:\\dir\r\nnextA");
    EXPECT_EQ(reg.ReadInteger("Count"), -7);
    EXPECT_FALSE(reg.ValueExists("Broken"));
    EXPECT_FALSE(reg.ValueExists("Unknown"));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<AnsiString> { "Sub" });
}

TEST_F(TRegistryTest, FolderComesFromTheEnvironment)
{
    const std::string nested = m_dir + "/a/b";
    setenv("TAVREL_CONFIG_DIR", nested.c_str(), 1);
    // A new object picks up the changed folder, so the location is not fixed at first use in the
    // process.
    ASSERT_TRUE(TRegistry().CreateKey("K"));
    EXPECT_TRUE(fs::exists(nested + "/registry-hkcu.ini")) << "missing folders are created";
    unsetenv("TAVREL_CONFIG_DIR");
    const std::string xdg = m_dir + "/xdg";
    const char* oldXdg = getenv("XDG_CONFIG_HOME");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    // With the first variable unset, the store falls back to a tavrel folder under
    // XDG_CONFIG_HOME.
    ASSERT_TRUE(TRegistry().CreateKey("K"));
    EXPECT_TRUE(fs::exists(xdg + "/tavrel/registry-hkcu.ini"));
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(TRegistryTest, LocaleSettingsTakeOverridesFromTheStore)
{
    // Runs before anything else in this program reads the locale settings.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Control Panel\\International", true));
    reg.WriteString("sShortDate", "dd.MM.yyyy");
    reg.WriteString("sDate", ".");
    reg.WriteString("sDecimal", ".");
    reg.WriteInteger("sTime", 5); // wrong type: ignored
    reg.WriteString("sLongTime", "");
    // The overrides must be in the store before this call.
    const TFormatSettings& fs = FormatSettings();
    EXPECT_EQ(fs.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(fs.DateSeparator, '.');
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.TimeSeparator, ':');
    EXPECT_EQ(fs.LongTimeFormat, "HH:mm:ss") << "an empty text keeps the default";
    // Day comes first under the new format, so 04.07 is the fourth of July and not the seventh of
    // April.
    EXPECT_EQ(StrToDate("04.07.2026"), EncodeDate(2026, 7, 4));
}

} // namespace
