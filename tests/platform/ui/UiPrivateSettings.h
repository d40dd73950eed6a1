#pragma once
// A settings store of the test's own while it lives, so that test programs running side by side
// never see each other's printer and port settings.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class TPrivateSettings {
public:
    TPrivateSettings()
    {
        if (const char* old = getenv("TAVREL_CONFIG_DIR"))
            FPrevious = old;
        char dir[] = "/tmp/tavrel-settings-XXXXXX";
        FDir = mkdtemp(dir);
        setenv("TAVREL_CONFIG_DIR", FDir.c_str(), 1);
    }
    ~TPrivateSettings()
    {
        if (FPrevious)
            setenv("TAVREL_CONFIG_DIR", FPrevious->c_str(), 1);
        else
            unsetenv("TAVREL_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TPrivateSettings(const TPrivateSettings&) = delete;
    TPrivateSettings& operator=(const TPrivateSettings&) = delete;

private:
    std::string FDir;
    std::optional<std::string> FPrevious;
};
