#pragma once
// The ODBC link's batch update: the statement is prepared once, the used parameters are bound as
// column-wise parameter arrays, and each execution sends up to the array size of rows
// (SQL_ATTR_PARAMSET_SIZE). Created by TMOdbcLink::CreateSQLUpdate for a TMUpdate. On a link
// shared by threads the prepare and each execution hold the gate's write hold: outside its own
// thread's transaction the batch waits for another thread's to end, and a transaction waits for
// the step to finish. A disconnect of the link, in any thread, frees the prepared statement: the
// next execution raises EMDataError 396 (391 for a prepare on a closed link), and a new batch
// prepares on the reconnected link.
//
// Failures are EMOdbcError: 450 for a long-data parameter (never batched), the type discovery
// and buffer codes, 461, 463, 481..484 while preparing, 464..467 while executing (466 and 467
// name the first row the driver reports as failed or unused).

#include <atomic>
#include <cstdint>

#include "lib/foundation/Juvlist.h"
#include "lib/odbc/Juvodbc.h"

class TMOdbcSQLUpdate : public TMCustomSQLUpdate, public TMOdbcLinkStatement {
    RTL_CLASS(TMOdbcSQLUpdate, TMCustomSQLUpdate)
    static constexpr int MaxArraySize = 4096;

    /// `link` and `update` are borrowed; `rows` (the array size) is forced into 1..4096.
    TMOdbcSQLUpdate(TMOdbcLink* link, TMUpdate* update, int rows);
    /// Drops the pending rows and frees the statement; never raises.
    ~TMOdbcSQLUpdate() override;

    TMOdbcLink* OdbcLink() const { return FLink; }
    int ArraySize() const { return FArraySize; }
    /// The statement as rewritten for the driver ("?" markers).
    const AnsiString& StatementText() const { return FStatementText; }
    /// The prepared statement handle; null while unprepared.
    void* Statement() const { return FStatement; }
    /// The parameter indexes in marker order.
    const TJuvListOfIntegers& UsedParams() const { return FUsed; }
    /// How many rows the driver reports it processed in the last execution of several rows.
    unsigned long ParamsProcessed() const { return FParamsProcessed; }
    /// The link disconnects (in any thread, inside its call gate): the statement is freed, and
    /// the next execution raises 396 instead of using it.
    void FreeStatementOfClosedLink() override;

protected:
    int DeclareMaxRowsPending() override { return FArraySize; }
    void DoDestroyArrays(TMParams* params) override;
    void DoCreateArrays(const AnsiString& text, TMParams* params) override;
    void DoPrepare(TMParams* params) override;
    void DoAddRow(TMParams* params, int row) override;
    void DoFetchRows(TMParams* params, int count) override;
    void DoUnPrepare(TMParams* params) override;

private:
    TMOdbcLink* FLink; // not owned
    TJuvListOfIntegers FUsed;
    AnsiString FStatementText;
    uint16_t FParamStatus[MaxArraySize] = {};
    // The driver manager writes a SQLULEN here, which is 64 bits wide on this platform.
    unsigned long FParamsProcessed = 0;
    void* FStatement = nullptr;
    std::atomic<bool> FLinkClosed { false }; // the statement went with the connection
    int FArraySize;
};
