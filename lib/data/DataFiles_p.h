#pragma once
// What the data units' text files share: the backup archive's header and the dictionary files
// end their lines in CR LF, whichever system writes or reads them.

namespace datafiles_detail {

inline constexpr char kLineEnd[] = "\r\n";

} // namespace datafiles_detail
