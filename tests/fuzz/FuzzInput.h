#pragma once
// What every fuzz target shares. The library's own exceptions are a parser's answer to bad input
// and so no finding; anything else that leaves a parser (a standard-library exception, a crash, a
// sanitizer report, a hang) is one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/rtl/RtlExceptions.h"

/// The input, read from the front: a byte now and then to choose a parser's mode, then text.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : FRest(reinterpret_cast<const char*>(data), size) {}

    /// The next byte (0 when none is left).
    uint8_t Byte()
    {
        if (FRest.empty())
            return 0;
        const auto b = static_cast<uint8_t>(FRest.front());
        FRest.remove_prefix(1);
        return b;
    }
    /// Text up to the next NUL byte (or the end); the NUL is dropped.
    std::string_view Part()
    {
        const size_t n = FRest.find('\0');
        const std::string_view part = FRest.substr(0, n);
        FRest.remove_prefix(n == std::string_view::npos ? FRest.size() : n + 1);
        return part;
    }
    std::string_view Rest() const { return FRest; }

private:
    std::string_view FRest;
};

/// Runs `step`; the library's exceptions are swallowed.
template <class Step> void Refusable(Step step)
{
    try {
        step();
    } catch (const Exception&) {
    }
}

/// A folder of this process in the temporary folder for the parsers that read files (removed
/// when the process ends), and a file in it that each call rewrites with the given bytes.
inline const std::filesystem::path& FuzzDir()
{
    struct TempDir {
        std::filesystem::path path;
        ~TempDir()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const TempDir dir{[] {
        const char* tmp = std::getenv("TMPDIR");
        std::filesystem::path p = std::filesystem::path(tmp && *tmp ? tmp : "/tmp")
                                  / ("tavrel_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }()};
    return dir.path;
}

inline std::string FuzzFile(std::string_view bytes, const char* name = "input")
{
    const std::string path = FuzzDir() / name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
