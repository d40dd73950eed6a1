/*
 * Runs the ODBC link against a live test database: connecting, sharing the environment, executing
 * statements with bound parameters, transactions and the call gate. The fixture creates a
 * three-row table T on its own connection, while the link under test opens another one with the
 * same connect string. What Scalar reads back is therefore what a second connection sees, so
 * uncommitted work does not count. Expected errors are compared by number through OdbcErrorCode.
 * The property test alone uses no database, because it works on a link that is not opened.
 */
#include "lib/odbc/Juvodbc.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>

#include "tests/lib/odbc/OdbcTestDb.h"
#include "lib/foundation/Uodbcerr.h"

namespace {

// Gives 0 when f returns normally, so expecting a non-zero code also proves that the exception was
// thrown. Exceptions of other types pass through and fail the test.
int OdbcErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// The first column of the first row, read on the fixture's own connection.
long Scalar(OdbcTestDb& db, const std::string& sql)
{
    void* st = db.NewStmt();
    // Stays -1 when the statement or the fetch fails, a value that no count expected here can
    // equal. It is 32 bits wide because SQL_C_SLONG writes exactly that, whereas long may be
    // wider.
    int32_t value = -1;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)))
        SQLGetData(st, 1, SQL_C_SLONG, &value, 0, &ind);
    OdbcTestDb::FreeStmt(st);
    return value;
}

class OdbcLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!db.Error().empty())
            ODBC_SKIP_OR_FAIL(db.Error());
        ASSERT_TRUE(db.Exec("create table T (ID integer primary key, NAME varchar(20), PRICE numeric(10,2))"));
        // Tests count against these three rows. Rows they add use ids from 7 upwards, which keeps
        // clear of the primary keys taken here.
        ASSERT_TRUE(db.Exec("insert into T values (1, 'a', 1.5), (2, 'b', 2.5), (3, 'c', 3.5)"));
    }

    std::unique_ptr<TMOdbcLink> NewLink()
    {
        auto link = std::make_unique<TMOdbcLink>(nullptr);
        std::string cs = db.ConnectString();
        // The string is captured by value because the handler runs at Open, after the local cs is
        // gone.
        link->OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        return link;
    }

    OdbcTestDb db;
};

// The string the link has built arrives in the OnGetConnectString handler, which records it for
// comparison. A part that is blank after trimming is left out together with its keyword. In the
// last case {jan} is braced because it holds braces itself: an opening brace, then {jan with its
// closing brace doubled, then the final brace.
TEST_F(OdbcLinkTest, ConnectStringIsBuiltFromTrimmedNonEmptyParts)
{
    struct Case {
        const char* dsn;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        { "  Baza  ", "", "x", "DSN=Baza;PWD=x" },
        { "", "", "", "" },
        { "B", " jan ", " ", "DSN=B;UID=jan" },
        // Values that could end the attribute or add another are braced, a "}" doubled.
        { "B", "jan;DRIVER=x", "a}b{", "DSN=B;UID={jan;DRIVER=x};PWD={a}}b{}" },
        { "B", "{jan}", "p", "DSN=B;UID={{jan}}};PWD=p" },
    };
    for (const Case& c : cases) {
        auto link = NewLink();
        link->SetDataSourceName(c.dsn);
        // Starts as a text no case expects. The second case expects an empty string, which an
        // empty start would match even if the handler never ran.
        AnsiString seen = "?";
        AnsiString seenUser;
        std::string cs = db.ConnectString();
        link->OnBeforeConnect = [&](TMCustomDBLink*, AnsiString& u, AnsiString& p) {
            u = c.user;
            p = c.password;
        };
        link->OnGetConnectString = [&](TMOdbcLink*, AnsiString& s, const AnsiString&, const AnsiString& uid,
                                       const AnsiString&, TMOdbcConnectOption& option, void*&) {
            seen = s;
            seenUser = uid;
            // The built string names no real data source, so once recorded it is replaced by one
            // that connects.
            s = cs;
            option = TMOdbcConnectOption(7); // unknown options connect without prompting
        };
        link->Open();
        EXPECT_TRUE(link->Connected());
        EXPECT_EQ(seen, c.expected) << c.dsn;
        EXPECT_EQ(seenUser, c.user); // the handler gets the untrimmed user
    }
}

TEST_F(OdbcLinkTest, LinksShareOneEnvironmentUntilTheLastDisconnects)
{
    // The environment and its use count are static, so this holds only when links of earlier tests
    // in the same process have disconnected.
    ASSERT_EQ(TMOdbcLink::HEnv(), nullptr);
    auto a = NewLink();
    auto b = NewLink();
    a->Open();
    void* env = TMOdbcLink::HEnv();
    ASSERT_NE(env, nullptr);
    b->Open();
    EXPECT_EQ(TMOdbcLink::HEnv(), env);
    EXPECT_EQ(TMOdbcLink::EnvUsageCount(), 2);
    a->Close();
    EXPECT_EQ(TMOdbcLink::HEnv(), env);
    EXPECT_EQ(TMOdbcLink::EnvUsageCount(), 1);
    b.reset(); // destroying a connected link disconnects it
    EXPECT_EQ(TMOdbcLink::HEnv(), nullptr);
    EXPECT_EQ(TMOdbcLink::EnvUsageCount(), 0);
}

TEST_F(OdbcLinkTest, FailedConnectRaises407AndLeavesNothingBehind)
{
    // A second, connected link makes the final count meaningful: 2 would mean the failed connect
    // kept its use of the environment, 0 that it gave up one belonging to this link.
    auto ok = NewLink();
    ok->Open();
    TMOdbcLink bad(nullptr);
    bad.OnGetConnectString = [](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) {
        s = "DRIVER=NoSuchDriverAnywhere";
    };
    EXPECT_EQ(OdbcErrorCode([&] { bad.Open(); }), 407);
    EXPECT_FALSE(bad.Connected());
    EXPECT_EQ(bad.HDbc(), nullptr);
    EXPECT_EQ(TMOdbcLink::EnvUsageCount(), 1);
}

// ExecSQL receives only the parameter collection, yet the text lands in the DriverInfo of the
// query that owns it.
TEST_F(OdbcLinkTest, ExecSQLRecordsRowsAffectedInTheQuerysDriverInfo)
{
    OdbcFakeQueryPeers peers;
    auto link = NewLink();
    link->Open();
    OdbcFakeQuery query;
    query.Options.RecordDriverInfo = true;
    link->ExecSQL("update T set NAME = 'z'", &query.Params);
    ASSERT_EQ(query.DriverInfo.Count(), 1);
    EXPECT_EQ(query.DriverInfo.Get(0), "3 row(s) affected");
    link->ExecSQL("delete from T where ID > 100", &query.Params);
    // Looks at the last entry, so the check does not depend on whether the earlier text is still
    // there.
    EXPECT_EQ(query.DriverInfo.Get(query.DriverInfo.Count() - 1), "0 row(s) affected");

    query.Options.RecordDriverInfo = false;
    query.DriverInfo.Clear();
    link->ExecSQL("delete from T where ID = 1", &query.Params);
    EXPECT_EQ(query.DriverInfo.Count(), 0);
    // Turning the recording off must not stop the statement itself: three rows less ID 1 leaves
    // two.
    EXPECT_EQ(Scalar(db, "select count(*) from T"), 2);
}

TEST_F(OdbcLinkTest, ExecSQLBindsParametersTypedFromTheTable)
{
    OdbcFakeQueryPeers peers;
    auto link = NewLink();
    link->Open();
    OdbcFakeQuery query;
    query.Options.TypeTable = "T";
    const AnsiString sql = "insert into T (ID, NAME, PRICE) values (:ID, :NAME, :PRICE)";
    AnsiString ignored;
    // Creates the parameters from the colon names in the text, so it has to come before the
    // lookups by name.
    query.Params.AdjustToQueryText(sql, nullptr, ignored, false);
    query.Params.ByName("ID")->SetTypeField("ID");
    query.Params.ByName("ID")->SetAsInteger(7);
    query.Params.ByName("NAME")->SetTypeField("NAME");
    // The quote would end the literal if the value were pasted into the SQL. Bound, it is stored
    // as it stands; the query below doubles the quote only to write the same text as a literal.
    query.Params.ByName("NAME")->SetAsString("x'); drop table T--");
    query.Params.ByName("PRICE")->SetTypeField("PRICE");
    query.Params.ByName("PRICE")->SetAsFloat(2.5);
    link->ExecSQL(sql, &query.Params);
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 7 and NAME = 'x''); drop table T--'"), 1);
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 7 and PRICE = 2.5"), 1);
    // Buffers are released after the statement; definitions stay until the next one.
    EXPECT_EQ(query.Params.ByName("ID")->ParamBuf(), nullptr);

    // A parameter collection of no query runs without a type table: the parameter needs its own.
    TMParams loose(nullptr);
    loose.AdjustToQueryText("delete from T where ID = :ID", nullptr, ignored, false);
    loose.ByName("ID")->SetAsInteger(7);
    loose.ByName("ID")->SetTypeField("ID");
    // The type field alone is not enough: with no query to supply a table, error 451 is raised.
    // Once the parameter has its own table, the same statement deletes the row with ID 7 inserted
    // above.
    EXPECT_EQ(OdbcErrorCode([&] { link->ExecSQL("delete from T where ID = :ID", &loose); }), 451);
    loose.ByName("ID")->SetTypeTable("T");
    link->ExecSQL("delete from T where ID = :ID", &loose);
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 7"), 0);
}

TEST_F(OdbcLinkTest, FailingStatementRaises412)
{
    auto link = NewLink();
    link->Open();
    EXPECT_EQ(OdbcErrorCode([&] { link->ExecSQL("insert into NoSuchTable values (1)", nullptr); }), 412);
    link->ExecSQL("delete from T where ID = 3", nullptr); // the link stays usable
    EXPECT_EQ(Scalar(db, "select count(*) from T"), 2);
}

TEST_F(OdbcLinkTest, TransactionsCommitRollBackAndEndOnDisconnect)
{
    auto link = NewLink();
    link->Open();
    link->StartTransaction();
    EXPECT_TRUE(link->InTransaction());
    link->ExecSQL("insert into T values (10, 'r', 0)", nullptr);
    link->Rollback();
    EXPECT_FALSE(link->InTransaction());
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 10"), 0);

    link->StartTransaction();
    link->ExecSQL("insert into T values (11, 'c', 0)", nullptr);
    link->Commit();
    EXPECT_FALSE(link->InTransaction());
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 11"), 1);

    link->StartTransaction();
    link->ExecSQL("insert into T values (12, 'd', 0)", nullptr);
    // Closing with the transaction still open has to discard the insert, so row 12 must not appear
    // afterwards.
    link->Close();
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 12"), 0);
}

TEST_F(OdbcLinkTest, RefusedCommitRaises409AndLeavesTheTransactionRolledBack)
{
    ASSERT_TRUE(db.Exec("create table P (ID integer primary key)"));
    ASSERT_TRUE(db.Exec("create table C (PID integer references P(ID) deferrable initially deferred)"));
    auto link = NewLink();
    link->Open();
    link->ExecSQL("pragma foreign_keys = on", nullptr);
    link->StartTransaction();
    link->ExecSQL("insert into C values (99)", nullptr); // checked only at commit
    EXPECT_EQ(OdbcErrorCode([&] { link->Commit(); }), 409);
    EXPECT_FALSE(link->InTransaction());
    // Autocommit is on again: a statement is visible to another connection at once.
    link->ExecSQL("insert into T values (20, 'after', 0)", nullptr);
    EXPECT_EQ(Scalar(db, "select count(*) from T where ID = 20"), 1);
    // The orphan row is gone, so the refused transaction was really rolled back and not left open
    // or committed by the next statement.
    EXPECT_EQ(Scalar(db, "select count(*) from C"), 0);
}

TEST(TMOdbcLink, PropertiesAreClampedAndFixedWhileConnected)
{
    TMOdbcLink link(nullptr);
    EXPECT_EQ(link.BulkParArrayLen(), 20);
    EXPECT_TRUE(link.MultiRowFetching);
    EXPECT_TRUE(link.ODBC3Compatibility());
    EXPECT_EQ(link.ParamDefMethod, pardefmetSQLColumns);
    // The bulk length is held within 1 to 4096 and both timeouts within 0 to 86400. So 5000
    // becomes 4096 as a length but stays 5000 as a timeout, and -3 becomes 1 and 0.
    struct Case {
        int in, bulk, timeout;
    } cases[] = { { 0, 1, 0 }, { -3, 1, 0 }, { 5000, 4096, 5000 }, { 100000, 4096, 86400 }, { 7, 7, 7 } };
    for (const Case& c : cases) {
        link.SetBulkParArrayLen(c.in);
        link.SetConnectionTimeout(c.in);
        link.SetQueryTimeout(c.in);
        EXPECT_EQ(link.BulkParArrayLen(), c.bulk) << c.in;
        EXPECT_EQ(link.ConnectionTimeout(), c.timeout) << c.in;
        EXPECT_EQ(link.QueryTimeout(), c.timeout) << c.in;
    }
}

// Setters called on an open link are ignored without an error. The name stays empty because the
// fixture connects through the handler and never sets one.
TEST_F(OdbcLinkTest, ConnectedLinkKeepsItsDataSourceAndEnvironmentSettings)
{
    auto link = NewLink();
    link->Open();
    link->SetDataSourceName("other");
    link->SetODBC3Compatibility(false);
    link->SetODBCOracle11FetchScrollProblem(true);
    EXPECT_EQ(link->DataSourceName(), "");
    EXPECT_TRUE(link->ODBC3Compatibility());
    EXPECT_FALSE(link->ODBCOracle11FetchScrollProblem());
}

TEST_F(OdbcLinkTest, GateIsHeldAndReleasedAroundEveryOperation)
{
    auto link = NewLink();
    link->SyncInit();
    TMOdbcSynchronizer* gate = link->Synchronizer();
    link->Open();
    link->StartTransaction();
    // The transaction hold lasts from StartTransaction to Commit, whereas the call hold is already
    // back at 0 once a call has returned.
    EXPECT_EQ(gate->HoldCount(TMOdbcSynchronizer::skTransaction), 1);
    EXPECT_EQ(gate->HoldCount(TMOdbcSynchronizer::skCall), 0);
    // A statement that throws must give back its holds too; otherwise the counts checked after
    // Close would not be 0.
    EXPECT_EQ(OdbcErrorCode([&] { link->ExecSQL("bad statement", nullptr); }), 412);
    link->Commit();
    link->Close();
    for (int kind : { 0, 1, 2 })
        EXPECT_EQ(gate->HoldCount(kind), 0) << kind;
}

} // namespace
