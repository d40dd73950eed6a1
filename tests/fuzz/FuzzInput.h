#pragma once
// What every fuzz target shares. The library's own exceptions are a parser's answer to bad input
// and so no finding; anything else that leaves a parser (a standard-library exception, a crash, a
// sanitizer report, a hang) is one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

/// A file of this process in the temporary folder for the parsers that read files; each call
/// rewrites it with the given bytes and answers its path. Removed when the process ends.
inline const std::string& FuzzFile(std::string_view bytes)
{
    struct TempFile {
        std::string path;
        ~TempFile() { std::remove(path.c_str()); }
    };
    static const TempFile file{[] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/tavrel_fuzz_" + std::to_string(getpid());
    }()};
    if (FILE* f = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return file.path;
}
