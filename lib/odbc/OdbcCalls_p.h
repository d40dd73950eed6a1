#pragma once
// What the ODBC units' calls share: the return codes that mean a call did its work.

#include <sql.h>

namespace odbc_detail {

/// The call succeeded, with or without diagnostics to read.
inline bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

} // namespace odbc_detail
