/*
 * Runs the TDrvLP scale driver against simulated scales that are kept as files. A test writes a
 * scale file, connects a driver to it, fills the driver's typed properties and then calls a verb,
 * which takes its arguments from those properties. The integer the verb returns and the sections
 * read back with ScaleSim::LoadScale show what the scale accepted. The file has to exist before
 * Connect, since the link and the capacities come from it, and blocks are cleared after sending so
 * that one step does not feed the next.
 */
#include "platform/devices/DrvLP.h"

#include "platform/devices/DrvLP_p.h"
#include "platform/devices/ScaleSim.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

class DrvLPTest : public TScalesFolderTest {
protected:
    // A scale file "[scale]" with `extra` key=value lines.
    void MakeScale(const std::string& address, const std::string& extra = "")
    {
        // Other tests count on these limits: PLU 101 and message 51 are the first numbers past
        // them.
        ScaleSim::TScaleFile file = ScaleSim::TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=100\n"
                                                                "desc-capacity=50\n");
        // The extra lines get a [scale] header of their own to be parsable, then are set key by
        // key over the defaults. With "plu-capacity=300\n" the scale ends up with 300 instead of
        // 100; an empty `extra` leaves the defaults as they are.
        ScaleSim::TScaleFile changes = ScaleSim::TScaleFile::Parse("[scale]\n" + extra);
        for (const auto& [key, value] : changes.Section("scale").values)
            file.Section("scale").Set(key, value);
        ScaleSim::SaveScale(address, file);
    }
    // Interface 0 finds the scale by COM number, so com 2 reaches the file COM2. The outcome is
    // not checked here: a test reads it from dlpConnected.
    void ConnectSerial(TDrvLP& c, int com)
    {
        c.SetInt(dlpComNumber, com);
        c.SetInt(dlpDeviceInterface, 0);
        c.Connect();
    }
    // Interface 1 finds the scale file by host name. A wrong password still connects; it shows
    // later, when a write answers 122.
    void ConnectNetwork(TDrvLP& c, const std::string& host, int password)
    {
        c.SetText(dlpRemoteHost, host);
        c.SetInt(dlpPassword, password);
        c.SetInt(dlpDeviceInterface, 1);
        c.Connect();
    }
    // Sets a valid PLU into the properties.
    void SetPlu(TDrvLP& c, int plu)
    {
        // Each value here is one the scale accepts, so when a refusal case changes a single
        // property afterwards, that change alone explains the code.
        c.SetInt(dlpPLUNumber, plu);
        c.SetInt(dlpItemCode, 150);
        c.SetText(dlpNameFirst, "Szynka");
        c.SetText(dlpNameSecond, "");
        c.SetCurrency(dlpPrice, TDrvLPCurrency::FromDouble(12.34));
        c.SetInt(dlpShelfLife, 5);
        c.SetDate(dlpExpiryDate, EncodeDate(2001, 1, 1));
        c.SetInt(dlpMessageNumber, 0);
    }
    // Sends the current properties as a block of one PLU. The code is saved before ClearBlock,
    // which returns a code of its own, and the block is emptied even after a refusal so that the
    // next call does not send the refused PLU again.
    int StorePlu(TDrvLP& c)
    {
        c.AddPLUToBlock();
        const int code = c.SetPLUBlockData();
        c.ClearBlock();
        return code;
    }
    // Reads the PLU back from the scale's stored state, not from the driver. A PLU that is not
    // stored gives an empty section, so tests check for absence with values.empty().
    ScaleSim::TSection Plu(const std::string& address, int plu)
    {
        ScaleSim::TScaleFile file;
        EXPECT_TRUE(ScaleSim::LoadScale(address, file));
        const ScaleSim::TSection* s = file.Find("plu " + std::to_string(plu));
        return s ? *s : ScaleSim::TSection{};
    }
};

// An accessor of the wrong type throws instead of converting, and so does an unknown id or a write
// to a read-only property.
TEST_F(DrvLPTest, PropertiesAreTypedByDispatchId)
{
    TDrvLP c;
    EXPECT_EQ(TDrvLP::TypeOf(dlpPrice), TDrvLPType::Currency);
    EXPECT_EQ(TDrvLP::TypeOf(dlpExpiryDate), TDrvLPType::Date);
    EXPECT_EQ(TDrvLP::TypeOf(dlpTare), TDrvLPType::Double);
    EXPECT_EQ(TDrvLP::TypeOf(dlpSynchronize), TDrvLPType::Bool);
    EXPECT_EQ(TDrvLP::TypeOf(dlpMessageString), TDrvLPType::Text);
    EXPECT_THROW(TDrvLP::TypeOf(999), EDrvLPError);
    EXPECT_THROW(c.SetInt(dlpPrice, 12), EDrvLPError);          // currency, not int
    EXPECT_THROW(c.SetDouble(dlpExpiryDate, 1.0), EDrvLPError); // date, not double
    EXPECT_THROW(c.SetText(dlpRemotePort, "1111"), EDrvLPError);
    EXPECT_THROW(c.SetInt(dlpPluCapacity, 5), EDrvLPError); // read-only
    EXPECT_THROW(c.SetBool(dlpConnected, true), EDrvLPError);
    c.SetCurrency(dlpPrice, TDrvLPCurrency::FromDouble(12.34));
    // Currency counts ten-thousandths: 12.34 is 123400 units.
    EXPECT_EQ(c.GetCurrency(dlpPrice).units, 123400);
    c.SetText(dlpRemoteHost, "10.0.0.1");
    EXPECT_EQ(c.GetText(dlpRemoteHost), "10.0.0.1");
    EXPECT_FALSE(c.GetBool(dlpConnected));
}

// Without a file for COM4, Connect does not throw but leaves the driver unconnected with capacity
// 0. Verbs then answer -1, which sets a missing link apart from the positive codes of a scale that
// refuses. The last check makes sure that none of these calls created the file.
TEST_F(DrvLPTest, ScaleWithoutFileDoesNotAnswer)
{
    TDrvLP c;
    ConnectSerial(c, 4);
    EXPECT_FALSE(c.GetBool(dlpConnected));
    EXPECT_EQ(c.GetInt(dlpPluCapacity), 0);
    EXPECT_EQ(c.SetPLUBlockData(), -1);
    EXPECT_EQ(c.DeletePLUData(), -1);
    EXPECT_FALSE(ScaleSim::ScaleExists("COM4"));
}

TEST_F(DrvLPTest, ConnectPicksTheFileByLinkAndReadsCapacities)
{
    MakeScale("COM2");
    MakeScale("scale.local", "plu-capacity=300\n");
    TDrvLP serial;
    ConnectSerial(serial, 2);
    EXPECT_TRUE(serial.GetBool(dlpConnected));
    EXPECT_EQ(serial.GetInt(dlpPluCapacity), 100);
    EXPECT_EQ(serial.GetInt(dlpDescCapacity), 50);
    TDrvLP network;
    ConnectNetwork(network, "scale.local", 0);
    EXPECT_TRUE(network.GetBool(dlpConnected));
    EXPECT_EQ(network.GetInt(dlpPluCapacity), 300);
    // The name has to match as a whole: COM2 exists, but COM2x finds nothing.
    TDrvLP wrongHost;
    ConnectNetwork(wrongHost, "COM2x", 0);
    EXPECT_FALSE(wrongHost.GetBool(dlpConnected));
}

TEST_F(DrvLPTest, StoresPluWithCurrencyAndDate)
{
    MakeScale("COM1");
    TDrvLP c;
    ConnectSerial(c, 1);
    SetPlu(c, 7);
    EXPECT_EQ(StorePlu(c), 0);
    const ScaleSim::TSection s = Plu("COM1", 7);
    // The file holds hundredths, so the 123400 units of 12.34 are divided by 100.
    EXPECT_EQ(s.Get("price"), "1234");
    EXPECT_EQ(s.Get("item"), "150");
    EXPECT_EQ(s.Get("name1"), "Szynka");
    EXPECT_EQ(s.Get("shelf-life"), "5");
    EXPECT_EQ(s.Get("expiry"), "2001-01-01");
}

// The stored section's lines, as the record of changes holds them (after the line naming the
// scale's kind) and the scale file after the link's close: every key in its order, texts escaped.
TEST_F(DrvLPTest, StoredPluLinesInRecordAndFile)
{
    MakeScale("COM1");
    TDrvLP c;
    ConnectSerial(c, 1);
    SetPlu(c, 7);
    // A backslash and a line break inside a name must be escaped, or the value would not stay on
    // its one key=value line.
    c.SetText(dlpNameSecond, "a\\b\nc");
    c.SetDouble(dlpTare, 0.25);
    c.SetInt(dlpBCFormat, 3);
    ASSERT_EQ(StorePlu(c), 0);
    // Properties the test never sets, such as the picture, still get their line, with 0 or an
    // empty value. The tare is written with six decimals.
    const std::string lines = "[plu 7]\nitem=150\nprice=1234\nname1=Szynka\nname2=a\\\\b\\nc\nmessage=0\n"
                              "shelf-life=5\nexpiry=2001-01-01\ngoods-type=0\ntare=0.250000\npicture=0\n"
                              "rostest=\nbc-format=3\nlabel-format=0\nprefix-bc-type=0\n";
    EXPECT_EQ(Read("COM1.changes"), "kind=elzab\n\n+\n-[plu 7]\n" + lines + ".\n");
    // The PLU can be loaded while the link is still open, and Get returns the text in its escaped
    // form.
    EXPECT_EQ(Plu("COM1", 7).Get("name2"), "a\\\\b\\nc");
    c.Disconnect();
    EXPECT_EQ(Read("COM1"), "[scale]\nkind=elzab\nplu-capacity=100\ndesc-capacity=50\n" + lines);
}

TEST(ElzabSim, RefusalOfReadsEachPluOfTheList)
{
    // The list holds plu:code pairs, and the blank before 12 does no harm. Entries without a
    // usable code ("x", "15:", "16") refuse nothing and answer 0, the same as a PLU that is not
    // listed.
    const ScaleSim::TSection scale{"scale", {{"refuse", "3:7,9:153, 12:44,x,15:,16"}}};
    const std::pair<int, int> cases[] = {{3, 7}, {9, 153}, {12, 44}, {15, 0}, {16, 0}, {4, 0}, {0, 0}};
    for (const auto& [plu, code] : cases)
        EXPECT_EQ(ElzabSim::RefusalOf(scale, plu), code) << plu;
    EXPECT_EQ(ElzabSim::RefusalOf(ScaleSim::TSection{}, 3), 0);
}

// One way to spoil a valid PLU: `change` runs after SetPlu, and `code` is what sending the block
// must then return. `name` becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct TRefusal {
    const char* name;
    std::function<void(TDrvLP&)> change;
    int code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const TRefusal& r, std::ostream* os) { *os << r.name; }

class DrvLPRefusal : public DrvLPTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(DrvLPRefusal, ScaleRefusesAndKeepsNothing)
{
    MakeScale("COM1", "refuse=9:153\n");
    TDrvLP c;
    ConnectSerial(c, 1);
    SetPlu(c, 7);
    GetParam().change(c);
    EXPECT_EQ(StorePlu(c), GetParam().code);
    // The number is read back from the property because some cases change it from 7.
    EXPECT_TRUE(Plu("COM1", c.GetInt(dlpPLUNumber)).values.empty());
}

// Where there is a limit, the case sits one past it: PLU 101 of 100, message 51 of 50, 29 bytes of
// 28. Prices are raw currency units, so -100 is -0.01, 10000000000 is 1000000.00, and 1 is 0.0001,
// which the file's hundredths cannot express.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrvLPRefusal,
    ::testing::Values(TRefusal{"PluZero", [](TDrvLP& c) { c.SetInt(dlpPLUNumber, 0); }, 128},
                      TRefusal{"PluPastCapacity", [](TDrvLP& c) { c.SetInt(dlpPLUNumber, 101); }, 128},
                      TRefusal{"RefusedPlu", [](TDrvLP& c) { c.SetInt(dlpPLUNumber, 9); }, 153},
                      TRefusal{"NameFirst29Bytes", [](TDrvLP& c) { c.SetText(dlpNameFirst, std::string(29, 'x')); }, 124},
                      TRefusal{"NameSecond29Bytes", [](TDrvLP& c) { c.SetText(dlpNameSecond, std::string(29, 'x')); }, 124},
                      TRefusal{"NegativePrice", [](TDrvLP& c) { c.SetCurrency(dlpPrice, {-100}); }, 131},
                      TRefusal{"PriceTooHigh", [](TDrvLP& c) { c.SetCurrency(dlpPrice, {10000000000LL}); }, 131},
                      TRefusal{"PriceBelowHundredth", [](TDrvLP& c) { c.SetCurrency(dlpPrice, {1}); }, 131},
                      TRefusal{"ItemCodeNegative", [](TDrvLP& c) { c.SetInt(dlpItemCode, -1); }, 130},
                      TRefusal{"MessagePastCapacity", [](TDrvLP& c) { c.SetInt(dlpMessageNumber, 51); }, 135}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrvLPTest, NameOf28BytesIsAccepted)
{
    MakeScale("COM1");
    TDrvLP c;
    ConnectSerial(c, 1);
    SetPlu(c, 7);
    c.SetText(dlpNameFirst, std::string(28, '\xb9')); // cp1250 bytes count one each
    EXPECT_EQ(StorePlu(c), 0);
}

TEST_F(DrvLPTest, WrongPasswordRefusesEveryWriteAndIsNeverJournalled)
{
    MakeScale("10.1.1.1", "password=4321\n");
    TDrvLP c;
    ConnectNetwork(c, "10.1.1.1", 1234);
    EXPECT_TRUE(c.GetBool(dlpConnected));
    SetPlu(c, 7);
    EXPECT_EQ(StorePlu(c), 122);
    c.SetInt(dlpPLUNumber, 7);
    EXPECT_EQ(c.DeletePLUData(), 122);
    EXPECT_EQ(c.ClearGoodsDB(), 122);

    // The right password gets the same PLU stored, so the 122 above came from the password and not
    // from the data.
    TDrvLP good;
    ConnectNetwork(good, "10.1.1.1", 4321);
    SetPlu(good, 7);
    EXPECT_EQ(StorePlu(good), 0);
    const std::string journal = ScaleSim::ReadJournal("10.1.1.1");
    EXPECT_NE(journal.find("Password=***"), std::string::npos);
    // Neither the password that was sent nor the scale's own may appear. The search for 1234 would
    // also hit the price 12.34 written in hundredths, should the journal ever record prices.
    EXPECT_EQ(journal.find("1234"), std::string::npos);
    EXPECT_EQ(journal.find("4321"), std::string::npos);
    EXPECT_NE(journal.find("SetPLUBlockData PLU=7 -> 122"), std::string::npos);
}

TEST_F(DrvLPTest, MessageLinesReplaceTheMessageAndAreChecked)
{
    MakeScale("COM1");
    TDrvLP c;
    ConnectSerial(c, 1);
    auto add = [&](int message, int line, const std::string& text) {
        c.SetInt(dlpMessageNumber, message);
        c.SetInt(dlpMessageLine, line);
        c.SetText(dlpMessageString, text);
        c.AddMessageToBlock();
    };
    add(5, 1, "one");
    add(5, 2, "two");
    EXPECT_EQ(c.SetMessageBlockData(), 0);
    c.ClearMessageBlock();
    add(5, 1, std::string(50, 'x'));
    EXPECT_EQ(c.SetMessageBlockData(), 0);
    c.ClearMessageBlock();
    ScaleSim::TScaleFile file;
    ScaleSim::LoadScale("COM1", file);
    const ScaleSim::TSection* text = file.Find("text 5");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Get("1"), std::string(50, 'x'));
    EXPECT_FALSE(text->Has("2"));

    add(5, 1, std::string(51, 'x'));
    EXPECT_EQ(c.SetMessageBlockData(), 124);
    c.ClearMessageBlock();
    add(5, 31, "x");
    EXPECT_EQ(c.SetMessageBlockData(), 129);
    c.ClearMessageBlock();
    add(51, 1, "x");
    EXPECT_EQ(c.SetMessageBlockData(), 135);
}

TEST_F(DrvLPTest, DeleteClearAndPrefix)
{
    MakeScale("COM1");
    TDrvLP c;
    ConnectSerial(c, 1);
    SetPlu(c, 7);
    StorePlu(c);
    SetPlu(c, 8);
    StorePlu(c);
    c.SetInt(dlpPLUNumber, 7);
    EXPECT_EQ(c.DeletePLUData(), 0);
    EXPECT_EQ(c.DeletePLUData(), 140); // already empty
    // A number past the capacity of 100 answers 128, not the 140 of an empty PLU.
    c.SetInt(dlpPLUNumber, 500);
    EXPECT_EQ(c.DeletePLUData(), 128);
    EXPECT_FALSE(Plu("COM1", 8).values.empty());
    EXPECT_EQ(c.ClearGoodsDB(), 0);
    EXPECT_TRUE(Plu("COM1", 8).values.empty());

    c.SetInt(dlpPrefixBCWeightGoods, 27);
    EXPECT_EQ(c.SetWeightPrefixBC(), 0);
    c.SetInt(dlpPrefixBCType, 2);
    EXPECT_EQ(c.SetPrefixBCType(), 0);
    // The refused prefix 5 must leave the 27 stored before it, as the file shows below.
    c.SetInt(dlpPrefixBCWeightGoods, 5);
    EXPECT_EQ(c.SetWeightPrefixBC(), 111);
    c.SetBool(dlpLoadMode, true);
    c.SetLoadMode();
    ScaleSim::TScaleFile file;
    ScaleSim::LoadScale("COM1", file);
    EXPECT_EQ(file.Section("scale").Get("prefix-bc"), "27");
    EXPECT_EQ(file.Section("scale").Get("prefix-bc-type"), "2");
    EXPECT_EQ(file.Section("scale").Get("load-mode"), "1");
}

TEST_F(DrvLPTest, FailOnCallRaisesOnThatVerb)
{
    MakeScale("COM1", "fail-on-call=3\n");
    TDrvLP c;
    // Connect is the first counted call; creating the driver and setting properties do not count.
    // The failure hits the third call alone, so the fourth succeeds again.
    ConnectSerial(c, 1); // call 1
    EXPECT_EQ(c.ClearBlock(), 0);        // call 2
    EXPECT_THROW(c.ClearBlock(), EDrvLPError); // call 3
    EXPECT_EQ(c.ClearBlock(), 0);
}

TEST_F(DrvLPTest, UnregisteredClassFailsWithItsOwnType)
{
    // The constructor itself throws when the component is not registered.
    ScaleSim::SetComponentRegistered("elzab", false);
    EXPECT_THROW(TDrvLP(), EDrvLPClassNotRegistered);
    ScaleSim::SetComponentRegistered("epelsa", false);
    ScaleSim::SetComponentRegistered("elzab", true);
    EXPECT_NO_THROW(TDrvLP()) << "only the Elzab component counts";
}

} // namespace
