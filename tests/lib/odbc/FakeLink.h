#pragma once
// A database link and result set over an in-memory table, for tests of the query. The result
// set fetches in blocks of BlockSize rows as the position moves, counts its fetches and can be
// told to fail when it reaches a row.

#include <string>
#include <variant>
#include <vector>

#include "lib/odbc/Juvlink.h"

/// One cell: null, a text or a number.
using TFakeValue = std::variant<std::monostate, AnsiString, long double>;

struct TFakeColumn {
    AnsiString Name;
    TMFieldType Type = mftString;
};

struct TFakeTable {
    std::vector<TFakeColumn> Columns;
    std::vector<std::vector<TFakeValue>> Rows;
};

class TFakeLink : public TMCustomDBLink {
    RTL_CLASS(TFakeLink, TMCustomDBLink)
    explicit TFakeLink(TComponent* owner = nullptr) : TMCustomDBLink(owner) {}
    ~TFakeLink() override { BeforeDestruction(); }

    /// What the next result set returns.
    TFakeTable Table;
    int BlockSize = 2;
    /// A fetch that reaches this row raises (-1: never).
    int FailAtRow = -1;
    /// Opening raises.
    bool FailOpen = false;

    // Observations.
    int LiveResultSets = 0;
    int RowsFetched = 0; ///< rows fetched by all result sets
    std::vector<std::string> Executed; ///< texts of ExecSQL and of opened statements

    TMCustomResultSet* CreateResultSet(TKMQuery* query) override;

protected:
    void DoConnect(const AnsiString&, const AnsiString&) override { }
    void DoDisconnect() override { }
    bool GetInTransaction() override { return false; }
    void DoStartTransaction() override { }
    void DoCommit() override { }
    void DoRollback() override { }
    void DoExecSQL(const AnsiString& text, TMParams*) override { Executed.push_back(text); }
};

class TFakeResultSet : public TMCustomResultSet {
    RTL_CLASS(TFakeResultSet, TMCustomResultSet)
    TFakeResultSet(TFakeLink* link, TKMQuery* query);
    ~TFakeResultSet() override;

    int GetColumnCount() override { return int(FTable.Columns.size()); }
    int GetPosition() override { return FCurrent; }
    void DoSetPosition(int position) override;
    int GetRowCount() override;
    bool GetAllFetched() override { return FFetched == int(FTable.Rows.size()); }
    bool GetIsEmpty() override { return GetAllFetched() && FTable.Rows.empty(); }
    AnsiString GetColumnName(int column) override;
    TMFieldType GetColumnType(int column) override;
    void DoOpen(const AnsiString& text, TMParams* params) override;
    bool IsColumnNull(int column) override;
    AnsiString GetColumnString(int column) override;
    int GetColumnInteger(int column) override;
    double GetColumnFloat(int column) override;
    long double GetColumnExtended(int column) override;
    TDateTime GetColumnDateTime(int column) override;
    /// One portion: the row's text of the first column.
    bool GetLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize, bool binary,
                            int longColumn, int* bytesLeft) override;
    bool ExternalIndexSupport() override { return true; }
    /// Row r is the handle r + 1.
    void* GetExternalIndexData() override;

private:
    void FetchBlock();
    const TFakeValue& Value(int column) const;

    TFakeLink* FFakeLink;
    TFakeTable FTable;
    int FFetched = 0;
    int FCurrent = -1;
};
