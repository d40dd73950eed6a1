// The batch update over the real SQLite ODBC driver: rows gathered into parameter arrays,
// executed a batch at a time, dropped when the batch ends unfetched.

#include "lib/odbc/JwUpdate.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/odbc/OdbcTestDb.h"
#include "lib/data/MDataSet.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/MOdbcUpd.h"

namespace {

// The code of the library error `f` raises, 0 when none.
int ErrorCode(const std::function<void()>& f)
{
    // Both error families are caught because the tests expect numbers from either. Any other
    // exception passes through and fails the test.
    try {
        f();
    } catch (const EMOdbcError& e) {
        return e.GetErrorCode();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// The update writes through `link`, while the checks read through `db`, a separate connection to
// the same database, so Count and Rows show what has reached the table and not what is still
// waiting in the arrays. The members are destroyed in reverse order: the update first, then its
// link, then the database.
class TMUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a usable driver there is nothing to test, and the macro decides between skipping
        // and failing.
        if (!db.Error().empty())
            ODBC_SKIP_OR_FAIL(db.Error());
        ASSERT_TRUE(db.Exec("create table T (ID integer primary key, NAME varchar(20), PRICE numeric(10,2))"));
        std::string cs = db.ConnectString();
        // The string is captured by value because the handler is kept by the link and runs after
        // SetUp has returned.
        link.OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        link.Open();
        upd.SetLink(&link);
        upd.SetTypeTable(" T ");
        upd.SQL()->SetText("insert into T (ID, NAME, PRICE) values (:ID, :NAME, :PRICE)");
        // A parameter named by the text is a macro until it is given a value or null.
        for (const char* name : { "ID", "NAME", "PRICE" })
            upd.ParamByName(name)->SetNull();
    }

    void TearDown() override { upd.SetLink(nullptr); }

    // Sets the parameters for row `id` and adds it.
    void Exec(int id)
    {
        upd.ParamByName("ID")->SetAsInteger(id);
        upd.ParamByName("NAME")->SetAsString("n" + std::to_string(id));
        // A quarter is exact in binary, so the price comes back as "1.25" and can be compared as
        // text.
        upd.ParamByName("PRICE")->SetAsFloat(id + 0.25);
        upd.ExecSQL();
    }

    int Count() { return int(Rows().size()); }

    // The table's rows as "ID|NAME|PRICE", read on the fixture's own connection.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        void* st = db.NewStmt();
        // In SQL, joining a null to text gives null, so each nullable column is replaced by a
        // visible word; otherwise one null would blank the whole row.
        const char* sql = "select ID || '|' || coalesce(NAME, '<null>') || '|' || coalesce(PRICE, '<null>') "
                          "from T order by ID";
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS))) {
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                char text[100] = {};
                SQLLEN ind = 0;
                SQLGetData(st, 1, SQL_C_CHAR, text, sizeof text, &ind);
                out.push_back(text);
            }
        }
        OdbcTestDb::FreeStmt(st);
        return out;
    }

    // Null when no batch is open, which is why tests assert on it before using it.
    TMOdbcSQLUpdate* Batch() { return dynamic_cast<TMOdbcSQLUpdate*>(upd.SQLUpdate()); }

    OdbcTestDb db;
    TMOdbcLink link { nullptr };
    TMUpdate upd { nullptr };
};

} // namespace

TEST_F(TMUpdateTest, FullArraysExecuteAtOnceAndFetchSendsTheRest)
{
    // The size is set before BeginUpdate, where the arrays get their length.
    upd.SetBulkRowsetSize(3);
    upd.BeginUpdate();
    ASSERT_NE(Batch(), nullptr);
    EXPECT_EQ(Batch()->ArraySize(), 3);
    EXPECT_EQ(Batch()->StatementText(), "insert into T (ID, NAME, PRICE) values (?, ?, ?)\r\n");

    Exec(1);
    Exec(2);
    // Two of three places are filled, so nothing has been executed yet. The third row fills the
    // array and sends all three at once.
    EXPECT_EQ(Count(), 0);
    Exec(3);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Batch()->ParamsProcessed(), 3u);
    Exec(4);
    Exec(5);
    EXPECT_EQ(Count(), 3);
    // Rows 4 and 5 fill only part of the array, so it takes Fetch to send them. Fetch also ends
    // the prepared state.
    upd.Fetch();
    EXPECT_EQ(Count(), 5);
    EXPECT_FALSE(upd.SQLUpdate()->Prepared());

    // The next row prepares again.
    Exec(6);
    // Without this Fetch row 6 would be lost, since EndUpdate does not send waiting rows.
    upd.Fetch();
    upd.EndUpdate();
    EXPECT_EQ(upd.SQLUpdate(), nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string> { "1|n1|1.25", "2|n2|2.25", "3|n3|3.25", "4|n4|4.25",
                                                  "5|n5|5.25", "6|n6|6.25" }));
}

TEST_F(TMUpdateTest, RowsNotFetchedAreDropped)
{
    upd.SetBulkRowsetSize(3);
    upd.BeginUpdate();
    for (int id = 1; id <= 5; ++id)
        Exec(id);
    // Rows 1 to 3 went out when the array filled; 4 and 5 were waiting and are discarded, which
    // leaves three.
    upd.EndUpdate();
    EXPECT_EQ(Count(), 3);

    // A new BeginUpdate and the component's destruction drop pending rows alike.
    upd.BeginUpdate();
    Exec(10);
    upd.BeginUpdate();
    Exec(11);
    {
        // The inner block ends with row 12 still waiting, so the destructor has to discard it. The
        // outer update keeps its own batch on the same link meanwhile.
        TMUpdate other(nullptr);
        other.SetLink(&link);
        other.SetTypeTable("T");
        other.SQL()->SetText("insert into T (ID) values (:ID)");
        other.BeginUpdate();
        other.ParamByName("ID")->SetAsInteger(12);
        other.ExecSQL();
    }
    upd.EndUpdate();
    EXPECT_EQ(Count(), 3);
}

// The array length is the smaller of the update's and the link's setting, held between 1 and 4096:
// 50 with 20 gives 20, 0 gives 1, and 5000 with 5000 gives 4096.
TEST_F(TMUpdateTest, ArraySizeIsBoundedByTheLink)
{
    struct Case {
        int bulk;
        int linkLen;
        int arraySize;
    } cases[] = { { 3, 20, 3 }, { 50, 20, 20 }, { 0, 20, 1 }, { -5, 7, 1 }, { 5000, 5000, 4096 } };
    for (const Case& c : cases) {
        upd.SetBulkRowsetSize(c.bulk);
        link.SetBulkParArrayLen(c.linkLen);
        upd.BeginUpdate();
        ASSERT_NE(Batch(), nullptr);
        EXPECT_EQ(Batch()->ArraySize(), c.arraySize) << c.bulk << "/" << c.linkLen;
        EXPECT_EQ(upd.SQLUpdate()->MaxRowsPending(), c.arraySize);
        upd.EndUpdate();
    }
}

TEST_F(TMUpdateTest, SingleRowArraysExecuteEveryRowWithoutParameterArrays)
{
    upd.SetBulkRowsetSize(1);
    upd.BeginUpdate();
    Exec(1);
    EXPECT_EQ(Count(), 1);
    SQLULEN size = 0;
    // A parameter set size of 1 is the ODBC default, one set for each execution, so no array was
    // set up on the statement.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(Batch()->Statement(), SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr)));
    EXPECT_EQ(size, 1u);
    Exec(2);
    EXPECT_EQ(Count(), 2);
    upd.EndUpdate();
    EXPECT_EQ(Count(), 2);
}

// Without BeginUpdate, ExecSQL makes a batch for the single row and removes it again, on success
// and on failure alike.
TEST_F(TMUpdateTest, ExecSQLOutsideABatchRunsOneRowAndLeavesNoBatch)
{
    Exec(1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(upd.SQLUpdate(), nullptr);

    // The failed insert must also release the parameter buffers, or the next ExecSQL would start
    // with leftovers of this one.
    EXPECT_EQ(ErrorCode([&] { Exec(1); }), 465); // duplicate key
    EXPECT_EQ(upd.SQLUpdate(), nullptr);
    EXPECT_EQ(upd.ParamByName("ID")->ParamBuf(), nullptr);

    Exec(2);
    EXPECT_EQ(Count(), 2);
}

TEST_F(TMUpdateTest, BeginUpdateNeedsAConnectedLink)
{
    upd.SetLink(nullptr);
    // A missing link and a closed one give the same number, and ExecSQL outside a batch reports it
    // too.
    EXPECT_EQ(ErrorCode([&] { upd.BeginUpdate(); }), 397);
    upd.SetLink(&link);
    link.Close();
    EXPECT_EQ(ErrorCode([&] { upd.BeginUpdate(); }), 397);
    EXPECT_EQ(ErrorCode([&] { Exec(1); }), 397);
    EXPECT_EQ(upd.SQLUpdate(), nullptr);
}

TEST_F(TMUpdateTest, LinkGoingAwayEndsTheBatchAndClearsTheLink)
{
    auto other = std::make_unique<TMOdbcLink>(nullptr);
    other->OnGetConnectString = link.OnGetConnectString;
    other->Open();
    upd.SetLink(other.get());
    upd.BeginUpdate();
    Exec(1);
    // The link is destroyed with a batch open and a row waiting. The update has to drop both the
    // batch and its pointer, or the calls below would use a dead link.
    other.reset();
    EXPECT_EQ(upd.Link(), nullptr);
    EXPECT_EQ(upd.SQLUpdate(), nullptr);
    EXPECT_EQ(ErrorCode([&] { upd.BeginUpdate(); }), 397);
    EXPECT_EQ(Count(), 0);
}

TEST_F(TMUpdateTest, FailedBatchStaysPreparedWithoutItsRows)
{
    upd.SetBulkRowsetSize(3);
    upd.BeginUpdate();
    Exec(1);
    // The repeated key raises nothing here, because the row is only stored. The error appears when
    // the third row fills the array and the batch is executed.
    Exec(1);
    EXPECT_EQ(ErrorCode([&] { Exec(3); }), 465);
    ASSERT_NE(upd.SQLUpdate(), nullptr);
    EXPECT_TRUE(upd.SQLUpdate()->Prepared());
    // The rows of the failed batch are discarded and the statement stays prepared, so rows 7 and 8
    // start an empty array and do not bring the bad key back.
    EXPECT_EQ(upd.SQLUpdate()->RowsPending(), 0);

    Exec(7);
    Exec(8);
    upd.Fetch();
    upd.EndUpdate();
    // SQLite stops at the failing row; what went before it stays, nothing is retried.
    EXPECT_EQ(Rows(), (std::vector<std::string> { "1|n1|1.25", "7|n7|7.25", "8|n8|8.25" }));
}

TEST_F(TMUpdateTest, ValueDataSetFieldsGiveEachRowItsValue)
{
    TMDataSet values(nullptr);
    TMField* name = values.Fields()->Add();
    name->SetName("NAME");
    values.Open();
    values.Append();
    // Parameters are tied to fields of the same name for the length of the batch. PRICE has no
    // such field and keeps its own null.
    upd.ValueDataSet = &values;
    upd.ParamByName("PRICE")->SetNull();

    upd.BeginUpdate();
    upd.ParamByName("NAME")->SetAsString("ignored"); // the field wins
    const char* names[] = { "ala", "", "kot" };
    for (int id = 1; id <= 3; ++id) {
        // The second row tests a null field: it must arrive as a null and not as the text set on
        // the parameter. Its entry in `names` is only a placeholder.
        if (id == 2)
            name->SetNull();
        else
            name->SetAsString(names[id - 1]);
        upd.ParamByName("ID")->SetAsInteger(id);
        upd.ExecSQL();
    }
    upd.Fetch();
    upd.EndUpdate();
    EXPECT_EQ(Rows(), (std::vector<std::string> { "1|ala|<null>", "2|<null>|<null>", "3|kot|<null>" }));
    EXPECT_EQ(upd.ParamByName("NAME")->ValueField, nullptr);
    // `values` is local and dies before the fixture's update, so the pointer must not stay behind.
    upd.ValueDataSet = nullptr;
}

TEST_F(TMUpdateTest, LongDataParameterCannotBeBatched)
{
    upd.ParamByName("NAME")->LongDataOption = plongdataText;
    // The refusal comes from BeginUpdate, before any row is taken, and leaves no batch open.
    EXPECT_EQ(ErrorCode([&] { upd.BeginUpdate(); }), 450);
    EXPECT_EQ(upd.SQLUpdate(), nullptr);
}

TEST_F(TMUpdateTest, StepsAreTracedAndTheTraceMayRewriteTheStatement)
{
    ASSERT_TRUE(db.Exec("create table T2 (ID integer primary key, NAME varchar(20), PRICE numeric(10,2))"));
    std::vector<int> contexts;
    // The text arrives by reference, so the handler can replace the statement. It does so before
    // the batch begins, and all three rows go to T2 while T stays empty.
    link.OnQuery = [&](TMCustomDBLink*, AnsiString& text, TMParams* params, TMQueryContext c, const Exception*) {
        contexts.push_back(int(c));
        EXPECT_EQ(params, upd.Params());
        if (c == qcBeforeBeginUpdate)
            text = "insert into T2 (ID, NAME, PRICE) values (:ID, :NAME, :PRICE)";
    };
    upd.SetBulkRowsetSize(2);
    upd.BeginUpdate();
    Exec(1);
    Exec(2);
    Exec(3);
    upd.Fetch();
    upd.EndUpdate();
    // Three rows with arrays of two: the statement is prepared once, at the first row, then one
    // fetch is traced for the full array and one for the single row sent by Fetch.
    EXPECT_EQ(contexts, (std::vector<int> { qcBeforeBeginUpdate, qcBeginUpdateSuccess, qcBeforePrepareUpdate,
                                            qcPrepareUpdateSuccess, qcBeforeUpdateFetch, qcUpdateFetchSuccess,
                                            qcBeforeUpdateFetch, qcUpdateFetchSuccess }));
    EXPECT_EQ(Count(), 0);
    // The handler refers to local variables by reference, so it is removed before they go out of
    // scope.
    link.OnQuery = nullptr;
}

TEST_F(TMUpdateTest, OemConversionAppliesToTheStatementText)
{
    link.OEMConversion = true;
    upd.SQL()->SetText("insert into T (ID, NAME) values (:ID, 'zażółć')");
    upd.BeginUpdate();
    const AnsiString expected = TxTools("insert into T (ID, NAME) values (?, 'zażółć')\r\n").ToOEM();
    // Makes sure the conversion changes this text at all; otherwise the next check would pass
    // without any conversion.
    EXPECT_NE(expected, "insert into T (ID, NAME) values (?, 'zażółć')\r\n");
    EXPECT_EQ(Batch()->StatementText(), expected);
    upd.EndUpdate();
    link.OEMConversion = false;
}
