#pragma once
// The batch update component: one parametrised insert, update or delete run for many rows with
// few driver calls. Rows are gathered into parameter arrays and executed a batch at a time:
//
//     TMUpdate upd(nullptr);
//     upd.SetLink(&link);
//     upd.SQL()->SetText("insert into TOWARY (KOD, NAZWA) values (:KOD, :NAZWA)");
//     upd.SetTypeTable("TOWARY");            // the parameters take the types of these columns
//     upd.ParamByName("KOD")->SetNull();      // named parameters are macros until given a value
//     upd.ParamByName("NAZWA")->SetNull();    // or null, so make them inputs before BeginUpdate
//     upd.BeginUpdate();
//     for (const auto& t : goods) {
//         upd.ParamByName("KOD")->SetAsInteger(t.kod);
//         upd.ParamByName("NAZWA")->SetAsString(t.nazwa);
//         upd.ExecSQL();                      // every BulkRowsetSize-th row executes the batch
//     }
//     upd.Fetch();                            // executes the rest
//     upd.EndUpdate();                        // rows not fetched by now are dropped
//
// Values always travel as bound parameters. Failures: EMDataError 397 (no connected link), 398
// (the link has no batch update), and the link's own errors (EMOdbcError for the ODBC link).

#include <memory>

#include "lib/odbc/Juvlink.h"
#include "lib/odbc/Juvparam.h"
#include "platform/rtl/RtlStrings.h"

class TMUpdate : public TComponent {
    RTL_CLASS(TMUpdate, TComponent)
    explicit TMUpdate(TComponent* owner);
    /// Ends a batch in progress (pending rows dropped); never raises.
    ~TMUpdate() override;

    // --- published properties ---

    /// The statement's named parameters, owned; they follow every change of SQL.
    TMParams* Params() const { return FParams.get(); }
    /// Copies the given parameters.
    void SetParams(const TMParams* params);
    /// The statement text, owned.
    TStrings* SQL() const { return FSQL.get(); }
    /// Copies the lines.
    void SetSQL(const TStrings* lines);
    const AnsiString& TypeTable() const { return FTypeTable; }
    /// The table whose columns give the parameters' types when a parameter names none; trimmed.
    void SetTypeTable(const AnsiString& value);
    /// The link, not owned. A link going away ends the batch in progress and clears this.
    TMCustomDBLink* Link() const { return FLink; }
    void SetLink(TMCustomDBLink* link);
    /// Gives parameters their values by field name as each row is added; not owned.
    TMCustomDataSet* ValueDataSet = nullptr;
    int BulkRowsetSize() const { return FBulkRowsetSize; }
    /// Rows per batch, clamped to 1..4096 (the link may allow fewer).
    void SetBulkRowsetSize(int value);

    // --- parameters ---

    int GetParamCount() const { return FParams->Count(); }
    /// 386 when there is none.
    TMParam* ParamByName(const AnsiString& name) const { return FParams->ByName(name); }
    TMParam* ParamByName(const char* name) const { return FParams->ByName(name); }
    TMParam* FindParam(const AnsiString& name) const { return FParams->Find(name); }
    TMParam* FindParam(const char* name) const { return FParams->Find(name); }

    // --- batch ---

    /// The batch in progress (owned), or null outside BeginUpdate..EndUpdate.
    TMCustomSQLUpdate* SQLUpdate() const { return FSQLUpdate.get(); }
    /// Starts a batch: a batch in progress ends first (its pending rows are dropped); 397 without
    /// a connected link; the statement is rewritten for the driver (only parameters that are
    /// inputs by now become markers), their types are learned and their arrays created. On
    /// failure no batch is left.
    void BeginUpdate();
    /// During a batch adds the current values as one row, executing the batch when it is full.
    /// Outside a batch runs the statement for the current values at once, leaving no batch.
    void ExecSQL();
    /// Executes the pending rows of a prepared batch and unprepares; the next ExecSQL prepares
    /// again. Nothing otherwise. A failed execution leaves the batch prepared, its rows dropped.
    void Fetch();
    /// Ends the batch; rows not yet executed are dropped. Nothing outside a batch; never raises
    /// for the driver's trouble in freeing the arrays.
    void EndUpdate();

    /// The statement text as one string.
    AnsiString SQLText() const { return FSQL->Text(); }

    /// The pre-destruction step: a batch in progress ends (errors swallowed), the link is
    /// cleared. Idempotent.
    void BeforeDestruction();

private:
    void SQLChanged();

    std::unique_ptr<TMParams> FParams;
    std::unique_ptr<TStringList> FSQL;
    AnsiString FTypeTable;
    TMCustomDBLink* FLink = nullptr; // not owned
    std::unique_ptr<TMCustomSQLUpdate> FSQLUpdate;
    int FBulkRowsetSize = 20;
    bool FBeforeDestructionDone = false;
};
