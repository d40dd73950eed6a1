#pragma once
// Where the current row's cells lie, for reads that need no call of the data set. A data set
// that stamps its reads (TMCellStamp) may describe, for each bound field, where the indicator
// and the element of its cell lie in a row block it holds and how the element reads; a field
// then reads them itself while the set's cells stamp is the one the row was located under.
// Every change of what a read of the current row answers renews that stamp, so a located row
// is never read after it.
//
// A cell is described once an open (TMDirectCell: offsets from a row block's base); each row
// gives only its block's base and its row in the block (TMDirectRow).
//
//     const TMDirectRead d = ds->DirectCell(field->DSIndex, field->DBColumnNumber);
//     if (d.Cell && *d.Indicator == -1) { /* null */ }

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/RtlDateTime.h"

/// How an element reads without the data set; None: only the test for null is direct.
enum class TMDirectForm : uint8_t { None, Int32, Double, Text, DateTime };

/// One field's cell, described for every row of an open set.
struct TMDirectCell {
    int Column = INT_MIN; ///< the column the field reads; INT_MIN: no direct cell
    int Kind = 0; ///< the TMFieldType a read must ask for to take the element as it is
    TMDirectForm Form = TMDirectForm::None;
    uintptr_t IndicatorOffset = 0; ///< of the column's indicator array (SQLLEN-sized, -1 null)
    uintptr_t ElementOffset = 0; ///< of the column's element array
    size_t ElementSize = 0;
    long TextLimit = 0; ///< Text: a length from this on was cut; such a text is read through the set
    const bool* Converted = nullptr; ///< Text: while set, texts are converted; read through the set
    TDateTime (*DateTimeOf)(const void* context, const uint8_t* element) = nullptr; ///< DateTime
    const void* Context = nullptr; ///< DateTime: DateTimeOf's context
};

/// The located current row: its block's base (0 when the offsets are addresses) and its row.
struct TMDirectRow {
    uint64_t Stamp = 0; ///< the cells stamp it was located under; 0: not located
    bool Located = false; ///< false: no row that reads directly (the fields ask the set)
    uintptr_t Base = 0;
    int Row = 0;
    const TMDirectCell* Cells = nullptr; ///< the set's cells while located
    unsigned Count = 0; ///< 0 while not located
};

/// A field's direct cell in the current row: Cell null when the field asks the data set.
struct TMDirectRead {
    const TMDirectCell* Cell = nullptr;
    const long* Indicator = nullptr;
    const uint8_t* Element = nullptr;
};
