#pragma once
// Small bands for the print model tests.

#include <gtest/gtest.h>

#include "lib/foundation/MPrError.h"
#include "lib/print/Mprnband.h"

/// Runs `body` and returns the print error code and argument it raised; fails the test when it
/// raises nothing.
template <class Body> std::pair<int, AnsiString> PrintErrorOf(Body&& body)
{
    try {
        body();
    } catch (const EMPrintError& e) {
        return {e.GetErrorCode(), e.GetArgument()};
    }
    ADD_FAILURE() << "no EMPrintError raised";
    return {0, ""};
}

/// A band with `cols` columns and `rows` rows of default sizes.
inline std::unique_ptr<TMPrintBand> MakeBand(int cols, int rows)
{
    auto band = std::make_unique<TMPrintBand>(nullptr);
    for (int i = 0; i < cols; ++i)
        band->Columns()->Add();
    for (int i = 0; i < rows; ++i)
        band->Rows()->Add();
    return band;
}

/// A field of `band` over columns c0..c1 and rows r0..r1.
inline TMPrintField* AddField(TMPrintBand* band, int c0, int c1, int r0, int r1)
{
    TMPrintField* f = band->Fields()->Add();
    f->SetColBegin(band->Columns()->GetColumns(c0));
    f->SetColEnd(band->Columns()->GetColumns(c1));
    f->SetRowBegin(band->Rows()->GetRows(r0));
    f->SetRowEnd(band->Rows()->GetRows(r1));
    return f;
}
