#pragma once
// Configuration parameters: named values kept as text, with typed access and the edit settings
// that a property sheet (the configuration grid) uses to show and edit them.
//
//     TMConfig cfg(nullptr);
//     TMCfgParam* p = cfg.Params()->Add();
//     p->SetTitle("Szerokość papieru");     // the name becomes "Szerokoscpapieru"
//     p->SetAsFloat(2.5);                   // Value "2,5" with the locale's separator
//     double w = cfg.ParamByName("szerokoscpapieru")->GetAsFloat();
//
// The unit reads and writes no file or settings key; storing a configuration is the host's
// business. Failures of names, indexes and look-ups raise EMCtrlsError 521..526; failed value
// conversions never raise (decoding gives 0, an unformattable value is stored as empty text).

#include <functional>
#include <memory>
#include <vector>

#include "lib/data/Juvfield.h"
#include "lib/grid/Ucstgrid.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlStrings.h"

class TJuvSetOfIntegers;
class TMCfgParam;
class TMCfgParams;
class TMConfig;

using TMCfgParamGetTextEvent = std::function<void(TMCfgParam* Sender, AnsiString& Text, bool DisplayText)>;
using TMCfgParamSetTextEvent = std::function<void(TMCfgParam* Sender, const AnsiString& Text, int DropPos)>;
using TMCfgParamNotifyEvent = std::function<void(TMCfgParam* Sender)>;
using TMCfgParamSetDateTimeEvent = std::function<void(TMCfgParam* Sender, TDateTime DT)>;
using TMCfgParamPrepareCalendarEvent = std::function<void(TMCfgParam* Sender, TMCalendarData& CalData)>;
using TMCfgParamGetBoldDaysEvent
    = std::function<void(TMCfgParam* Sender, int Year, int Month, TJuvSetOfIntegers* BoldDays)>;
using TMCfgParamBtnClickEvent = std::function<void(TMCfgParam* Sender, bool& Down)>;
using TMCfgParamGetCheckStateEvent = std::function<void(TMCfgParam* Sender, bool& AChecked, bool& AEnabled)>;
/// Stores a value of DataType (the slot of that type; the others are empty and 0) into Value.
using TMCfgParamEncodeEvent = std::function<void(TMCfgParam* Sender, TMFieldType DataType, const AnsiString& AString,
    int AInteger, double AFloat, long double AExtended, TDateTime ADateTime)>;
/// Reads Value into the out slot of DataType (all slots come preset to empty and 0).
using TMCfgParamDecodeEvent = std::function<void(TMCfgParam* Sender, TMFieldType DataType, AnsiString& AString,
    int& AInteger, double& AFloat, long double& AExtended, TDateTime& ADateTime)>;
using TMConfigDeleteDataEvent = std::function<void(TMConfig* Sender, void* Data)>;

/// One named configuration value. Created by its collection (TMCfgParams::Add), which owns it.
class TMCfgParam : public TCollectionItem {
    RTL_CLASS(TMCfgParam, TCollectionItem)
    /// Empty texts, the defaults below and an empty drop list; announces a change of the whole
    /// collection so that attached grids re-count their rows.
    explicit TMCfgParam(TCollection* collection);
    /// Hands a non-null Data to the configuration's OnDeleteData.
    ~TMCfgParam() override;

    /// Host data, not owned; given to TMConfig::OnDeleteData when the parameter dies.
    void* Data = nullptr;
    /// Free for the host.
    int Tag = 0;

    TMCfgParamGetTextEvent OnGetText;
    TMCfgParamSetTextEvent OnSetText;
    TMCfgParamNotifyEvent OnPrepareDropList;
    TMCfgParamSetDateTimeEvent OnSetDateTime;
    TMCfgParamPrepareCalendarEvent OnPrepareCalendar;
    TMCfgParamBtnClickEvent OnBtnClick;
    TMCfgParamGetCheckStateEvent OnGetCheckState;
    TMCfgParamEncodeEvent OnEncode;
    TMCfgParamDecodeEvent OnDecode;
    TMCfgParamGetBoldDaysEvent OnGetBoldDays;

    /// The collection and its configuration; null outside them.
    TMCfgParams* GetCfgParams() const;
    TMConfig* GetConfig() const;

    // --- name and title ---

    const AnsiString& Name() const { return FName; }
    /// Renames (trimmed). Raises EMCtrlsError 521/522 for an invalid name and 523 (argument:
    /// the name as given) when another parameter of the collection bears it, ignoring case.
    /// A title that was empty with no name, or that equalled the old name, follows the new name.
    void SetName(const AnsiString& name);
    /// The trimmed name; 521 for a character other than A-Z, a-z, 0-9 and "_", 522 for a leading
    /// digit (argument: the name). An empty name passes.
    static AnsiString ValidateName(const AnsiString& name);
    /// Trimmed, case-insensitive equality; an empty name matches nothing.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }

    const AnsiString& Title() const { return FTitle; }
    /// Sets the title; a parameter without a name takes one derived from the title when that
    /// name is valid and free (never raises for the name).
    void SetTitle(const AnsiString& text);

    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;

    // --- value and edit settings ---

    const AnsiString& Value() const { return FValue; }
    void SetValue(const AnsiString& text);

    bool Visible() const { return FVisible; }
    /// Visibility changes the rows of the attached grids.
    void SetVisible(bool value);
    /// Position among the visible parameters; -1 when invisible or outside a collection.
    int GetVisibleIndex() const;

    TMAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TMAlignment value);
    int EditLimit() const { return FEditLimit; }
    /// 0 = no limit; a negative value stores 0.
    void SetEditLimit(int value);
    const AnsiString& EditMask() const { return FEditMask; }
    void SetEditMask(const AnsiString& value);
    TMEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TMEditStyle value);
    bool AllowEdit() const { return FAllowEdit; }
    void SetAllowEdit(bool value);
    /// Owned by the parameter.
    TStringList* DropList() const { return FDropList.get(); }
    /// Copies the lines of `list` (not owned; null changes nothing but the announcement).
    void SetDropList(const TStrings* list);
    int DropDownRows() const { return FDropDownRows; }
    /// A value below 1 stores 1.
    void SetDropDownRows(int value);

    // --- typed access ---
    // The getters go through OnDecode, the setters through OnEncode, when assigned; else through
    // the built-in encoding. While a handler runs its event is unassigned, so a handler that uses
    // this parameter's typed access gets the built-in conversion.

    AnsiString GetAsString();
    int GetAsInteger();
    double GetAsFloat();
    long double GetAsExtended();
    TDateTime GetAsDateTime();
    void SetAsString(const AnsiString& value);
    void SetAsInteger(int value);
    void SetAsFloat(double value);
    void SetAsExtended(long double value);
    void SetAsDateTime(TDateTime value);

    /// The built-in encoding of the slot of DataType into Value (through SetValue): text as it
    /// is, integers in decimal, floats with up to 12 decimals and the locale's separator,
    /// date-times as 17 digits (year to millisecond); a value that cannot be formatted stores "".
    void DefaultEncode(TMFieldType dataType, const AnsiString& aString, int aInteger, double aFloat,
        long double aExtended, TDateTime aDateTime);
    /// The built-in decoding of Value into the slot of DataType; text that is no value of the
    /// type gives 0. The other slots are left as they are.
    void DefaultDecode(TMFieldType dataType, AnsiString& aString, int& aInteger, double& aFloat,
        long double& aExtended, TDateTime& aDateTime) const;

    // --- editor hooks (what the configuration grid asks) ---

    /// OnGetText (Text preset empty) when assigned, else GetAsString.
    AnsiString GetEditText();
    AnsiString GetDisplayText();
    /// OnSetText(text, -1) when assigned, else SetAsString.
    void SetEditText(const AnsiString& text);
    /// OnPrepareDropList, then `strings` (not owned; may be null) takes the drop list's lines.
    void GetDropList(TStrings* strings, int& dropDownRows);
    /// OnSetText(text, index) when assigned, else SetAsString.
    void SetFromDropList(const AnsiString& text, int index);
    /// OnSetDateTime when assigned, else SetAsDateTime.
    void SetFromDateTimeEditor(TDateTime dt);
    void PrepareCalendar(TMCalendarData& calData);
    void GetBoldDays(int year, int month, TJuvSetOfIntegers* boldDays);
    /// A check-box style stores 1 (down) or 0 first; then OnBtnClick.
    void RiseBtnClickEvent(bool& down);
    /// Checked = GetAsInteger() != 0, Enabled = true; then OnGetCheckState.
    void GetCheckState(bool& checked, bool& enabled);

    /// From another parameter: its name when no parameter of the collection bears it (else no
    /// name), value, title and edit settings; not its events nor Data. Inside a collection the
    /// copy runs in one update. Other sources: the inherited Assign.
    void Assign(const TPersistent* source) override;

private:
    AnsiString FName;
    AnsiString FValue;
    AnsiString FTitle;
    bool FVisible = true;
    TMAlignment FAlignment = maLeftTop;
    int FEditLimit = 0;
    AnsiString FEditMask;
    TMEditStyle FEditStyle = mesEdit;
    bool FAllowEdit = true;
    std::unique_ptr<TStringList> FDropList;
    int FDropDownRows = 7;
};

/// The parameters of a configuration; owns them.
class TMCfgParams : public TCollection {
    RTL_CLASS(TMCfgParams, TCollection)
    /// `config` (may be null) is the owner that hears of changes; not owned.
    explicit TMCfgParams(TMConfig* config);
    /// Frees the parameters without announcing changes.
    ~TMCfgParams() override;

    /// A new parameter at the end. Raises EMCtrlsError 524 when none was made.
    TMCfgParam* Add();
    /// Raise EMCtrlsError 525 (argument: the index) outside 0..Count-1. SetParams copies `p`
    /// (not owned) into the parameter at `index` with Assign.
    TMCfgParam* GetParams(int index) const;
    void SetParams(int index, const TMCfgParam* p);
    int GetVisibleCount() const;
    /// The first parameter that bears `name` (trimmed, ignoring case), or null.
    TMCfgParam* Find(const AnsiString& name) const;
    /// Find, or EMCtrlsError 526 (argument: the name).
    TMCfgParam* ByName(const AnsiString& name) const;

    TMConfig* Config() const { return FConfig; }

protected:
    /// Passes a change to the configuration: nil (all items) or a parameter.
    void Update(TCollectionItem* item) override;

private:
    TMConfig* FConfig;
};

/// What a configuration asks of a grid that shows it; the configuration grid implements it.
/// The configuration keeps its grids in this form and does not own them.
class TMCfgGridLink {
public:
    /// The configuration dies: the grid leaves it (TMConfig::RemoveGrid) and forgets it.
    virtual void CfgDetach() = 0;
    /// Parameters were added, removed or shown or hidden: re-count the rows.
    virtual void CfgAdjust() = 0;
    /// The parameter shown in `row` (its visible index) changed: repaint the row.
    virtual void CfgInvalidateRow(int row) = 0;
    /// The configuration's ReadOnly was set: drop the editor and evaluate it anew.
    virtual void CfgReadOnlyChanged() = 0;
    /// The configuration is about to become read-only: text typed into an open editor is
    /// accepted now (or its refusal raised) instead of being dropped by the switch.
    virtual void CfgAcceptEditor() {}

protected:
    ~TMCfgGridLink() = default;
};

/// A configuration: the component that owns the parameters and tells the grids that show them
/// about changes.
class TMConfig : public TComponent {
    RTL_CLASS(TMConfig, TComponent)
    explicit TMConfig(TComponent* owner);
    /// Detaches every grid, then frees the parameters (OnDeleteData for their Data).
    ~TMConfig() override;

    /// Called with the Data of each parameter that dies holding some.
    TMConfigDeleteDataEvent OnDeleteData;

    TMCfgParams* Params() const { return FParams.get(); }
    /// Copies the parameters of `list` (not owned); null changes nothing.
    void SetParams(const TMCfgParams* list);

    bool ReadOnly() const { return FReadOnly; }
    /// Stores the flag and makes every grid evaluate its editor anew. Switching it on first has
    /// every grid accept the text typed in its editor; a refusal propagates and the flag stays.
    void SetReadOnly(bool value);

    /// The attached grids, not owned.
    int GetGridCount() const { return int(FGrids.size()); }
    /// Raises EListError for a bad index.
    TMCfgGridLink* GetGrids(int index) const;
    /// Called by a grid that starts showing this configuration.
    void AddGrid(TMCfgGridLink* grid);
    /// Called by a grid that stops showing it; every entry of the grid goes.
    void RemoveGrid(TMCfgGridLink* grid);

    /// Null (the list changed): every grid re-counts its rows; a visible parameter: every grid
    /// repaints its row; an invisible one changes nothing.
    void ParamChanged(TMCfgParam* param);

    /// Params()->ByName (EMCtrlsError 526) / Params()->Find.
    TMCfgParam* ParamByName(const AnsiString& name) const;
    TMCfgParam* FindParam(const AnsiString& name) const;

private:
    bool FReadOnly = false;
    std::vector<TMCfgGridLink*> FGrids; // attached, not owned
    std::unique_ptr<TMCfgParams> FParams;
};

/// The property sheet of a configuration: one row per visible parameter, a title column and a
/// value column edited with the parameter's own settings. The columns are the host's (Cols or a
/// header). The configuration is not owned; either side may die first.
class TMCfgGrid : public TMCustomGrid, public TMCfgGridLink {
    RTL_CLASS(TMCfgGrid, TMCustomGrid)
    explicit TMCfgGrid(TComponent* owner);
    explicit TMCfgGrid(TWinControl* parent);
    ~TMCfgGrid() override;

    TMConfig* Config() const { return FConfig; }
    void SetConfig(TMConfig* value);
    int TitleColumn() const { return FTitleColumn; }
    /// The value column's number or the current one change nothing.
    void SetTitleColumn(int value);
    int ValueColumn() const { return FValueColumn; }
    /// The title column's number or the current one change nothing.
    void SetValueColumn(int value);
    /// True: the value column keeps its header section's alignment instead of the parameter's.
    bool HeaderAlignment() const { return FHeaderAlignment; }
    void SetHeaderAlignment(bool value);

    /// Repaints when the row count is right, else re-counts the rows.
    void AdjustToConfig();
    /// The parameter shown in `row`, or null.
    TMCfgParam* RowToParam(int row) const;

    void DoNavigation(TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol, int& ATopRow,
                      bool& EdMode) override;
    void DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx) override;
    void DoEditButtonClick(int ACol, int ARow, bool& Down) override;
    void GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed) override;
    void DoAcceptDateTime(int ACol, int ARow, TDateTime Value) override;
    void DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows) override;
    void DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData) override;
    void DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays) override;
    int GetFirstColTab(int ARow) override;
    int GetEditedLine(int ACol, int ARow) override;
    void DoChangeFont(int ACol, int ARow, TFont* Font) override;
    void DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit) override;
    void DoGetEditLimit(int ACol, int ARow, int& Limit) override;
    void DoGetText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditMask(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetAlignment(int ACol, int ARow, TMAlignment& Al) override;
    void DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted) override;
    void DoGetImages(int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic, int& StatMask, int& Pic,
                     int& Mask, bool Highlighted) override;
    /// The row count is the number of visible parameters, whatever is asked.
    void SetRows(int Value) override;

    // TMCfgGridLink
    void CfgDetach() override;
    void CfgAdjust() override;
    void CfgInvalidateRow(int row) override;
    void CfgReadOnlyChanged() override;
    void CfgAcceptEditor() override;

private:
    /// The text of a cell: the title in the title column, `Value` of the parameter in the value
    /// column; false for a row without a parameter.
    bool ParamCellText(int ACol, int ARow, AnsiString& Txt, AnsiString (TMCfgParam::*Value)());
    /// Runs `work` on the parameter of a value cell; false for a row without a parameter.
    template <class Work> bool ForValueCell(int ACol, int ARow, Work&& work);
    void CommonConstruction();
    bool Locked() const { return ReadOnly() || (FConfig && FConfig->ReadOnly()); }
    /// A column of 0..Cols-1 that is not the title column, near `preferred`; -1 when none.
    int NonTitleColumn(int preferred, int fallback) const;
    void RebuildRowMap();

    TMConfig* FConfig = nullptr;
    int FTitleColumn = 0;
    int FValueColumn = 1;
    bool FHeaderAlignment = false;
    // Row -> visible parameter, rebuilt whenever the configuration announces a change of its
    // list; while the collection is inside an update (announcements held back) it is not used.
    std::vector<TMCfgParam*> FRowMap;
};
