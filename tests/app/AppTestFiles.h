#pragma once
// Helpers of the adapter's tests: a scratch folder, whole-file bytes, and a main window stand-in
// that records the progress protocol.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/TDriver.h"

/// A fresh folder under the temporary folder, removed with its contents at the end of the test.
/// Path() ends with "/".
class TScratchDir {
public:
    TScratchDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "tavrel-app-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            ADD_FAILURE() << "mkdtemp failed";
        FPath = templ + "/";
    }
    ~TScratchDir()
    {
        std::error_code ec;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + name; }

private:
    std::string FPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

/// One posted progress record.
struct TPosted {
    bool Update; ///< PostUpdateLine (else PostAddLine)
    int Image;
    std::string Text;
    std::string Status;
    bool operator==(const TPosted&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TPosted& p)
{
    return os << (p.Update ? "update(" : "add(") << p.Image << ", \"" << p.Text << "\", \"" << p.Status << "\")";
}

/// The main window as the driver framework sees it; it records what it is posted.
class TRecordingHost : public TDriverHost {
public:
    void PostAddLine(int image, const AnsiString& text, const AnsiString& status) override
    {
        Posted.push_back({false, image, text, status});
    }
    void PostUpdateLine(int image, const AnsiString& text, const AnsiString& status) override
    {
        Posted.push_back({true, image, text, status});
    }
    bool IsAbortRequested() override { return Abort; }
    void PostDone(int, const AnsiString&) override { }

    std::vector<TPosted> Posted;
    bool Abort = false;
};

/// A driver with no operations of its own, for the framework and the export buffer.
class TTestDriver : public TDriver {
public:
    using TDriver::TDriver;
    void RunMode(int, int) override { }
    void ExportGoods() override { }
    void TestConnection() override { }
};
