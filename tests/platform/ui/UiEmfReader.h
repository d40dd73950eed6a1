#pragma once
// An enhanced metafile read back: its header and records from the bytes, and the picture as
// libemf2svg, an independent reader, converts it to SVG.

#include <emf2svg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/RtlCLocale.h"
#include "platform/ui/UiTypes.h"

namespace emf_test {

inline uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline int32_t I32(const std::string& b, size_t at) { return int32_t(U32(b, at)); }

/// What a metafile holds, read from its bytes and converted by libemf2svg.
struct TEmfRead {
    explicit TEmfRead(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (Bytes.size() < 88 || U32(Bytes, 0) != 1 || U32(Bytes, 40) != 0x464D4520) // " EMF"
            return;
        Frame = TRect(I32(Bytes, 24), I32(Bytes, 28), I32(Bytes, 32), I32(Bytes, 36));
        HeaderBytes = U32(Bytes, 48);
        HeaderRecords = U32(Bytes, 52);
        const uint32_t chars = U32(Bytes, 60), off = U32(Bytes, 64);
        for (uint32_t i = 0; i < chars && off + 2 * i + 1 < Bytes.size(); ++i)
            Description.push_back(char16_t(uint8_t(Bytes[off + 2 * i]) | uint8_t(Bytes[off + 2 * i + 1]) << 8));
        // The records one after the other, each with its type and size.
        for (size_t at = 0; at + 8 <= Bytes.size();) {
            const uint32_t type = U32(Bytes, at), size = U32(Bytes, at + 4);
            if (size < 8 || size % 4 != 0)
                break;
            Types.push_back(type);
            at += size;
        }
        generatorOptions options {};
        // No namespace prefix: libemf2svg would allocate one and never free it.
        options.nameSpace = nullptr;
        options.svgDelimiter = true;
        char* out = nullptr;
        size_t length = 0;
        int converted = 0;
        {
            // libemf2svg prints its numbers with the C library: in the "C" locale, as the program
            // calls it.
            const rtl::TCLocaleScope c;
            converted = emf2svg(Bytes.data(), Bytes.size(), &out, &length, &options);
        }
        if (converted && out)
            Svg.assign(out, length);
        free(out);
    }
    /// The texts of the converted picture, one after the other.
    std::string SvgText() const
    {
        std::string all;
        static const std::regex cdata("<!\\[CDATA\\[(.*?)\\]\\]>");
        for (std::sregex_iterator it(Svg.begin(), Svg.end(), cdata), end; it != end; ++it)
            all += (*it)[1].str() + "|";
        return all;
    }
    /// The picture's size in pixels as the converter gives it.
    std::pair<int, int> SvgSize() const
    {
        std::smatch m;
        static const std::regex size("width=\"([0-9]+)[.0-9]*\" height=\"([0-9]+)");
        if (!std::regex_search(Svg, m, size))
            return { -1, -1 };
        return { std::stoi(m[1]), std::stoi(m[2]) };
    }
    size_t Count(uint32_t type) const { return std::count(Types.begin(), Types.end(), type); }

    std::string Bytes;
    TRect Frame;
    uint32_t HeaderBytes = 0, HeaderRecords = 0;
    std::u16string Description;
    std::vector<uint32_t> Types;
    std::string Svg;
};

constexpr uint32_t kEof = 14, kPolygon = 3, kPolyline = 4, kCreateFont = 82, kExtTextOutW = 84, kStretchDIBits = 81;

} // namespace emf_test
