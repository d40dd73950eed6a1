#pragma once
// What the benchmarks that print pictures share: a band of one field over one column and one row,
// as a report's picture field is laid out.

#include "lib/print/Mprnband.h"

/// A field of `band` `width` by `height` tenths of a millimetre, its pictures at 96 pixels per inch.
inline TMPrintField* AddPictureField(TMPrintBand& band, int width, int height)
{
    TMPrintColumn* column = band.Columns()->Add();
    TMPrintRow* row = band.Rows()->Add();
    column->SetWidth(width);
    row->SetHeight(height);
    TMPrintField* field = band.Fields()->Add();
    field->SetColBegin(column);
    field->SetColEnd(column);
    field->SetRowBegin(row);
    field->SetRowEnd(row);
    field->SetPPI(96);
    return field;
}
