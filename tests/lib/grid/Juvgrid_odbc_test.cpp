// The data grid over a query on real ODBC drivers: SQLite (always) and PostgreSQL through
// psqlODBC (when TAVREL_ODBC_PG_CONNECT names a server; under CI a missing server fails).

#include "lib/grid/Juvgrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/lib/grid/JuvgridFixture.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/Kmquery.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Makes twelve inserts of 250 rows, far more than the five rows the grid shows at once.
constexpr int kRows = 3000;

// Runs each test once per backend. SetUp chooses the connection string and tries it; a missing
// setting or a failed connection ends as a failure under CI and as a skip elsewhere, and in both
// cases the test body does not run. Tables are made on demand by NewTable and dropped in TearDown.
class GridOverOdbc : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string backend = GetParam();
        if (backend == "SQLite") {
            const char* driver = std::getenv("TAVREL_ODBC_SQLITE_DRIVER");
            FPath = (std::filesystem::temp_directory_path() / ("tavrel-grid-" + std::to_string(getpid()) + ".db"))
                        .string();
            // Removes a file of the same name left by an earlier process with this id.
            std::filesystem::remove(FPath);
            // An unset or empty variable falls back to the driver name "SQLite3".
            FConnect = "DRIVER=" + std::string(driver && *driver ? driver : "SQLite3") + ";Database=" + FPath;
        } else {
            const char* pg = std::getenv("TAVREL_ODBC_PG_CONNECT");
            // A null pointer must not be used to build a string, so an unset variable becomes an
            // empty one and is reported below.
            FConnect = pg ? pg : "";
        }
        // Carries the reason for not running; while it is empty there is no obstacle.
        std::string why = FConnect.empty() ? "TAVREL_ODBC_PG_CONNECT is not set" : "";
        if (why.empty()) {
            try {
                Connect(link);
            } catch (const Exception& e) {
                why = "cannot connect with " + FConnect + ": " + e.Message;
            }
        }
        if (!why.empty()) {
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when the link may not be open.
        // Tables are dropped explicitly because a server keeps them after the connection ends.
        if (link.Connected())
            for (const std::string& t : FTables)
                link.ExecSQL("drop table " + t, nullptr);
        // The link is closed before the database file is deleted.
        link.Close();
        if (!FPath.empty())
            std::filesystem::remove(FPath);
    }

    void Connect(TMOdbcLink& l)
    {
        // The handler stays on the link after this method returns, so it keeps its own copy of the
        // string.
        const std::string cs = FConnect;
        l.OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        l.Open();
    }

    // A table of kRows rows: ID i, NAZWA "n<i>".
    std::string NewTable()
    {
        // The process id keeps parallel runs on one server apart, and the running number keeps
        // tables of one test apart.
        const std::string t = "tg_" + std::to_string(getpid()) + "_" + std::to_string(FTables.size());
        link.ExecSQL("create table " + t + " (ID integer primary key, NAZWA varchar(40))", nullptr);
        // Noted only after the create succeeded, so TearDown drops nothing that does not exist.
        FTables.push_back(t);
        // One transaction covers all inserts instead of one per statement.
        link.StartTransaction();
        // The last batch starts at 2750 and ends with id 2999. The second bound in the inner loop
        // would cut a batch short if kRows were no multiple of 250.
        for (int from = 0; from < kRows; from += 250) {
            std::string sql = "insert into " + t + " values ";
            for (int id = from; id < from + 250 && id < kRows; ++id)
                sql += (id > from ? ", (" : "(") + std::to_string(id) + ", 'n" + std::to_string(id) + "')";
            link.ExecSQL(sql, nullptr);
        }
        link.Commit();
        return t;
    }

    std::string FConnect, FPath;
    TMOdbcLink link{nullptr};
    std::vector<std::string> FTables;
};

TEST_P(GridOverOdbc, ScrollsThroughTheQueryPageByPage)
{
    const std::string t = NewTable();
    // Declared before the form, so the grid that reads from it is destroyed first.
    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
    q.Open();
    TDataGridForm f(&q, {"ID", "NAZWA"});
    TBitmap bmp;
    auto text = [&](int col, int row) {
        AnsiString s;
        f.g->DoGetText(col, row, s);
        return s;
    };
    int pages = 0;
    // Rows is asked anew on each pass. The bound on pages ends the loop should the selection stop
    // advancing.
    while (f.g->GetSelRow() < f.g->Rows() - 1 && pages < kRows) {
        f.g->Navigate(mgnPgDown, false, mgrNone, false);
        // Cleared after the move, so DrawnRows reflects only the paint that follows.
        f.g->ClearLog();
        GrabControl(f.g, bmp);
        const int row = f.g->GetSelRow();
        ASSERT_EQ(q.GetPosition(), row);
        ASSERT_EQ(text(1, row), "n" + std::to_string(row));
        ASSERT_TRUE(f.g->DrawnRows().count(row));
        ++pages;
    }
    EXPECT_EQ(f.g->Rows(), kRows);
    EXPECT_EQ(f.g->GetSelRow(), kRows - 1);
    // With five rows in view, 3000 rows need about 600 pages; the bound is 595. Larger jumps would
    // skip rows and give fewer pages.
    EXPECT_GT(pages, kRows / 5 - 5);
    // Row 17 was left long ago; its text must still be available with the selection on the last
    // row.
    EXPECT_EQ(text(0, 17), "17");

    f.g->Navigate(mgnFirstRow, false, mgrNone, false);
    EXPECT_EQ(q.GetPosition(), 0);
    // The link works both ways: moving the query moves the grid's selection.
    q.SetPosition(1234);
    EXPECT_EQ(f.g->GetSelRow(), 1234);

    // A streaming query is read-only: its cells give read-only text editors.
    f.g->SetMode(mgmNormal);
    TMEditStyle style;
    bool allow;
    f.g->DoGetEditStyle(1, 1234, style, allow);
    EXPECT_EQ(style, mesEdit);
    EXPECT_FALSE(allow);
}

TEST_P(GridOverOdbc, EditedCellIsWrittenBackAndSeenFromAnotherConnection)
{
    const std::string t = NewTable();
    TKMQuery q(nullptr);
    q.SetLink(&link);
    // Set before opening. With cached updates the cells can be edited, unlike those of the
    // streaming query.
    q.SetCachedUpdates(true);
    q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
    q.Open();
    TDataGridForm f(&q, {"ID", "NAZWA"});
    f.g->SetMode(mgmNormal);
    f.g->SetSelRow(2500);
    TBitmap bmp;
    GrabControl(f.g, bmp);

    TMEditStyle style;
    bool allow;
    f.g->DoGetEditStyle(1, 2498, style, allow);
    EXPECT_EQ(style, mesEdit);
    EXPECT_TRUE(allow);
    // The edited row lies two above the current one, so the query has to move there and come back
    // to 2500.
    f.g->DoAcceptEditText(1, 2498, "zmiana", -1);
    EXPECT_EQ(q.GetPosition(), 2500);
    // The change is only pending in the query; the table still holds the old value until
    // ApplyUpdates.
    EXPECT_EQ(q.GetUpdatesCount(), 1);
    AnsiString shown;
    f.g->DoGetText(1, 2498, shown);
    EXPECT_EQ(shown, "zmiana");

    TKMQuery cmd(nullptr);
    cmd.SetLink(&link);
    cmd.SetTypeTable(t);
    cmd.SQL()->SetText("update " + t + " set NAZWA = :NAZWA where ID = :ID");
    // Writes a pending change with the separate command. The row is found by the ID it had before
    // editing, so the statement would still match if the ID itself had been changed.
    q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind kind, TMUpdateResult&, bool&) {
        ASSERT_EQ(kind, mukModify);
        cmd.ParamByName("ID")->SetAsInteger(s->FieldByName("ID")->GetPreviousInteger());
        cmd.ParamByName("NAZWA")->SetAsString(s->FieldByName("NAZWA")->GetAsString());
        cmd.ExecSQL();
    };
    // The commit is what lets the second connection below see the new value.
    link.StartTransaction();
    q.ApplyUpdates(0);
    link.Commit();
    EXPECT_EQ(q.GetUpdatesCount(), 0);

    TMOdbcLink other(nullptr);
    Connect(other);
    TKMQuery check(nullptr);
    check.SetLink(&other);
    // The neighbour 2499 is read too, to show that the update touched no other row there.
    check.SQL()->SetText("select NAZWA from " + t + " where ID = 2498 or ID = 2499 order by ID");
    check.Open();
    EXPECT_EQ(check.FieldByName("NAZWA")->GetAsString(), "zmiana");
    check.Next();
    EXPECT_EQ(check.FieldByName("NAZWA")->GetAsString(), "n2499");
}

INSTANTIATE_TEST_SUITE_P(Backends, GridOverOdbc, testing::Values("SQLite", "PostgreSQL"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
