/*
 * SetUp makes a uniquely named folder and remembers the variable's earlier value; TearDown puts
 * that value back, then deletes the folder.
 */
#pragma once
// A scratch scales folder for the tests of the simulated scales: TAVREL_SCALES points at it for
// the test's duration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TScalesFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so Folder may be copied only after the call.
        std::string templ = (std::filesystem::temp_directory_path() / "tavrel-scales-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        Folder = templ;
        if (const char* old = std::getenv("TAVREL_SCALES"))
            OldFolder = old, HadOld = true;
        setenv("TAVREL_SCALES", Folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (HadOld)
            setenv("TAVREL_SCALES", OldFolder.c_str(), 1);
        else
            unsetenv("TAVREL_SCALES");
        std::error_code ec;
        // The error_code overload reports a failed cleanup without throwing out of TearDown.
        std::filesystem::remove_all(Folder, ec);
    }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Folder + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string Folder;
    std::string OldFolder;
    bool HadOld = false;
};
