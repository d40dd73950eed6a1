#pragma once
// Readable names for the rows of a parameter table: a failing row reads
// "Names/PathParts.SplitsAtTheLastDelimiterAndDot/R1_c_tar_gz", never "/1" with the row's bytes.
//
//     INSTANTIATE_TEST_SUITE_P(Names, PathParts, testing::ValuesIn(kCases),
//                              ParamNames([](const PathCase& c) { return c.name; }));

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

/// "R<index>_" and the text with every run of characters other than ASCII letters and digits
/// made one "_" (gtest takes nothing else in a name; the index keeps names unique).
inline std::string ParamName(size_t index, std::string_view text)
{
    std::string name = "R" + std::to_string(index);
    bool gap = true;
    for (unsigned char c : text) {
        if (c < 0x80 && std::isalnum(c)) {
            if (gap)
                name += '_';
            name += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

/// A name generator for INSTANTIATE_TEST_SUITE_P from a function giving a row's text.
template <class Label> auto ParamNames(Label label)
{
    return [label](const auto& info) { return ParamName(info.index, std::string_view(label(info.param))); };
}
