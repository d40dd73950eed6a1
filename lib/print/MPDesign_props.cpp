/*
 * Maps each property id to its caption, editor and drop-down entries through one constant table,
 * and each item kind and mode to an ordered list of such ids. Reading a value goes from the Item
 * functions, which pick the item's class, to a switch that turns the getter's result into text.
 * Writing goes the same way back: the typed text is wrapped in a TTyped, one of the rule helpers
 * parses it, usually with the current value as fallback, and the item's setter receives the
 * result. The code holds nothing between calls but constant tables, so its functions need no order
 * among themselves.
 */
#include "lib/print/MPDesign_props.h"

#include <charconv>
#include <memory>

#include "lib/foundation/Juvtools.h"
#include "lib/print/Fmplines.h"
#include "lib/print/Fmppict.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiColorFontDialogs.h"

namespace {

// --- what each property is ------------------------------------------------------------------------

enum TPropList { plNone, plYesNo, plBinary, plFrameLines, plAlignment, plRotation, plColumns, plRows, plStyles };

// One entry of the property table. In the table every drop-down property has a List other than
// plNone, and typing is off for the button properties, whose values change through a dialog or
// editor instead.
struct TPropInfo {
    const char* Caption;
    TMEditStyle Style;
    bool AllowEdit;
    // Names the source of the drop-down entries; GetPropDropList turns it into texts, either
    // constant ones or the names of a band's items.
    TPropList List;
};

// Indexed by TMPrintBandEditorProp.
constexpr TPropInfo PropInfo[] = {
    {"", mesStatic, false, plNone},
    {"Name", mesEdit, true, plNone},
    {"Active", mesDrop, true, plYesNo},
    {"TextHeight", mesUpDown, true, plNone},
    {"Height", mesUpDown, true, plNone},
    {"Name", mesEdit, true, plNone},
    {"Active", mesDrop, true, plYesNo},
    {"TextWidth", mesUpDown, true, plNone},
    {"Width", mesUpDown, true, plNone},
    {"Name", mesEdit, true, plNone},
    {"Font", mesButton, false, plNone},
    {"Spacing", mesEdit, true, plNone},
    {"LeftMargin", mesEdit, true, plNone},
    {"RightMargin", mesEdit, true, plNone},
    {"TopMargin", mesEdit, true, plNone},
    {"BottomMargin", mesEdit, true, plNone},
    {"FontQuality", mesDrop, true, plBinary},
    {"TextModeStyle.fsBold", mesDrop, true, plYesNo},
    {"TextModeStyle.fsItalic", mesDrop, true, plYesNo},
    {"TextModeStyle.fsUnderline", mesDrop, true, plYesNo},
    {"TextModeStyle.fsStrikeOut", mesDrop, true, plYesNo},
    {"BreakFactor", mesUpDown, true, plNone},
    {"CharSpacing", mesEdit, true, plNone},
    {"Name", mesEdit, true, plNone},
    {"Lines", mesButton, false, plNone},
    {"TextFrameLeft", mesDrop, true, plFrameLines},
    {"TextFrameTop", mesDrop, true, plFrameLines},
    {"TextFrameRight", mesDrop, true, plFrameLines},
    {"TextFrameBottom", mesDrop, true, plFrameLines},
    {"AlignmentH", mesDrop, true, plAlignment},
    {"AlignmentV", mesDrop, true, plAlignment},
    {"Rotation", mesDrop, true, plRotation},
    {"ColBegin", mesDrop, true, plColumns},
    {"ColEnd", mesDrop, true, plColumns},
    {"RowBegin", mesDrop, true, plRows},
    {"RowEnd", mesDrop, true, plRows},
    {"Style", mesDrop, true, plStyles},
    {"FrameLeft", mesDrop, true, plBinary},
    {"FrameTop", mesDrop, true, plBinary},
    {"FrameRight", mesDrop, true, plBinary},
    {"FrameBottom", mesDrop, true, plBinary},
    {"FrameColor", mesButton, false, plNone},
    {"Background", mesDrop, true, plYesNo},
    {"BackgroundColor", mesButton, false, plNone},
    {"Picture", mesButton, false, plNone},
    {"PPI", mesUpDown, true, plNone},
    {"OwnerDraw", mesDrop, true, plYesNo},
    {"AutoBreak", mesDrop, true, plYesNo},
    {"AdjustRows", mesDrop, true, plYesNo},
    {"StoreDetails", mesDrop, true, plYesNo},
    {"FinallyHidden", mesDrop, true, plYesNo},
};
// The last property has the value 50 and entry 0 stands for bepNone, so the table needs 51
// entries. This catches a missing or surplus entry, but not two swapped ones: a new property must
// go to the same position in the enumeration and in the table.
static_assert(std::size(PropInfo) == bepFieldFinallyHidden + 1);

// The enumeration is based on int, so a value outside the table can arrive here; both ends are
// checked before the array is indexed. Callers get null for bepNone too and must test for it.
const TPropInfo* InfoOf(TMPrintBandEditorProp Prop)
{
    return Prop > bepNone && Prop <= bepFieldFinallyHidden ? &PropInfo[Prop] : nullptr;
}

// The rows of the sheet per item kind and mode; a field's first twelve rows are the same in
// both modes.
using TPropRows = std::vector<TMPrintBandEditorProp>;
const TPropRows& RowsOf(int ItemKind, bool TextMode)
{
    // Results are returned by reference, so the empty list has to be static like the table below;
    // a local one would be gone when the caller reads it.
    static const TPropRows none;
    // First index is the item kind, second is 0 for graphic and 1 for text mode. The order here is
    // the order on the sheet and need not follow the enumeration: the style margins run left, top,
    // right, bottom here, but left, right, top, bottom there.
    static const TPropRows rows[4][2] = {
        {{bepRowName, bepRowActive, bepRowHeight}, {bepRowName, bepRowActive, bepRowTextHeight}},
        {{bepColumnName, bepColumnActive, bepColumnWidth}, {bepColumnName, bepColumnActive, bepColumnTextWidth}},
        {{bepStyleName, bepStyleFont, bepStyleSpacing, bepStyleLeftMargin, bepStyleTopMargin, bepStyleRightMargin,
          bepStyleBottomMargin, bepStyleFontQuality, bepStyleBreakFactor, bepStyleCharSpacing},
         {bepStyleName, bepStyleTextBold, bepStyleTextItalic, bepStyleTextUnderline, bepStyleTextStrikeOut}},
        {{bepFieldName, bepFieldLines, bepFieldAlignmentH, bepFieldAlignmentV, bepFieldAutoBreak, bepFieldStyle,
          bepFieldColBegin, bepFieldColEnd, bepFieldRowBegin, bepFieldRowEnd, bepFieldAdjustRows,
          bepFieldStoreDetails, bepFieldFrameLeft, bepFieldFrameTop, bepFieldFrameRight, bepFieldFrameBottom,
          bepFieldFrameColor, bepFieldBackground, bepFieldBackgroundColor, bepFieldPicture, bepFieldPPI,
          bepFieldRotation, bepFieldOwnerDraw, bepFieldFinallyHidden},
         {bepFieldName, bepFieldLines, bepFieldAlignmentH, bepFieldAlignmentV, bepFieldAutoBreak, bepFieldStyle,
          bepFieldColBegin, bepFieldColEnd, bepFieldRowBegin, bepFieldRowEnd, bepFieldAdjustRows,
          bepFieldStoreDetails, bepFieldTextFrameLeft, bepFieldTextFrameTop, bepFieldTextFrameRight,
          bepFieldTextFrameBottom}},
    };
    // Keeps the index below within the four kinds; another kind gets the empty list, which makes
    // the row count 0 and each row bepNone.
    if (ItemKind < 0 || ItemKind > 3)
        return none;
    return rows[ItemKind][TextMode ? 1 : 0];
}

// The position is the numeric value of the alignment, used both to show it and, through the
// prefixes in FieldPropAcceptText, to read it back. The two lists must keep the same order.
const char* const AlignmentNames[] = {"maLeftTop", "maRightBottom", "maCenter"};
// Ordered by the numeric value of the rotation, as are the prefixes in FieldPropAcceptText: value
// 2 shows as frot180 and frot180 reads back as 2.
const char* const RotationNames[] = {"frot0", "frot90", "frot180", "frot270"};

// --- shown texts ----------------------------------------------------------------------------------

AnsiString YesNo(bool Value) { return Value ? "yes" : "no"; }
AnsiString Decimal(double Value) { return TfTools(Value).ToString(1, 2); }

// The array size is deduced from the argument, so the range check follows the list when a name is
// added. A value outside it shows as an empty text instead of reading past the array.
template <size_t N> AnsiString Identifier(const char* const (&Names)[N], int Value)
{
    return Value >= 0 && Value < int(N) ? Names[Value] : "";
}

// A reference that is not set shows as an empty text, the same text that SetReference takes as
// none, so showing and accepting it back changes nothing.
AnsiString NameOf(const TMPrintNamedItem* Item) { return Item ? Item->Name() : AnsiString(); }

// --- accepted texts -------------------------------------------------------------------------------

/// The two forms every rule reads: the trimmed text and its first character in lower case
/// ('\0' for an empty text).
struct TTyped {
    explicit TTyped(const AnsiString& Text) : Trimmed(Trim(Text))
    {
        // Trimmed is already built by the initializer list, so the body can use it. Only the first
        // character of the lowered copy is kept; names and numbers are read from Trimmed with
        // their case intact.
        const AnsiString lower = AnsiLowerCase(Trimmed);
        First = lower.empty() ? '\0' : lower[0];
    }
    AnsiString Trimmed;
    char First;
};

/// The yes/no rule: 'y' sets, 'n' clears, anything else leaves the flag.
bool YesNoOf(const TTyped& T, bool Current)
{
    // One character decides, so Yes, y and yellow all set the flag. An empty text has the first
    // character '\0' and therefore keeps the current value.
    if (T.First == 'y')
        return true;
    if (T.First == 'n')
        return false;
    return Current;
}

/// The integer rule: the text as a decimal integer, else the current value.
int IntegerOf(const TTyped& T, int Current)
{
    const char* first = T.Trimmed.data();
    const char* last = first + T.Trimmed.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped here; +5 reads as 5.
    // The test for an empty text comes first because the pointer is dereferenced.
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The whole text must be used up and fit an int. With a current value of 20, the text 35 gives
    // 35, while 35mm, a lone plus, an empty text and 99999999999 all give 20. No error is raised,
    // unlike in the decimal rule.
    return ec == std::errc() && end == last && first != last ? value : Current;
}

/// The decimal rule; raises the tools' numeric-value error for a text that is not a number.
double DecimalOf(const TTyped& T) { return TfTools::FromString(T.Trimmed, 2, true).Value(); }

/// The enumeration whose identifier begins with the same `Length` characters, ignoring case,
/// the prefixes being tried in order; -1 when none matches.
template <size_t N> int PrefixOf(const TTyped& T, const char* const (&Prefixes)[N], int Length)
{
    // The first match wins and its position is the result, so the caller must list the prefixes in
    // the order of the enumeration values, and Length must be long enough to tell them apart.
    for (size_t i = 0; i < N; ++i)
        if (TxTools(T.Trimmed).NCompare(Prefixes[i], Length, true) == 0)
            return int(i);
    return -1;
}

void SetTextModeStyle(TMPrintStyle* Style, TFontStyle Flag, const TTyped& T)
{
    // The style is read and written as a whole set: one flag is changed in a local copy and the
    // copy is handed back, which leaves the other flags as they were.
    TFontStyles styles = Style->TextModeStyle();
    // The present state of the flag is the fallback, so a text that is neither yes nor no puts the
    // same state back.
    if (YesNoOf(T, styles.Contains(Flag)))
        styles << Flag;
    else
        styles >> Flag;
    Style->SetTextModeStyle(styles);
}

/// The reference rule: none for an empty text, else the band's item of that name or its
/// not-found error. A field in no band can take none only.
template <class Item, class Setter, class Lookup>
void SetReference(TMPrintField* Field, const TTyped& T, Setter Set, Lookup ByName)
{
    // Tested before the band, so a reference can be cleared even on a field that belongs to no
    // band.
    if (T.Trimmed.empty()) {
        (Field->*Set)(nullptr);
        return;
    }
    // The lookup is evaluated before the setter is entered. When it raises for an unknown name,
    // the setter does not run and the field keeps its old reference.
    if (TMPrintBand* band = Field->GetBand())
        (Field->*Set)((band->*ByName)(T.Trimmed));
}

void ShowFontDlg(TMPrintStyle* Style)
{
    // The unique_ptr destroys the dialog on each way out, also when a call below raises.
    auto dialog = std::make_unique<TFontDialog>(Application());
    dialog->SetDevice(fdBoth);
    dialog->SetFont(Style->Font());
    dialog->SetOptions({fdTrueTypeOnly, fdEffects, fdNoVectorFonts, fdWysiwyg, fdScalableOnly});
    // The style is touched only after the user confirms; cancelling leaves its font alone.
    if (dialog->Execute())
        Style->SetFont(dialog->Font());
}

} // namespace

// --- the sheet's rows and editors -------------------------------------------------------------------

TMPrintBandEditorProp PropRowToProperty(int ItemKind, bool TextMode, int Row)
{
    // The same row number can mean different properties in the two modes. For styles (kind 2), row
    // 4 is bepStyleTopMargin in graphic mode and bepStyleTextStrikeOut in text mode, so the mode
    // passed here must be the one the sheet is shown in.
    const TPropRows& rows = RowsOf(ItemKind, TextMode);
    return Row >= 0 && Row < int(rows.size()) ? rows[size_t(Row)] : bepNone;
}

// Shares RowsOf with PropRowToProperty, so the rows 0 to count - 1 are exactly those that give a
// property. Fields have 24 rows in graphic and 16 in text mode.
int PropRowCount(int ItemKind, bool TextMode) { return int(RowsOf(ItemKind, TextMode).size()); }

AnsiString PropName(TMPrintBandEditorProp Prop)
{
    const TPropInfo* info = InfoOf(Prop);
    return info ? info->Caption : "";
}

void GetPropEditStyle(TMPrintBandEditorProp Prop, TMEditStyle& Style, bool& AllowEdit)
{
    // Without an entry the outputs are not written, so a caller that may pass bepNone has to
    // initialise both beforehand.
    if (const TPropInfo* info = InfoOf(Prop)) {
        Style = info->Style;
        AllowEdit = info->AllowEdit;
    }
}

void GetPropDropList(TStrings* List, TMPrintBandEditorProp Prop, TMPrintBand* Band)
{
    // Cleared before the property is looked up, so entries of a previously edited property do not
    // survive when this one has none.
    List->Clear();
    const TPropInfo* info = InfoOf(Prop);
    if (!info)
        return;
    // The cast is unchecked: the collection passed in must hold only TMPrintNamedItem objects.
    // Names are added in the order of the collection.
    auto addNames = [&](const TMPrintItems* Items) {
        for (int i = 0; i < Items->Count(); ++i)
            List->Add(static_cast<TMPrintNamedItem*>(Items->Items(i))->Name());
    };
    // The constant entries are texts that the accept functions understand: yes and no go by their
    // first letter, the digits through the integer rule, and the identifiers by their prefix. A
    // change to an entry has to be matched there.
    switch (info->List) {
    case plNone: break;
    case plYesNo: List->Add("no"); List->Add("yes"); break;
    case plBinary: List->Add("0"); List->Add("1"); break;
    case plFrameLines: List->Add("0"); List->Add("1"); List->Add("2"); break;
    case plAlignment:
        for (const char* name : AlignmentNames)
            List->Add(name);
        break;
    case plRotation:
        for (const char* name : RotationNames)
            List->Add(name);
        break;
    // These names are what SetReference later looks up in the field's own band, so Band should be
    // that band. No entry stands for none; a reference is cleared by emptying the text, which is
    // possible because typing is allowed.
    case plColumns: if (Band) addNames(Band->Columns()); break;
    case plRows: if (Band) addNames(Band->Rows()); break;
    case plStyles: if (Band) addNames(Band->Styles()); break;
    }
}

// --- rows ----------------------------------------------------------------------------------------------

AnsiString RowPropText(TMPrintRow* Row, TMPrintBandEditorProp Prop, bool)
{
    switch (Prop) {
    case bepRowName: return Row->Name();
    case bepRowActive: return YesNo(Row->Active());
    case bepRowTextHeight: return IntToStr(Row->TextHeight());
    case bepRowHeight: return IntToStr(Row->Height());
    default: return "";
    }
}

bool RowPropAcceptText(TMPrintRow* Row, TMPrintBandEditorProp Prop, const AnsiString& Text, int)
{
    const TTyped t(Text);
    switch (Prop) {
    // The only case that returns true, and only after the setter has come back; if the setter
    // raises, the caller gets the exception and no result.
    case bepRowName: Row->SetName(t.Trimmed); return true;
    // The setter is called even when the text was not understood, then with the value the row
    // already has. The same holds for the integer cases below.
    case bepRowActive: Row->SetActive(YesNoOf(t, Row->Active())); break;
    case bepRowTextHeight: Row->SetTextHeight(IntegerOf(t, Row->TextHeight())); break;
    case bepRowHeight: Row->SetHeight(IntegerOf(t, Row->Height())); break;
    default: break;
    }
    return false;
}

void RowPropButtonClick(TMPrintRow* Row, TMPrintBandEditorProp Prop, bool Down)
{
    // The lower arrow subtracts and the upper one adds, so a height of 20 becomes 19 or 21. No
    // range is checked here; the setter receives the plain sum.
    const int step = Down ? -1 : 1;
    if (Prop == bepRowTextHeight)
        Row->SetTextHeight(Row->TextHeight() + step);
    else if (Prop == bepRowHeight)
        Row->SetHeight(Row->Height() + step);
}

// --- columns ---------------------------------------------------------------------------------------------

AnsiString ColumnPropText(TMPrintColumn* Column, TMPrintBandEditorProp Prop, bool)
{
    switch (Prop) {
    case bepColumnName: return Column->Name();
    case bepColumnActive: return YesNo(Column->Active());
    case bepColumnTextWidth: return IntToStr(Column->TextWidth());
    case bepColumnWidth: return IntToStr(Column->Width());
    default: return "";
    }
}

bool ColumnPropAcceptText(TMPrintColumn* Column, TMPrintBandEditorProp Prop, const AnsiString& Text, int)
{
    const TTyped t(Text);
    // Works like the row version: the name goes in trimmed and reports true, while the other
    // values fall back to the current one when the text cannot be read.
    switch (Prop) {
    case bepColumnName: Column->SetName(t.Trimmed); return true;
    case bepColumnActive: Column->SetActive(YesNoOf(t, Column->Active())); break;
    case bepColumnTextWidth: Column->SetTextWidth(IntegerOf(t, Column->TextWidth())); break;
    case bepColumnWidth: Column->SetWidth(IntegerOf(t, Column->Width())); break;
    default: break;
    }
    return false;
}

void ColumnPropButtonClick(TMPrintColumn* Column, TMPrintBandEditorProp Prop, bool Down)
{
    const int step = Down ? -1 : 1;
    // Only the two up/down properties react; a click reported for another column property does
    // nothing.
    if (Prop == bepColumnTextWidth)
        Column->SetTextWidth(Column->TextWidth() + step);
    else if (Prop == bepColumnWidth)
        Column->SetWidth(Column->Width() + step);
}

// --- styles ------------------------------------------------------------------------------------------------

AnsiString StylePropText(TMPrintStyle* Style, TMPrintBandEditorProp Prop, bool)
{
    switch (Prop) {
    case bepStyleName: return Style->Name();
    // The font has no text form, so a fixed mark is shown; it is changed through
    // StylePropButtonClick.
    case bepStyleFont: return "...";
    case bepStyleSpacing: return Decimal(Style->Spacing());
    // Margins are numbered 0 left, 1 top, 2 right, 3 bottom. The cases follow the enumeration,
    // where right comes before top, so the numbers run 0, 2, 1, 3 here and must match those in
    // StylePropAcceptText.
    case bepStyleLeftMargin: return Decimal(Style->GetMargin(0));
    case bepStyleRightMargin: return Decimal(Style->GetMargin(2));
    case bepStyleTopMargin: return Decimal(Style->GetMargin(1));
    case bepStyleBottomMargin: return Decimal(Style->GetMargin(3));
    case bepStyleFontQuality: return IntToStr(Style->FontQuality());
    case bepStyleTextBold: return YesNo(Style->TextModeStyle().Contains(fsBold));
    case bepStyleTextItalic: return YesNo(Style->TextModeStyle().Contains(fsItalic));
    case bepStyleTextUnderline: return YesNo(Style->TextModeStyle().Contains(fsUnderline));
    case bepStyleTextStrikeOut: return YesNo(Style->TextModeStyle().Contains(fsStrikeOut));
    case bepStyleBreakFactor: return IntToStr(Style->BreakFactor());
    case bepStyleCharSpacing: return Decimal(Style->CharSpacing());
    default: return "";
    }
}

bool StylePropAcceptText(TMPrintStyle* Style, TMPrintBandEditorProp Prop, const AnsiString& Text, int)
{
    const TTyped t(Text);
    switch (Prop) {
    case bepStyleName: Style->SetName(t.Trimmed); return true;
    // The decimal cases have no fallback: DecimalOf raises for a text that is not a number. It is
    // evaluated before the setter is entered, so the style keeps its old value.
    case bepStyleSpacing: Style->SetSpacing(DecimalOf(t)); break;
    case bepStyleLeftMargin: Style->SetMargin(0, DecimalOf(t)); break;
    case bepStyleRightMargin: Style->SetMargin(2, DecimalOf(t)); break;
    case bepStyleTopMargin: Style->SetMargin(1, DecimalOf(t)); break;
    case bepStyleBottomMargin: Style->SetMargin(3, DecimalOf(t)); break;
    case bepStyleFontQuality: Style->SetFontQuality(IntegerOf(t, Style->FontQuality())); break;
    // The four text-mode properties are flags of one set, so they go through the helper that
    // changes a single flag and keeps the rest.
    case bepStyleTextBold: SetTextModeStyle(Style, fsBold, t); break;
    case bepStyleTextItalic: SetTextModeStyle(Style, fsItalic, t); break;
    case bepStyleTextUnderline: SetTextModeStyle(Style, fsUnderline, t); break;
    case bepStyleTextStrikeOut: SetTextModeStyle(Style, fsStrikeOut, t); break;
    case bepStyleBreakFactor: Style->SetBreakFactor(IntegerOf(t, Style->BreakFactor())); break;
    case bepStyleCharSpacing: Style->SetCharSpacing(DecimalOf(t)); break;
    default: break;
    }
    return false;
}

void StylePropButtonClick(TMPrintStyle* Style, TMPrintBandEditorProp Prop, bool Down)
{
    // Down matters only for the break factor; the font button opens the dialog whichever value it
    // has.
    if (Prop == bepStyleBreakFactor)
        Style->SetBreakFactor(Style->BreakFactor() + (Down ? -1 : 1));
    else if (Prop == bepStyleFont)
        ShowFontDlg(Style);
}

// --- fields ------------------------------------------------------------------------------------------------

AnsiString FieldPropText(TMPrintField* Field, TMPrintBandEditorProp Prop, bool)
{
    switch (Prop) {
    case bepFieldName: return Field->Name();
    case bepFieldLines:
    case bepFieldFrameColor:
    case bepFieldBackgroundColor:
    case bepFieldPicture: return "...";
    case bepFieldTextFrameLeft:
    case bepFieldTextFrameTop:
    case bepFieldTextFrameRight:
    // The side is the distance from the left property, which gives 0 left, 1 top, 2 right, 3
    // bottom. This holds only while the four enumerators stay adjacent and in that order;
    // bepFieldTextFrameRight, for example, gives 2.
    case bepFieldTextFrameBottom: return IntToStr(Field->GetTextFrame(Prop - bepFieldTextFrameLeft));
    case bepFieldAlignmentH: return Identifier(AlignmentNames, Field->AlignmentH());
    case bepFieldAlignmentV: return Identifier(AlignmentNames, Field->AlignmentV());
    case bepFieldRotation: return Identifier(RotationNames, Field->Rotation());
    case bepFieldColBegin: return NameOf(Field->ColBegin());
    case bepFieldColEnd: return NameOf(Field->ColEnd());
    case bepFieldRowBegin: return NameOf(Field->RowBegin());
    case bepFieldRowEnd: return NameOf(Field->RowEnd());
    case bepFieldStyle: return NameOf(Field->Style());
    case bepFieldFrameLeft:
    case bepFieldFrameTop:
    case bepFieldFrameRight:
    // Same arithmetic as for the text frame, but counted from bepFieldFrameLeft; these four
    // enumerators must stay together as well.
    case bepFieldFrameBottom: return IntToStr(Field->GetFrame(Prop - bepFieldFrameLeft));
    case bepFieldBackground: return YesNo(Field->Background());
    case bepFieldPPI: return IntToStr(Field->PPI());
    case bepFieldOwnerDraw: return YesNo(Field->OwnerDraw());
    case bepFieldAutoBreak: return YesNo(Field->AutoBreak());
    case bepFieldAdjustRows: return YesNo(Field->AdjustRows());
    case bepFieldStoreDetails: return YesNo(Field->StoreDetails());
    case bepFieldFinallyHidden: return YesNo(Field->FinallyHidden());
    default: return "";
    }
}

bool FieldPropAcceptText(TMPrintField* Field, TMPrintBandEditorProp Prop, const AnsiString& Text, int)
{
    const TTyped t(Text);
    switch (Prop) {
    case bepFieldName: Field->SetName(t.Trimmed); return true;
    case bepFieldTextFrameLeft:
    case bepFieldTextFrameTop:
    case bepFieldTextFrameRight:
    case bepFieldTextFrameBottom: {
        // Must be derived as in FieldPropText, so that the side written is the side shown. It is
        // also used to fetch the fallback value of that same side.
        const int side = Prop - bepFieldTextFrameLeft;
        Field->SetTextFrame(side, IntegerOf(t, Field->GetTextFrame(side)));
        break;
    }
    case bepFieldAlignmentH:
    case bepFieldAlignmentV:
        // Three characters are enough to tell the alignments apart, and case is ignored: MACENTER
        // matches maC at position 2 and sets maCenter. A text without a match, also an empty one,
        // leaves the alignment and calls no setter.
        if (const int a = PrefixOf(t, {"maL", "maR", "maC"}, 3); a >= 0) {
            if (Prop == bepFieldAlignmentH)
                Field->SetAlignmentH(TMAlignment(a));
            else
                Field->SetAlignmentV(TMAlignment(a));
        }
        break;
    case bepFieldRotation:
        // The fifth character is the first that differs, hence the length 5. The text frot270
        // matches frot2 at position 3, which is the value of that rotation.
        if (const int r = PrefixOf(t, {"frot0", "frot9", "frot1", "frot2"}, 5); r >= 0)
            Field->SetRotation(TMPrintFontRotation(r));
        break;
    // Each reference pairs a setter with the lookup for the same kind of item: columns for
    // ColBegin and ColEnd, rows for RowBegin and RowEnd, styles for Style. An empty text clears
    // it, and an unknown name raises.
    case bepFieldColBegin: SetReference<TMPrintColumn>(Field, t, &TMPrintField::SetColBegin, &TMPrintBand::ColumnByName); break;
    case bepFieldColEnd: SetReference<TMPrintColumn>(Field, t, &TMPrintField::SetColEnd, &TMPrintBand::ColumnByName); break;
    case bepFieldRowBegin: SetReference<TMPrintRow>(Field, t, &TMPrintField::SetRowBegin, &TMPrintBand::RowByName); break;
    case bepFieldRowEnd: SetReference<TMPrintRow>(Field, t, &TMPrintField::SetRowEnd, &TMPrintBand::RowByName); break;
    case bepFieldStyle: SetReference<TMPrintStyle>(Field, t, &TMPrintField::SetStyle, &TMPrintBand::StyleByName); break;
    case bepFieldFrameLeft:
    case bepFieldFrameTop:
    case bepFieldFrameRight:
    case bepFieldFrameBottom: {
        const int side = Prop - bepFieldFrameLeft;
        Field->SetFrame(side, IntegerOf(t, Field->GetFrame(side)));
        break;
    }
    case bepFieldBackground: Field->SetBackground(YesNoOf(t, Field->Background())); break;
    case bepFieldPPI: Field->SetPPI(IntegerOf(t, Field->PPI())); break;
    case bepFieldOwnerDraw: Field->SetOwnerDraw(YesNoOf(t, Field->OwnerDraw())); break;
    case bepFieldAutoBreak: Field->SetAutoBreak(YesNoOf(t, Field->AutoBreak())); break;
    case bepFieldAdjustRows: Field->SetAdjustRows(YesNoOf(t, Field->AdjustRows())); break;
    case bepFieldStoreDetails: Field->SetStoreDetails(YesNoOf(t, Field->StoreDetails())); break;
    case bepFieldFinallyHidden: Field->SetFinallyHidden(YesNoOf(t, Field->FinallyHidden())); break;
    // Reached by the button properties, such as the colours and the picture, and by properties of
    // other item kinds; the text is ignored and the field stays as it is.
    default: break;
    }
    return false;
}

void FieldPropButtonClick(TMPrintField* Field, TMPrintBandEditorProp Prop, bool Down)
{
    switch (Prop) {
    case bepFieldPPI: Field->SetPPI(Field->PPI() + (Down ? -1 : 1)); break;
    // The lines and picture editors get the field itself, and nothing they return is used here,
    // unlike the colour cases, where this function stores the result.
    case bepFieldLines: EditPrintFieldLines(Field); break;
    case bepFieldPicture: EditPrintFieldPicture(Field); break;
    case bepFieldFrameColor: {
        // The dialog works on a local copy because ShowColorDlg writes through its reference. The
        // field's setter is called only on confirmation, so cancelling causes no change at all.
        TColor color = Field->FrameColor();
        if (ShowColorDlg(color))
            Field->SetFrameColor(color);
        break;
    }
    case bepFieldBackgroundColor: {
        TColor color = Field->BackgroundColor();
        if (ShowColorDlg(color))
            Field->SetBackgroundColor(color);
        break;
    }
    default: break;
    }
}

// --- the colour dialog -------------------------------------------------------------------------------

bool ShowColorDlg(TColor& Color)
{
    // Created without an owner, so the unique_ptr alone is responsible for destroying it.
    auto dialog = std::make_unique<TColorDialog>(nullptr);
    // Set before the dialog is run so that it opens on the caller's present colour.
    dialog->SetColor(Color);
    dialog->SetOptions({cdPreventFullOpen});
    // Sixteen greys to pick from, darkest first.
    static const char* const customColors[] = {
        "ColorA=000000", "ColorB=101010", "ColorC=203040", "ColorD=303030", "ColorE=404040", "ColorF=505050",
        "ColorG=606060", "ColorH=707070", "ColorI=808080", "ColorJ=909090", "ColorK=A0A0A0", "ColorL=B0B0B0",
        "ColorM=C0C0C0", "ColorN=D0D0D0", "ColorO=E0E0E0", "ColorP=F0F0F0"};
    // Emptied first, so that the custom colours are exactly the entries added below, in name=value
    // form from ColorA to ColorP.
    dialog->CustomColors()->Clear();
    for (const char* entry : customColors)
        dialog->CustomColors()->Add(entry);
    // Color is written only past this point, which is what lets callers pass their working value
    // and rely on it after a cancel.
    if (!dialog->Execute())
        return false;
    Color = dialog->Color();
    return true;
}

// --- dispatch by class ------------------------------------------------------------------------------

namespace {
// Tests the class by name, ancestors included, and then casts without a further check. ClassName
// must therefore name T itself: a different name would let an object of an unrelated class be
// treated as a T.
template <class T> T* As(TPersistent* Item, const char* ClassName)
{
    return IsNameOfObjectParentClass(Item, ClassName, true) ? static_cast<T*>(Item) : nullptr;
}
} // namespace

AnsiString ItemPropText(TPersistent* Item, TMPrintBandEditorProp Prop, bool Display)
{
    // The first class that matches decides, and the property is not compared with it here. A
    // column property asked of a row ends in the default case of RowPropText and gives an empty
    // text.
    if (auto* row = As<TMPrintRow>(Item, "TMPrintRow"))
        return RowPropText(row, Prop, Display);
    if (auto* column = As<TMPrintColumn>(Item, "TMPrintColumn"))
        return ColumnPropText(column, Prop, Display);
    if (auto* field = As<TMPrintField>(Item, "TMPrintField"))
        return FieldPropText(field, Prop, Display);
    if (auto* style = As<TMPrintStyle>(Item, "TMPrintStyle"))
        return StylePropText(style, Prop, Display);
    return "";
}

bool ItemPropAcceptText(TPersistent* Item, TMPrintBandEditorProp Prop, const AnsiString& Text, int SelIdx)
{
    // The result of the class's own function is passed on unchanged, and so are its exceptions.
    // The classes are tried in the same order as in ItemPropText, so an item is shown and edited
    // through the same set of functions.
    if (auto* row = As<TMPrintRow>(Item, "TMPrintRow"))
        return RowPropAcceptText(row, Prop, Text, SelIdx);
    if (auto* column = As<TMPrintColumn>(Item, "TMPrintColumn"))
        return ColumnPropAcceptText(column, Prop, Text, SelIdx);
    if (auto* field = As<TMPrintField>(Item, "TMPrintField"))
        return FieldPropAcceptText(field, Prop, Text, SelIdx);
    if (auto* style = As<TMPrintStyle>(Item, "TMPrintStyle"))
        return StylePropAcceptText(style, Prop, Text, SelIdx);
    return false;
}

void ItemPropButtonClick(TPersistent* Item, TMPrintBandEditorProp Prop, bool Down)
{
    // One chain of else branches, so at most one handler runs for a click, and an item of another
    // class falls through without effect.
    if (auto* row = As<TMPrintRow>(Item, "TMPrintRow"))
        RowPropButtonClick(row, Prop, Down);
    else if (auto* column = As<TMPrintColumn>(Item, "TMPrintColumn"))
        ColumnPropButtonClick(column, Prop, Down);
    else if (auto* field = As<TMPrintField>(Item, "TMPrintField"))
        FieldPropButtonClick(field, Prop, Down);
    else if (auto* style = As<TMPrintStyle>(Item, "TMPrintStyle"))
        StylePropButtonClick(style, Prop, Down);
}
