/*
 * Resolves parameter definitions through a live link to the test database and checks what ends up
 * on the parameters. The fixture creates table T, opens the link and picks the discovery method
 * from the test parameter. Prepare then builds the parameters and the marker-order list that
 * OdbcResolveParamDefs takes. Tests look at the attached definitions or at the error code raised.
 * A derived suite holds the cases that make sense when the names go into a select.
 */
#include "lib/odbc/MOdbcFDt.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "tests/lib/odbc/OdbcTestDb.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/Juvodbc.h"

namespace {

// 0 means that nothing was raised, so a test can expect success with the same helper. An exception
// of an unrelated type passes through and fails the test.
int OdbcErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// Null means no definition, or one of another class. The name must belong to a parameter of the
// prepared statement.
TMOdbcParamDef* Def(TMParams& params, const char* name)
{
    return dynamic_cast<TMOdbcParamDef*>(params.ByName(name)->ParamDef());
}

class OdbcDiscoveryTest : public testing::TestWithParam<TMOdbcParamDefinitionMethod> {
protected:
    void SetUp() override
    {
        if (!db.Error().empty())
            ODBC_SKIP_OR_FAIL(db.Error());
        ASSERT_TRUE(db.Exec("create table T (ID integer, CENA numeric(10,2), NAZWA varchar(30))"));
        std::string cs = db.ConnectString();
        // The string is captured by value because the link keeps this handler after SetUp and its
        // locals are gone.
        link.OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        link.Open();
        link.ParamDefMethod = GetParam();
    }

    // Parameters from the statement, each with its type field; `used` gets the marker order.
    void Prepare(const AnsiString& sql, std::initializer_list<std::pair<const char*, const char*>> fields)
    {
        AnsiString out;
        // The first pass creates the parameters, so that ByName finds them below. The list is
        // filled in the second pass, once the values have made them input parameters.
        params.AdjustToQueryText(sql, nullptr, out, false);
        for (auto& [name, field] : fields) {
            params.ByName(name)->SetTypeField(field);
            params.ByName(name)->SetAsInteger(1);
        }
        params.AdjustToQueryText(sql, &used, out, false);
    }

    // Declared before the link, so it is destroyed after it.
    OdbcTestDb db;
    TMOdbcLink link { nullptr };
    TMParams params { nullptr };
    TJuvListOfIntegers used { 16 };
};

TEST_P(OdbcDiscoveryTest, ParametersTakeTheirColumnsDefinitions)
{
    // P1 and P2 name one column in different letter case, P3 with back-quotes; tables differ
    // only in letter case.
    Prepare("select * from T where CENA = :P1 or CENA = :P2 or NAZWA = :P3 or ID = :P4",
            { { "P1", "CENA" }, { "P2", "cena" }, { "P3", "`NAZWA`" }, { "P4", "ID" } });
    // P2 has a table of its own; the others rely on the "T" passed to the resolver.
    params.ByName("P2")->SetTypeTable("t");
    OdbcResolveParamDefs(&params, &link, &used, "T");
    ASSERT_NE(Def(params, "P1"), nullptr);
    ASSERT_NE(Def(params, "P2"), nullptr);
    ASSERT_NE(Def(params, "P3"), nullptr);
    ASSERT_NE(Def(params, "P4"), nullptr);
    EXPECT_EQ(Def(params, "P1")->FieldKind(), Def(params, "P2")->FieldKind());
    EXPECT_EQ(Def(params, "P3")->FieldKind(), mftString);
    EXPECT_EQ(Def(params, "P3")->ColumnSize(), 30);
    EXPECT_EQ(Def(params, "P4")->FieldKind(), mftInteger);
}

TEST_P(OdbcDiscoveryTest, MissingTableOrFieldRaises)
{
    // The field is valid at first, so 451 can come only from the blank table name. Then the table
    // is valid and the empty field gives 452.
    Prepare("select * from T where ID = :A", { { "A", "ID" } });
    EXPECT_EQ(OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, " "); }), 451);
    params.ByName("A")->SetTypeField("");
    EXPECT_EQ(OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, "T"); }), 452);
}

TEST_P(OdbcDiscoveryTest, UnknownColumnLeavesNoDefinition)
{
    Prepare("select * from T where ID = :A", { { "A", "NOPE" } });
    int code = OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, "T"); });
    // The catalog simply has no such column; a select is refused by the driver.
    EXPECT_EQ(code, GetParam() == pardefmetSQLColumns ? 0 : 454);
    EXPECT_EQ(Def(params, "A"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Methods, OdbcDiscoveryTest,
                         testing::Values(pardefmetSQLColumns, pardefmetSelect, pardefmetSelectLimit0),
                         [](const testing::TestParamInfo<TMOdbcParamDefinitionMethod>& i) {
                             // The last branch takes whatever is left, so a method added to the
                             // values needs a name here: gtest refuses duplicate test names.
                             return std::string(i.param == pardefmetSQLColumns ? "SQLColumns"
                                                    : i.param == pardefmetSelect ? "Select"
                                                                                 : "SelectLimit0");
                         });

class OdbcDiscoverySelect : public OdbcDiscoveryTest { };

TEST_P(OdbcDiscoverySelect, NamesThatAreNoIdentifiersNeverReachTheStatement)
{
    Prepare("select * from T where ID = :A", { { "A", "ID" } });
    EXPECT_EQ(OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, "T; drop table T"); }), 451);
    params.ByName("A")->SetTypeField("ID from T; drop table T; select ID");
    EXPECT_EQ(OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, "T"); }), 452);
    EXPECT_TRUE(db.Exec("select ID from T")); // still there
    // Quoted and schema-qualified names still count as identifiers.
    params.ByName("A")->SetTypeField("\"ID\"");
    EXPECT_EQ(OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, "main.T"); }), 0);
}

TEST_P(OdbcDiscoverySelect, TopZeroGoesToTheDriverAsWritten)
{
    // SQLite knows no "top": the driver's refusal shows the form reached it.
    link.ParamDefMethod = pardefmetSelectTop0;
    Prepare("select * from T where ID = :A", { { "A", "ID" } });
    EXPECT_EQ(OdbcErrorCode([&] { OdbcResolveParamDefs(&params, &link, &used, "T"); }), 454);
}

INSTANTIATE_TEST_SUITE_P(Methods, OdbcDiscoverySelect, testing::Values(pardefmetSelect));

} // namespace
