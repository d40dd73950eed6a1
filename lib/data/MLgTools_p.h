#pragma once
// Shared by the dictionary's sources: its keys and tokens are matched with ASCII case ignored.

namespace mlgtools_detail {

/// The ASCII letters a..z in upper case; any other byte unchanged.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

} // namespace mlgtools_detail
