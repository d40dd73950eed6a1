#pragma once
// The report model: a band is a grid of named columns and rows, each with a graphic size in
// tenths of a millimetre and a text-mode size in character cells; it owns named text styles and
// named fields that cover ranges of whole columns and rows.
//
// Every item of the four lists follows one pattern: a name that is empty or an identifier,
// unique in its list ignoring case, found with Find / ByName, an automatic name ("Column" + n)
// when created in a list, and Assign that keeps the own name when the list already has the
// source's name. Values given to the properties are clamped, never refused; only names, indexes
// and look-ups by name raise EMPrintError.

#include <functional>
#include <memory>
#include <vector>

#include "lib/data/Juvfield.h"
#include "lib/print/Mptxcanv.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiGraphics.h"

class TMPrintBand;
class TMPrintColumn;
class TMPrintColumns;
class TMPrintRow;
class TMPrintRows;
class TMPrintStyle;
class TMPrintStyles;
class TMPrintField;
class TMPrintFields;

/// The largest width or height of one column or row, in 0.1 mm or in character cells (100 m or a
/// million cells); a larger value, set or read from a file, stores this.
constexpr int MaxPrintItemSize = 1000000;
/// Sums of sizes (a band's totals, an item's left or top) stop here rather than wrap, leaving
/// room to add them to any place on a page.
constexpr int MaxPrintSizeSum = 1 << 30;

/// Text direction of a field, counter-clockwise in steps of 90 degrees (graphic output only).
enum TMPrintFontRotation { frot0, frot90, frot180, frot270 };

/// The automatic name and the error codes of one kind of band item.
struct TMPrintItemKind {
    const char* AutoNamePrefix;
    const char* ClassName; ///< the class a source must be of (or derive from) for Assign
    int IllegalChar;
    int LeadingDigit;
    int NameInUse;
    int NotAdded;
    int IndexOutOfBounds;
    int NotFound;
};

// --- the named-item pattern ---------------------------------------------------------------------

/// The common part of columns, rows, styles and fields: the name and the band.
class TMPrintNamedItem : public TCollectionItem {
    RTL_CLASS(TMPrintNamedItem, TCollectionItem)

    const AnsiString& Name() const { return FName; }
    /// Renames the item: trimmed, validated, unique in the list ignoring case. Raises the kind's
    /// illegal-character or leading-digit error (argument: the trimmed value) or its name-in-use
    /// error (argument: the value as passed); the name is unchanged then. An empty name clears
    /// the name.
    void SetName(const AnsiString& Value);
    /// Both names, trimmed, are not empty and equal ignoring case.
    static bool IsTheSameName(const AnsiString& A, const AnsiString& B);
    bool HasName(const AnsiString& AName) const { return IsTheSameName(FName, AName); }

    /// The band of the item's list, or null when the item is in no list.
    TMPrintBand* GetBand() const;

    /// The name, or the class name while the name is empty.
    AnsiString GetDisplayName() const override;
    /// "<list path>.<name>" for a named item in a list, else the collection item's own path.
    AnsiString GetNamePath() const override;

    const TMPrintItemKind& Kind() const { return FKind; }

protected:
    TMPrintNamedItem(TCollection* ACollection, const TMPrintItemKind& AKind);

    /// The trimmed name, or raises the kind's illegal-character or leading-digit error with
    /// the name as passed.
    static AnsiString ValidateNameOf(const AnsiString& AName, const TMPrintItemKind& AKind);
    /// Gives the item the first free automatic name of its list; an item in no list keeps no
    /// name.
    void GiveAutomaticName();
    /// The name part of Assign: kept when the own list already has the source's name (this item
    /// included), else taken over, a name that cannot be taken being skipped.
    void AssignName(const TMPrintNamedItem* ASource);
    /// True when the source is of the kind's class or derived from it.
    bool IsOfKind(const TPersistent* ASource) const;

private:
    const TMPrintItemKind& FKind;
    AnsiString FName;
};

/// The common part of the four lists: the band, look-up by name and checked indexes.
class TMPrintItems : public TCollection {
    RTL_CLASS(TMPrintItems, TCollection)

    /// The band (not owned), may be null.
    TMPrintBand* Band() const { return FBand; }
    TPersistent* GetOwner() const override;
    const TMPrintItemKind& Kind() const { return FKind; }

    /// The first item whose name is the same (IsTheSameName), or null; "" finds nothing.
    TMPrintNamedItem* FindItem(const AnsiString& AName) const;
    /// FindItem, or raises the kind's not-found error with the name.
    TMPrintNamedItem* ItemByName(const AnsiString& AName) const;
    /// The item at the index, or raises the kind's index error with the index in decimal.
    TMPrintNamedItem* CheckedItem(int AIndex) const;
    /// A new item at the end; raises the kind's not-added error when none is made.
    TMPrintNamedItem* AddItem();

protected:
    TMPrintItems(TCollectionItemFactory AFactory, TMPrintBand* ABand, const TMPrintItemKind& AKind,
                 const AnsiString& APropName);
    /// Every change of the list or an item asks the band to repaint its design preview.
    void Update(TCollectionItem* AItem) override;

private:
    TMPrintBand* FBand;
    const TMPrintItemKind& FKind;
};

// --- columns ----------------------------------------------------------------------------------

/// A column of a band: a width in 0.1 mm for graphic output and in character cells for text
/// mode. An inactive column takes no space.
class TMPrintColumn : public TMPrintNamedItem {
    RTL_CLASS(TMPrintColumn, TMPrintNamedItem)
    explicit TMPrintColumn(TCollection* ACollection);
    /// Moves the range ends of the band's fields that sit on this column one column towards
    /// their other end, or clears a range that has only this column.
    ~TMPrintColumn() override;

    static const TMPrintItemKind ItemKind;
    /// The trimmed name, or EMPrintError 901 / 902 with the name as passed.
    static AnsiString ValidateName(const AnsiString& AName) { return ValidateNameOf(AName, ItemKind); }

    TMPrintColumns* GetColumns() const;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    int TextWidth() const { return FTextWidth; }
    /// Widths are clamped to 0..MaxPrintItemSize; a change is announced for the whole list.
    void SetTextWidth(int Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int DefaultWidth() const { return FDefaultWidth; }
    int DefaultTextWidth() const { return FDefaultTextWidth; }
    /// Store without any announcement, clamped as the widths.
    void SetDefaultWidth(int Value);
    void SetDefaultTextWidth(int Value);

    /// Sizes that count: 0 while inactive.
    int GetRealWidth() const { return FActive ? FWidth : 0; }
    int GetRealTextWidth() const { return FActive ? FTextWidth : 0; }
    /// The sum of the real sizes of the columns before this one, at most MaxPrintSizeSum.
    int GetLeft() const;
    int GetTextLeft() const;

    /// From another column: the name rule, then the sizes and the active flag, quietly.
    void Assign(const TPersistent* Source) override;

private:
    bool FActive = true;
    int FTextWidth = 1;
    int FWidth = 100;
    int FDefaultWidth = 100;
    int FDefaultTextWidth = 1;
};

class TMPrintColumns : public TMPrintItems {
    RTL_CLASS(TMPrintColumns, TMPrintItems)
    explicit TMPrintColumns(TMPrintBand* ABand);

    /// EMPrintError 905 with the index for a bad index.
    TMPrintColumn* GetColumns(int Index) const { return static_cast<TMPrintColumn*>(CheckedItem(Index)); }
    void SetColumns(int Index, const TMPrintColumn* Value) { GetColumns(Index)->Assign(Value); }
    /// EMPrintError 904 when no column is made.
    TMPrintColumn* Add() { return static_cast<TMPrintColumn*>(AddItem()); }
    TMPrintColumn* Find(const AnsiString& AName) const { return static_cast<TMPrintColumn*>(FindItem(AName)); }
    /// EMPrintError 906 with the name when there is none.
    TMPrintColumn* ByName(const AnsiString& AName) const { return static_cast<TMPrintColumn*>(ItemByName(AName)); }
};

// --- rows -----------------------------------------------------------------------------------------

/// A row of a band: a height in 0.1 mm and in text lines. Rows crossed by fields with
/// AdjustRows grow to the space those fields need each time the band is placed.
class TMPrintRow : public TMPrintNamedItem {
    RTL_CLASS(TMPrintRow, TMPrintNamedItem)
    explicit TMPrintRow(TCollection* ACollection);
    /// Drops the auto-adjusting list and moves or clears the field range ends on this row.
    ~TMPrintRow() override;

    static const TMPrintItemKind ItemKind;
    /// The trimmed name, or EMPrintError 911 / 912 with the name as passed.
    static AnsiString ValidateName(const AnsiString& AName) { return ValidateNameOf(AName, ItemKind); }

    TMPrintRows* GetRows() const;

    bool Active() const { return FActive; }
    /// Size and activity changes are announced for the whole list without rebuilding the
    /// auto-adjusting field lists. Heights are clamped to 0..MaxPrintItemSize.
    void SetActive(bool Value);
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int DefaultHeight() const { return FDefaultHeight; }
    int DefaultTextHeight() const { return FDefaultTextHeight; }
    void SetDefaultHeight(int Value);
    void SetDefaultTextHeight(int Value);

    int GetRealHeight() const { return FActive ? FHeight : 0; }
    int GetRealTextHeight() const { return FActive ? FTextHeight : 0; }
    /// The sum of the real sizes of the rows above this one, at most MaxPrintSizeSum.
    int GetTop() const;
    int GetTextTop() const;

    /// The fields that decide this row's automatic height, in list order (not owned); empty
    /// when there are none.
    const std::vector<TMPrintField*>& AutoAdjustingFields() const { return FAutoFields; }
    void ClearAutoAdjustingFields();
    /// Rebuilds the list from the band's fields with AdjustRows whose row range holds this row.
    void SaveAutoAdjustingFields();
    /// AdjustToFields over the auto-adjusting fields, when there are any.
    void AutoAdjustToFields(bool ATextMode, bool AFromDefault);
    /// Sets the text height (ATextMode) or height to the largest height the fields need,
    /// starting from the default height when AFromDefault, else from 0.
    void AdjustToFields(TMPrintField* const* Fields, int Count, bool ATextMode, bool AFromDefault);

    void Assign(const TPersistent* Source) override;

private:
    friend class TMPrintField;
    void ChangedKeepingAutoFields();

    bool FActive = true;
    int FTextHeight = 1;
    int FDefaultTextHeight = 1;
    int FHeight = 100;
    int FDefaultHeight = 100;
    std::vector<TMPrintField*> FAutoFields;
};

class TMPrintRows : public TMPrintItems {
    RTL_CLASS(TMPrintRows, TMPrintItems)
    explicit TMPrintRows(TMPrintBand* ABand);

    TMPrintRow* GetRows(int Index) const { return static_cast<TMPrintRow*>(CheckedItem(Index)); }
    void SetRows(int Index, const TMPrintRow* Value) { GetRows(Index)->Assign(Value); }
    TMPrintRow* Add() { return static_cast<TMPrintRow*>(AddItem()); }
    TMPrintRow* Find(const AnsiString& AName) const { return static_cast<TMPrintRow*>(FindItem(AName)); }
    TMPrintRow* ByName(const AnsiString& AName) const { return static_cast<TMPrintRow*>(ItemByName(AName)); }

    /// While disabled (counted), changes of the list do not rebuild the auto-adjusting lists.
    void DisableSavingAutoAdjustFields() { ++FSavingDisabled; }
    void EnableSavingAutoAdjustFields() { --FSavingDisabled; }
    int SavingDisabledCount() const { return FSavingDisabled; }

protected:
    /// A change of the whole list rebuilds every row's auto-adjusting list (unless disabled).
    void Update(TCollectionItem* AItem) override;

private:
    int FSavingDisabled = 0;
};

// --- styles -----------------------------------------------------------------------------------------

/// How the text of a field looks: the graphic font, line pitch, inner margins, character pitch,
/// line breaking and the text-mode attributes.
class TMPrintStyle : public TMPrintNamedItem {
    RTL_CLASS(TMPrintStyle, TMPrintNamedItem)
    explicit TMPrintStyle(TCollection* ACollection);
    /// Leaves every field of the band that used this style without one.
    ~TMPrintStyle() override;

    static const TMPrintItemKind ItemKind;
    static AnsiString ValidateName(const AnsiString& AName) { return ValidateNameOf(AName, ItemKind); }

    TMPrintStyles* GetStyles() const;

    /// The owned font; any change of it is announced as a change of the style.
    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont* Value);
    double Spacing() const { return FSpacing; }
    /// Rounded to 2 decimals, then clamped to 0..3.
    void SetSpacing(double Value);
    /// 0 left, 1 top, 2 right, 3 bottom; 0 for another index.
    double GetMargin(int Index) const;
    /// Another index is ignored; rounded to 2 decimals and clamped to 0..3.
    void SetMargin(int Index, double Value);
    double LeftMargin() const { return FMargins[0]; }
    double TopMargin() const { return FMargins[1]; }
    double RightMargin() const { return FMargins[2]; }
    double BottomMargin() const { return FMargins[3]; }
    int FontQuality() const { return FFontQuality; }
    void SetFontQuality(int Value);
    TFontStyles TextModeStyle() const { return FTextModeStyle; }
    void SetTextModeStyle(TFontStyles Value);
    int BreakFactor() const { return FBreakFactor; }
    void SetBreakFactor(int Value);
    double CharSpacing() const { return FCharSpacing; }
    void SetCharSpacing(double Value);

    /// From another style: the name rule, the font and every value as it is.
    void Assign(const TPersistent* Source) override;

private:
    void FontChange(TObject* Sender);

    std::unique_ptr<TFont> FFont;
    double FSpacing = 1;
    double FMargins[4] = {0, 0, 0, 0};
    int FFontQuality = 0;
    TFontStyles FTextModeStyle;
    int FBreakFactor = 5;
    double FCharSpacing = 0;
};

class TMPrintStyles : public TMPrintItems {
    RTL_CLASS(TMPrintStyles, TMPrintItems)
    explicit TMPrintStyles(TMPrintBand* ABand);

    TMPrintStyle* GetStyles(int Index) const { return static_cast<TMPrintStyle*>(CheckedItem(Index)); }
    void SetStyles(int Index, const TMPrintStyle* Value) { GetStyles(Index)->Assign(Value); }
    TMPrintStyle* Add() { return static_cast<TMPrintStyle*>(AddItem()); }
    TMPrintStyle* Find(const AnsiString& AName) const { return static_cast<TMPrintStyle*>(FindItem(AName)); }
    TMPrintStyle* ByName(const AnsiString& AName) const { return static_cast<TMPrintStyle*>(ItemByName(AName)); }
};

// --- fields ---------------------------------------------------------------------------------------

/// One custom stored value of a field: a name and an integer.
struct TMPrintStoredValue {
    AnsiString Name;
    int Value;
    bool operator==(const TMPrintStoredValue&) const = default;
};

/// The unit of content of a band: a rectangle of whole columns and rows with text lines, a
/// picture, frames and a background, painted with a style of the own band.
class TMPrintField : public TMPrintNamedItem {
    RTL_CLASS(TMPrintField, TMPrintNamedItem)
    explicit TMPrintField(TCollection* ACollection);
    /// Leaves the rows' auto-adjusting lists.
    ~TMPrintField() override;

    static const TMPrintItemKind ItemKind;
    static AnsiString ValidateName(const AnsiString& AName) { return ValidateNameOf(AName, ItemKind); }

    TMPrintFields* GetFields() const;

    /// The text, one entry per line (owned); a change of it is a change of the field.
    TStringList* Lines() const { return FLines.get(); }
    /// Copies the lines (null clears them).
    void SetLines(const TStrings* Value);

    /// Text-mode frame lines: 0 none, 1 single, 2 double; indexes 0 left, 1 top, 2 right,
    /// 3 bottom.
    int GetTextFrame(int Index) const;
    void SetTextFrame(int Index, int Value);
    TMAlignment AlignmentH() const { return FAlignmentH; }
    void SetAlignmentH(TMAlignment Value);
    TMAlignment AlignmentV() const { return FAlignmentV; }
    void SetAlignmentV(TMAlignment Value);
    TMPrintFontRotation Rotation() const { return FRotation; }
    void SetRotation(TMPrintFontRotation Value);

    /// The range ends: both null or both set. A setter takes the own band's item of the given
    /// item's name (null when there is none or the field is in no band).
    TMPrintColumn* ColBegin() const { return FColBegin; }
    TMPrintColumn* ColEnd() const { return FColEnd; }
    TMPrintRow* RowBegin() const { return FRowBegin; }
    TMPrintRow* RowEnd() const { return FRowEnd; }
    void SetColBegin(TMPrintColumn* Value);
    void SetColEnd(TMPrintColumn* Value);
    void SetRowBegin(TMPrintRow* Value);
    void SetRowEnd(TMPrintRow* Value);

    bool AdjustRows() const { return FAdjustRows; }
    void SetAdjustRows(bool Value);

    /// Graphic frame lines: 0 off, 1 on.
    int GetFrame(int Index) const;
    void SetFrame(int Index, int Value);
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor Value);
    bool Background() const { return FBackground; }
    void SetBackground(bool Value);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor Value);
    /// The owned picture; a change of it is a change of the field.
    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(const TPicture* Value);
    int PPI() const { return FPPI; }
    /// Clamped to 25..600.
    void SetPPI(int Value);
    TMPrintStyle* Style() const { return FStyle; }
    void SetStyle(TMPrintStyle* Value);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    bool AutoBreak() const { return FAutoBreak; }
    void SetAutoBreak(bool Value);
    bool StoreDetails() const { return FStoreDetails; }
    void SetStoreDetails(bool Value);
    bool FinallyHidden() const { return FFinallyHidden; }
    void SetFinallyHidden(bool Value);
    /// Clamped to 0..100.
    int GetTextDistance(int Index) const;
    void SetTextDistance(int Index, int Value);
    /// Clamped to 0..10000.
    int GetDistance(int Index) const;
    void SetDistance(int Index, int Value);

    /// Set by the host for the record being placed; the field then needs no space and is left
    /// out of the placed band. Not stored, not copied.
    bool RecordHidden = false;

    // --- geometry ---

    /// The field's rectangle in 0.1 mm from the band's top left corner; (-1, -1, -1, -1) and
    /// false without a complete range. True when it has positive width and height.
    bool GetPosition(TRect& ARect) const;
    /// The same in character cells.
    bool GetTextPosition(TRect& ARect) const;
    /// The summed real sizes of the range's columns and rows (text mode: cells); 0 without a
    /// range or band.
    void ComputeAvailableSpace(int& AWidth, int& AHeight, bool ATextMode) const;

    // --- text layout ---

    /// Fills AStrings (cleared first; may be null except for fixed-pitch breaking) with the lines
    /// as printed: Lines as they are, or broken to the field's width when AutoBreak is set.
    /// Returns their number.
    int ComputeTrueLines(TStrings* AStrings, bool ATextMode);
    /// Breaks every line of Lines to AWidth, appending the pieces to AStrings (may be null);
    /// returns their number. With a canvas AWidth is in its pixels, without one in characters.
    int AutoBreakLines(TStrings* AStrings, int AWidth, TCanvas* ACanvas) const;
    /// The space the field's text and picture need: 0.1 mm, or characters and lines in text
    /// mode. 0 x 0 while RecordHidden is set.
    void ComputeRequiredSpace(int& AWidth, int& AHeight, bool ATextMode);

    // --- painting ---

    /// Draws the field on a graphic canvas in the order background, picture, frames, text.
    /// ARect is the field's rectangle in 0.1 mm, already moved to the band's place; AXPPI and
    /// AYPPI the device's pixels per inch; AClip a clip rectangle in device pixels (null: the
    /// canvas's own). An owner-drawn field is handed to the band's OnOwnerDraw instead.
    void Paint(TCanvas* ACanvas, const TRect& ARect, int AXPPI, int AYPPI, TMPrintContext AContext,
               const TRect* AClip);
    /// Sets AFont to the style's font for a device of APPI pixels per inch (vertical), turned by
    /// Rotation. The field must have a style.
    void PrepareFont(TFont* AFont, int APPI) const;
    /// Draws the field into the character map: frame arms first, then the text. ARect is in
    /// character cells, already moved to the band's place.
    void TextPaint(TMPrintCharMap* ACharMap, const TRect& ARect);

    // --- stored form ---

    /// The custom stored values after the published properties: the indexes of the range ends
    /// and the style, written when the field has them (with an ancestor: when they differ from
    /// the ancestor's).
    std::vector<TMPrintStoredValue> GetStoredValues(const TMPrintField* AAncestor = nullptr) const;
    /// Reads one custom stored integer ("ColBeginIndex", "ColEndIndex", "RowBeginIndex",
    /// "RowEndIndex", "StyleIndex", "AdjustRowIndex"); an index out of range sets null. Returns
    /// false for a name it does not know.
    bool ReadStoredValue(const AnsiString& AName, int AValue);
    /// Reads the text-mode attributes of older projects ("TextFontStyle"): a set of identifiers.
    /// A non-empty set gives a field without a style the band's first style with exactly those
    /// attributes, or a new style with them.
    void ReadTextFontStyle(const std::vector<AnsiString>& AIdentifiers);

    /// From another field: the name rule, then every property; range ends and style by name in
    /// the own band. RecordHidden is not copied.
    void Assign(const TPersistent* Source) override;

private:
    enum TRangeEnd { reColBegin, reColEnd, reRowBegin, reRowEnd };
    /// The text step of Paint; R in device pixels.
    void PaintText(TCanvas* ACanvas, const TRect& R, int AXPPI, int AYPPI, TMPrintContext AContext);
    /// The picture and the frame steps of Paint; R in device pixels.
    void PaintPicture(TCanvas* ACanvas, const TRect& R, int AXPPI, int AYPPI);
    void PaintFrames(TCanvas* ACanvas, const TRect& R, int AXPPI, int AYPPI, TMPrintContext AContext);
    /// The steps of TextPaint: the frame lines, then the text lines.
    void TextPaintFrames(TMPrintCharMap* ACharMap, const TRect& ARect);
    void TextPaintLines(TMPrintCharMap* ACharMap, const TRect& ARect);
    void SetRangeEnd(TRangeEnd AEnd, TMPrintNamedItem* Value);
    void RebuildRowsOfBand();
    void RebuildRowsOfRange();
    void ContentChanged(TObject* Sender);

    std::unique_ptr<TStringList> FLines;
    int FTextFrames[4] = {0, 0, 0, 0};
    TMAlignment FAlignmentH = maLeftTop;
    TMAlignment FAlignmentV = maLeftTop;
    TMPrintFontRotation FRotation = frot0;
    TMPrintColumn* FColBegin = nullptr;
    TMPrintColumn* FColEnd = nullptr;
    TMPrintRow* FRowBegin = nullptr;
    TMPrintRow* FRowEnd = nullptr;
    bool FAdjustRows = false;
    int FFrames[4] = {0, 0, 0, 0};
    TColor FFrameColor = 0;
    bool FBackground = false;
    TColor FBackgroundColor = 16777215;
    std::unique_ptr<TPicture> FPicture;
    /// The pictures as last copied onto a page that keeps vectors, the latest first: one is copied
    /// again when the picture comes out the same, so that the document holds it once.
    std::vector<std::unique_ptr<TBitmap>> FPictureImages;
    int FPPI = 150;
    TMPrintStyle* FStyle = nullptr;
    bool FOwnerDraw = false;
    bool FAutoBreak = false;
    bool FStoreDetails = true;
    bool FFinallyHidden = false;
    int FTextDistances[4] = {0, 0, 0, 0};
    int FDistances[4] = {0, 0, 0, 0};
};

class TMPrintFields : public TMPrintItems {
    RTL_CLASS(TMPrintFields, TMPrintItems)
    explicit TMPrintFields(TMPrintBand* ABand);

    TMPrintField* GetFields(int Index) const { return static_cast<TMPrintField*>(CheckedItem(Index)); }
    void SetFields(int Index, const TMPrintField* Value) { GetFields(Index)->Assign(Value); }
    TMPrintField* Add() { return static_cast<TMPrintField*>(AddItem()); }
    TMPrintField* Find(const AnsiString& AName) const { return static_cast<TMPrintField*>(FindItem(AName)); }
    TMPrintField* ByName(const AnsiString& AName) const { return static_cast<TMPrintField*>(ItemByName(AName)); }
};

// --- the band -------------------------------------------------------------------------------------

class TMPrintDocument;
class TMPrintRecordDescription;
class TFmMPrintBandEditor;
class TMCustomDataSet;
class TMField;

/// Fired around the placing of a band as a record of a document.
using TMPrintBandPlacementEvent = std::function<void(
    TMPrintBand* Sender, TMPrintDocument* APrintDoc, const TMPrintRecordDescription& ADescription)>;
/// Draws a field whose OwnerDraw is set; the arguments are those the field's Paint received.
using TMPrintBandOwnerDrawEvent
    = std::function<void(TMPrintBand* Sender, TMPrintField* AField, TCanvas* ACanvas, const TRect& ARect,
                         int AXPPI, int AYPPI, TMPrintContext AContext, const TRect* ARClip)>;

/// A report layout: columns, rows, styles and fields, owned in four lists.
/// What a band asks of the designer open on it (TFmMPrintBandEditor): the band's model needs
/// nothing more of the window layer's forms.
class TMPrintBandView {
public:
    /// Repaints what shows AItem (null: everything).
    virtual void InvalidateSelection(TPersistent* AItem) = 0;

protected:
    ~TMPrintBandView() = default;
};

class TMPrintBand : public TComponent {
    RTL_CLASS(TMPrintBand, TComponent)
    explicit TMPrintBand(TComponent* AOwner);
    ~TMPrintBand() override;

    /// Fired before the band is placed as a record or measured.
    TMPrintBandPlacementEvent OnPlacement;
    /// Fired for every placed record of the band by the second pass over a finished document.
    TMPrintBandPlacementEvent OnModification;
    /// Fired each time a placed record's stored state is put back before painting.
    TMPrintBandPlacementEvent OnRestore;
    /// Draws the fields whose OwnerDraw is set.
    TMPrintBandOwnerDrawEvent OnOwnerDraw;

    /// Copy the given list in (null is ignored).
    void SetColumns(const TMPrintColumns* Value);
    void SetRows(const TMPrintRows* Value);
    void SetStyles(const TMPrintStyles* Value);
    void SetFields(const TMPrintFields* Value);

    TMPrintColumns* Columns() const { return FColumns.get(); }
    TMPrintRows* Rows() const { return FRows.get(); }
    TMPrintStyles* Styles() const { return FStyles.get(); }
    TMPrintFields* Fields() const { return FFields.get(); }

    TMPrintColumn* FindColumn(const AnsiString& AName) const { return FColumns->Find(AName); }
    TMPrintRow* FindRow(const AnsiString& AName) const { return FRows->Find(AName); }
    TMPrintStyle* FindStyle(const AnsiString& AName) const { return FStyles->Find(AName); }
    TMPrintField* FindField(const AnsiString& AName) const { return FFields->Find(AName); }
    /// The item or the list's not-found error (906, 916, 919, 926).
    TMPrintColumn* ColumnByName(const AnsiString& AName) const { return FColumns->ByName(AName); }
    TMPrintRow* RowByName(const AnsiString& AName) const { return FRows->ByName(AName); }
    TMPrintStyle* StyleByName(const AnsiString& AName) const { return FStyles->ByName(AName); }
    TMPrintField* FieldByName(const AnsiString& AName) const { return FFields->ByName(AName); }

    /// Sums of the real sizes (inactive items count 0), at most MaxPrintSizeSum.
    int GetTotalWidth() const;
    int GetTotalHeight() const;
    int GetTextTotalWidth() const;
    int GetTextTotalHeight() const;

    bool TextCondensed() const { return FTextCondensed; }
    void SetTextCondensed(bool Value);
    /// Set by every change of the lists and of TextCondensed.
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    /// Empties fields, styles, rows and columns (in this order); TextCondensed false.
    void ClearAll();
    /// Makes this band a copy of ASource (empty for null); events, name and Modified are not
    /// copied.
    void ForceAssign(const TMPrintBand* ASource);

    /// A change of the item (null: of a whole list): Modified, and the open designer repaints it.
    void InvalidateDesignPreview(TPersistent* AItem);
    /// The designer open on the band (not owned), or null; set for the time it runs.
    TFmMPrintBandEditor* Designer() const { return FDesigner; }
    void SetDesigner(TFmMPrintBandEditor* Value);

    // --- painting ---

    /// Paints every field with a defined text position into the map, moved by AX columns and
    /// AY lines.
    void TextPaint(TMPrintCharMap* AMap, int AX, int AY);
    /// Paints every field with a defined position, moved by AX, AY (0.1 mm), on the canvas.
    /// Fields marked FinallyHidden are left out when printing through the driver.
    void Paint(TCanvas* ACanvas, int AX, int AY, int AXPPI, int AYPPI, TMPrintContext AContext,
               const TRect* AClip);

    // --- designed sizes ---

    /// Every column's default widths := its current ones.
    void StoreDefaultColumnWidths();
    /// Every column's widths := its default ones, in one update of the columns.
    void RestoreDefaultColumnWidths();
    void StoreDefaultRowHeights();
    /// Every row's heights := its default ones, in one update and without rebuilding the
    /// auto-adjusting lists meanwhile.
    void RestoreDefaultRowHeights();
    /// Scales the column widths so that the active ones add up to ANewWidth; nothing for a band
    /// of total width below 1.
    void AdjustColumnsToNewWidth(int ANewWidth);

    // --- record-set binding ---

    /// Binds every print field to the record-set field of the same name (null: unbinds all).
    /// The record set and its fields are borrowed and must outlive the binding.
    void BindFieldsByName(TMCustomDataSet* ADataSet);
    void UnbindFields() { BindFieldsByName(nullptr); }
    /// The bound print fields' Lines := the display text of their record-set field in the
    /// current row.
    void PrepareBoundFields();
    /// The bound print fields, in list order; empty while nothing is bound.
    const std::vector<TMPrintField*>& BoundFields() const { return FBoundPrintFields; }

    // --- stored form ---

    /// The band as a component stream: "TPF0", the class and component name, then Tag and the
    /// published properties (Columns, Rows, Styles, Fields, TextCondensed).
    AnsiString WriteComponent() const;
    /// Reads a stream made by WriteComponent into this band (normally an empty one), then
    /// ReadState. Raises EReadError for a stream it cannot read.
    void ReadComponent(const AnsiString& AStream);
    /// Runs after the band has been read: the current sizes become the defaults and the rows
    /// rebuild their auto-adjusting lists.
    virtual void ReadState();

    /// The canvas the fields measure their text on (owned).
    TCanvas* MeasureCanvas() const { return FMeasureCanvas.get(); }

    /// True while the band's destructor runs: items then leave each other alone.
    bool Destroying() const { return FDestroying; }

private:
    friend class TMPrintField;
    /// Drops a field that leaves the list from the bindings.
    void ForgetBoundField(TMPrintField* AField);

    std::unique_ptr<TCanvas> FMeasureCanvas;
    std::unique_ptr<TMPrintColumns> FColumns;
    std::unique_ptr<TMPrintRows> FRows;
    std::unique_ptr<TMPrintStyles> FStyles;
    std::unique_ptr<TMPrintFields> FFields;
    bool FTextCondensed = false;
    bool FModified = false;
    bool FDestroying = false;
    TFmMPrintBandEditor* FDesigner = nullptr; // not owned
    TMPrintBandView* FDesignerView = nullptr;  // the same designer, as the band sees it
    std::vector<TMPrintField*> FBoundPrintFields; // not owned
    std::vector<TMField*> FBoundDataFields;       // not owned, at the same positions
};

// --- the project file --------------------------------------------------------------------------

class TMFile;

/// Named bands kept in one project file, read and written entry by entry, and an in-memory list
/// of bands with their names for loading and saving the whole project at once. The file is
/// opened for each operation and closed again before it returns.
///
/// The file: the line "Jw5PrintProject", then entries to its end, each an entry line (the
/// stream's length N as exactly 8 decimal digits and the band's name), N bytes of the band's
/// component stream and CR LF. The first damaged entry ends what a reader sees.
class TMPrintProject : public TComponent {
    RTL_CLASS(TMPrintProject, TComponent)
    explicit TMPrintProject(TComponent* AOwner);
    ~TMPrintProject() override;

    const AnsiString& Path() const;
    void SetPath(const AnsiString& Value);
    /// Handed to the band designer: only the text lines of fields may be edited.
    bool LinesOnly = false;

    /// A band name made of "A-Z a-z 0-9 _" only: trimmed, Polish letters folded, other
    /// characters dropped, "_" put before a leading digit. May be empty.
    static AnsiString ValidateBandName(const AnsiString& AName);

    // --- the file (each operation opens and closes it) ---

    /// Clears ANames and fills it with the names of the readable entries in file order; 0 for a
    /// file that does not exist. EMPrintError 961 for a bad header.
    int ReadBandNames(TStrings* ANames);
    /// Reads the entry of that name into ABand, whose events are kept. Returns whether it was
    /// found; with ARequired, EMPrintError 962 (argument the repaired name) when it was not.
    /// A missing file raises the file component's error, a bad header 961.
    bool ReadBand(TMPrintBand* ABand, const AnsiString& AName, bool ARequired);
    /// Stores ABand under that name, replacing an entry of the same name; the file is created
    /// when missing. EMPrintError 963 when the name repairs to empty, 961 (nothing written) for
    /// a non-empty file that is not a project file, 966 (nothing written) for a band whose
    /// stream is longer than 99 999 999 bytes.
    void WriteBand(TMPrintBand* ABand, const AnsiString& AName);
    /// Removes the entry of that name and cuts off a damaged tail; true when one was found.
    bool DeleteBand(const AnsiString& AName);

    // --- entry parts, with the file open ---

    /// Reads the first line; EMPrintError 961 with Path when it does not begin with the header.
    void VerifyHeader();
    /// Writes the header line at offset 0.
    void WriteHeader();
    /// Reads one entry line at the position; false when there is none. Raises the value tools'
    /// format error when the first 8 characters are not all digits.
    bool ReadBandDescription(int& ALength, AnsiString& AName);
    /// Writes an entry line at the position; EMPrintError 966 with the repaired name for a length
    /// outside 0..99 999 999, 963 with Path for a name that repairs to empty.
    void WriteBandDescription(int ALength, const AnsiString& AName);

    // --- the in-memory bands ---

    int GetBandCount() const { return int(FBands.size()); }
    /// The band at AIndex (owned by the project); EListError outside the range.
    TMPrintBand* GetBands(int AIndex) const;
    AnsiString GetBandNames(int AIndex) const;
    /// Renames the band with the repaired name; EMPrintError 964 when another band has it.
    void SetBandNames(int AIndex, const AnsiString& AName);
    /// A new empty band at the end, named "".
    TMPrintBand* CreateBand();
    void DestroyBand(int AIndex);
    /// Destroys the bands from the last to the first.
    void ClearBands();
    /// The first band whose trimmed name equals the trimmed AName ignoring case; null for an
    /// empty name or none.
    TMPrintBand* FindBand(const AnsiString& AName) const;
    /// FindBand, or EMPrintError 965 with AName.
    TMPrintBand* BandByName(const AnsiString& AName) const;
    /// Both indexes clamped to the bands; swaps two different bands with their names.
    void ExchangeBands(int AIndex1, int AIndex2);
    /// Replaces the bands with all bands of the file.
    void LoadAllBands();
    /// Makes the file hold exactly the project's bands, in project order.
    void SaveAllBands();

    /// Opens the band designer modally on ABand (borrowed) with LinesOnly and returns whether
    /// the band was modified there; false at once while the project or the band is being
    /// destroyed.
    bool ShowBandEditor(TMPrintBand* ABand);

private:
    void OpenFile(bool AReadOnly);
    /// Walks the entries from the position after the header; see the source.
    template <class Entry> void WalkEntries(Entry AEntry);
    void CheckIndex(int AIndex) const;

    std::unique_ptr<TMFile> FFile;
    std::vector<std::unique_ptr<TMPrintBand>> FBands;
    std::vector<AnsiString> FNames;
};
