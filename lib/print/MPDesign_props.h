#pragma once
// The property sheet of the band designer: which properties of a row, column, style or field it
// lists in text and graphic mode, how each is edited, the text it shows, how a typed or picked
// text and the edit buttons change the item, and the colour dialog behind the colour buttons.

#include "lib/data/Juvfield.h"
#include "lib/print/Mprnband.h"

/// One editable property of a band item; bepNone for none.
enum TMPrintBandEditorProp : int {
    bepNone,
    // rows
    bepRowName,
    bepRowActive,
    bepRowTextHeight,
    bepRowHeight,
    // columns
    bepColumnName,
    bepColumnActive,
    bepColumnTextWidth,
    bepColumnWidth,
    // styles
    bepStyleName,
    bepStyleFont,
    bepStyleSpacing,
    bepStyleLeftMargin,
    bepStyleRightMargin,
    bepStyleTopMargin,
    bepStyleBottomMargin,
    bepStyleFontQuality,
    bepStyleTextBold,
    bepStyleTextItalic,
    bepStyleTextUnderline,
    bepStyleTextStrikeOut,
    bepStyleBreakFactor,
    bepStyleCharSpacing,
    // fields
    bepFieldName,
    bepFieldLines,
    bepFieldTextFrameLeft,
    bepFieldTextFrameTop,
    bepFieldTextFrameRight,
    bepFieldTextFrameBottom,
    bepFieldAlignmentH,
    bepFieldAlignmentV,
    bepFieldRotation,
    bepFieldColBegin,
    bepFieldColEnd,
    bepFieldRowBegin,
    bepFieldRowEnd,
    bepFieldStyle,
    bepFieldFrameLeft,
    bepFieldFrameTop,
    bepFieldFrameRight,
    bepFieldFrameBottom,
    bepFieldFrameColor,
    bepFieldBackground,
    bepFieldBackgroundColor,
    bepFieldPicture,
    bepFieldPPI,
    bepFieldOwnerDraw,
    bepFieldAutoBreak,
    bepFieldAdjustRows,
    bepFieldStoreDetails,
    bepFieldFinallyHidden,
};

/// The property in that row of the sheet for an item kind (0 rows, 1 columns, 2 styles,
/// 3 fields) and mode; bepNone beyond the list, for a negative row or another kind.
TMPrintBandEditorProp PropRowToProperty(int ItemKind, bool TextMode, int Row);
/// The number of rows the sheet has for that kind and mode.
int PropRowCount(int ItemKind, bool TextMode);
/// The caption: the property's published name; empty for bepNone.
AnsiString PropName(TMPrintBandEditorProp Prop);
/// How the value is edited and whether typing is allowed; both untouched for bepNone.
void GetPropEditStyle(TMPrintBandEditorProp Prop, TMEditStyle& Style, bool& AllowEdit);
/// Clears List and adds the drop-down entries; the reference properties list the names of
/// Band's columns, rows or styles (none without a band). List and Band are borrowed.
void GetPropDropList(TStrings* List, TMPrintBandEditorProp Prop, TMPrintBand* Band);

/// The value text of the item's property; empty for a property of another kind. Display (shown
/// text or editor start text) does not change it.
AnsiString RowPropText(TMPrintRow* Row, TMPrintBandEditorProp Prop, bool Display);
AnsiString ColumnPropText(TMPrintColumn* Column, TMPrintBandEditorProp Prop, bool Display);
AnsiString FieldPropText(TMPrintField* Field, TMPrintBandEditorProp Prop, bool Display);
AnsiString StylePropText(TMPrintStyle* Style, TMPrintBandEditorProp Prop, bool Display);

/// Applies a typed or picked text to the item's property; SelIdx is not used. Returns true when
/// a name was set (the item list must show it). Raises the item's name errors, the band's
/// not-found error (906, 916, 919) for an unknown reference and the tools' numeric error for a
/// decimal that cannot be read; the item keeps its value then.
bool RowPropAcceptText(TMPrintRow* Row, TMPrintBandEditorProp Prop, const AnsiString& Text, int SelIdx);
bool ColumnPropAcceptText(TMPrintColumn* Column, TMPrintBandEditorProp Prop, const AnsiString& Text, int SelIdx);
bool FieldPropAcceptText(TMPrintField* Field, TMPrintBandEditorProp Prop, const AnsiString& Text, int SelIdx);
bool StylePropAcceptText(TMPrintStyle* Style, TMPrintBandEditorProp Prop, const AnsiString& Text, int SelIdx);

/// The edit button of the item's property: the up/down arrows (Down: the lower one) step the
/// value by 1, the others open the lines editor, the picture editor, the colour dialog or the
/// font dialog.
void RowPropButtonClick(TMPrintRow* Row, TMPrintBandEditorProp Prop, bool Down);
void ColumnPropButtonClick(TMPrintColumn* Column, TMPrintBandEditorProp Prop, bool Down);
void FieldPropButtonClick(TMPrintField* Field, TMPrintBandEditorProp Prop, bool Down);
void StylePropButtonClick(TMPrintStyle* Style, TMPrintBandEditorProp Prop, bool Down);

/// The colour dialog preset with Color and sixteen grey custom colours; true and Color set to
/// the chosen colour when the user confirms, false (Color unchanged) otherwise.
bool ShowColorDlg(TColor& Color);

/// The functions above chosen by the item's class (or an ancestor), tried as row, column, field,
/// style; an item of none of these gives an empty text, false, and no action.
AnsiString ItemPropText(TPersistent* Item, TMPrintBandEditorProp Prop, bool Display);
bool ItemPropAcceptText(TPersistent* Item, TMPrintBandEditorProp Prop, const AnsiString& Text, int SelIdx);
void ItemPropButtonClick(TPersistent* Item, TMPrintBandEditorProp Prop, bool Down);
