/*
 * Imitates the control of a label scale on top of a simulated scale reached through a link.
 * Setters only store typed property values; a verb then reads the properties it needs, acts on the
 * link and returns a code that is also written to the scale's journal. Connect must succeed first,
 * since the other verbs answer -1 without a scale. PLUs and messages travel in two steps: they are
 * collected in a block in memory, then the block is checked as a whole, staged on the link and
 * committed. Refusals by the scale come back as codes, while a lost scale, a failed store or
 * misuse of a property raises EDrvLPError.
 */
#include "platform/devices/DrvLP.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/DrvLP_p.h"

using ScaleSim::TSection;

namespace {

// What Check needs to judge an access. The name serves only the error texts, and for some
// properties it is a number.
struct TPropInfo {
    TDrvLPType type;
    bool readOnly;
    const char* name;
};

const std::map<int, TPropInfo>& Props()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    static const std::map<int, TPropInfo> props = {
        {dlpBaudRate, {TDrvLPType::Int, false, "BaudRate"}},
        {dlpPortNumber, {TDrvLPType::Int, false, "PortNumber"}},
        {dlpComNumber, {TDrvLPType::Int, false, "ComNumber"}},
        {dlpPassword, {TDrvLPType::Int, false, "Password"}},
        {dlpSynchronize, {TDrvLPType::Bool, false, "Synchronize"}},
        {dlpGoodsType, {TDrvLPType::Int, false, "GoodsType"}},
        {dlpPrice, {TDrvLPType::Currency, false, "Price"}},
        {dlpDescCapacity, {TDrvLPType::Int, true, "97"}},
        {dlpTare, {TDrvLPType::Double, false, "Tare"}},
        {dlpItemCode, {TDrvLPType::Int, false, "ItemCode"}},
        {dlpNameFirst, {TDrvLPType::Text, false, "NameFirst"}},
        {dlpNameSecond, {TDrvLPType::Text, false, "NameSecond"}},
        {dlpShelfLife, {TDrvLPType::Int, false, "ShelfLife"}},
        {dlpMessageNumber, {TDrvLPType::Int, false, "MessageNumber"}},
        {dlpPLUNumber, {TDrvLPType::Int, false, "PLUNumber"}},
        {dlpLabelFormat, {TDrvLPType::Int, false, "LabelFormat"}},
        {dlpPrefixBCType, {TDrvLPType::Int, false, "PrefixBCType"}},
        {dlpPrefixBCWeightGoods, {TDrvLPType::Int, false, "PrefixBCWeightGoods"}},
        {dlpPictureNumber, {TDrvLPType::Int, false, "PictureNumber"}},
        {dlpROSTEST, {TDrvLPType::Text, false, "ROSTEST"}},
        {dlpMessageLine, {TDrvLPType::Int, false, "163"}},
        {dlpMessageString, {TDrvLPType::Text, false, "MessageString"}},
        {dlpPluCapacity, {TDrvLPType::Int, true, "184"}},
        {dlpConnected, {TDrvLPType::Bool, true, "200"}},
        {dlpBCFormat, {TDrvLPType::Int, false, "BCFormat"}},
        {dlpRemoteHost, {TDrvLPType::Text, false, "RemoteHost"}},
        {dlpRemotePort, {TDrvLPType::Int, false, "RemotePort"}},
        {dlpLocalPort, {TDrvLPType::Int, false, "LocalPort"}},
        {dlpTimeoutUDP, {TDrvLPType::Int, false, "TimeoutUDP"}},
        {dlpDeviceInterface, {TDrvLPType::Int, false, "DeviceInterface"}},
        {dlpBroadcast, {TDrvLPType::Bool, false, "Broadcast"}},
        {dlpExpiryDate, {TDrvLPType::Date, false, "ExpiryDate"}},
        {dlpLoadMode, {TDrvLPType::Bool, false, "339"}},
    };
    return props;
}

const TPropInfo& Info(int id)
{
    const auto it = Props().find(id);
    // An id missing from the table raises here, before any value is read or stored.
    if (it == Props().end())
        throw EDrvLPError("Nieznana nazwa (DISPID " + std::to_string(id) + ")");
    return it->second;
}

// A property's value: the numeric types share `n` (currency in ten-thousandths, bool 0/1),
// double and date share `x`.
struct TValue {
    // A price of 12.34 is held as 123400. Which field counts follows from the property's type,
    // which Check enforces.
    long long n = 0;
    double x = 0;
    std::string s;
};

// One PLU as AddPLUToBlock took it from the properties.
struct TPluEntry {
    // The values are copied unchecked; CheckPlu judges them only when the block is sent.
    int plu = 0;
    int item = 0;
    TDrvLPCurrency price;
    std::string name1, name2, rostest;
    int shelfLife = 0, message = 0, goodsType = 0, picture = 0, bcFormat = 0, labelFormat = 0, prefixType = 0;
    double tare = 0;
    TDateTime expiry = 0;
};

// One line of one message. AddMessageToBlock fills it by position, so the order of the fields
// matters.
struct TMessageEntry {
    int message = 0;
    int line = 0;
    std::string text;
};

// Codes of the scale's refusals.
constexpr int kNoScale = -1;
// RefusalOf and CheckPlu rely on this being 0: their callers treat any other value as a refusal.
constexpr int kOk = 0;
constexpr int kBadPrefixType = 106;
constexpr int kBadPrefix = 111;
constexpr int kBadLabelFormat = 113;
constexpr int kBadBarcodeFormat = 114;
constexpr int kBadParameter = 124;
constexpr int kBadPlu = 128;
constexpr int kBadLine = 129;
constexpr int kBadItemCode = 130;
constexpr int kBadPrice = 131;
constexpr int kBadShelfLife = 132;
constexpr int kBadTare = 133;
constexpr int kBadMessage = 135;
constexpr int kBadPicture = 136;
constexpr int kEmptyPlu = 140;
constexpr int kBadPassword = 122;

std::string DateText(TDateTime date)
{
    // A date of 0 means none and gives an empty text; others look like 2024-03-05.
    if (date == 0)
        return "";
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

}  // namespace

TDrvLPCurrency TDrvLPCurrency::FromDouble(double value)
{
    // Rounds to the nearest ten-thousandth, halves away from zero: 1.23456 becomes 12346 units.
    return TDrvLPCurrency{std::llround(value * 10000.0)};
}

struct TDrvLP::Private {
    std::map<int, TValue> values;
    std::string address;     // the connected scale; empty while not connected
    ScaleSim::TScaleLink link;
    bool passwordOk = true;  // a network link's password matched the scale's
    int calls = 0;           // verbs since Connect
    // Number of the call that is to fail, read from the scale at Connect; 0 or less turns the
    // failure off.
    int failOnCall = 0;
    int delayMs = 0;
    // Both blocks live in the control and stay filled after they were sent; the Clear verbs or a
    // new Connect empty them.
    std::vector<TPluEntry> pluBlock;
    std::vector<TMessageEntry> messageBlock;

    const TValue& Get(int id) const
    {
        // A property that was never set reads as 0 or an empty text, and reading it adds nothing
        // to the map.
        static const TValue none;
        const auto it = values.find(id);
        return it == values.end() ? none : it->second;
    }
    long long N(int id) const { return Get(id).n; }

    void Check(int id, TDrvLPType type, bool write) const
    {
        // Type first, then write access, and both before the setters touch a value, so a refused
        // call leaves the property as it was. The read-only properties are written by this class
        // straight into values.
        const TPropInfo& info = Info(id);
        if (info.type != type)
            throw EDrvLPError(std::string("Niezgodność typów (") + info.name + ")");
        if (write && info.readOnly)
            throw EDrvLPError(std::string("Właściwość tylko do odczytu (") + info.name + ")");
    }

    // Counts a verb, applies the delay and the failure switch; false when no scale is connected.
    bool Begin(const char* verb)
    {
        // An empty address means not connected; such a call is neither counted nor journalled.
        if (address.empty())
            return false;
        ++calls;
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // Compared for equality, so just one call fails and later ones work again. Connect itself
        // is call 1, so a value of 3 hits the second verb after it. The verb has changed nothing
        // yet at this point.
        if (failOnCall > 0 && calls == failOnCall) {
            ScaleSim::AppendJournal(address, std::string(verb) + " -> failure of the control");
            throw EDrvLPError(std::string("Błąd wywołania kontrolki DrvLP (") + verb + ")");
        }
        return true;
    }

    int Journal(const std::string& text, int code)
    {
        // Returns the code so that a verb can journal its result and return it in one statement.
        // It needs address, so it must run before the address is cleared.
        ScaleSim::AppendJournal(address, text + " -> " + std::to_string(code));
        return code;
    }

    // Brings the link up to date. A scale that vanished disconnects the control, and the verb
    // fails as a call of the real control fails when its scale is gone: it raises.
    void Load(const char* verb)
    {
        if (link.Refresh())
            return;
        // Copied first because the message below still names the scale after address is cleared.
        const std::string gone = address;
        address.clear();
        values[dlpConnected].n = 0;
        throw EDrvLPError(std::string("Błąd wywołania kontrolki DrvLP (") + verb + "): waga " + gone
                          + (link.Fault().empty() ? " nie odpowiada" : ": " + link.Fault()));
    }

    // Ends the link to the scale, which folds what the scale accepted into its file. A fold that
    // fails (another file took the scale's name, the scale was removed) leaves what it accepted
    // on no scale: the call raises, naming the file and why.
    void LetGo(const char* call)
    {
        const std::string gone = address;
        const bool folded = link.Close();
        // The control counts as disconnected whether or not the fold succeeded; only then is the
        // failure raised.
        address.clear();
        values[dlpConnected].n = 0;
        if (!folded)
            throw EDrvLPError(std::string("Błąd wywołania kontrolki DrvLP (") + call + "): waga " + gone + ": " + link.Fault());
    }

    // Stores what the verb staged. A store that fails (the scale's lock not taken, a full disk)
    // fails the verb as a call of the real control fails: it raises, naming the file and why. A
    // link that it ended disconnects the control.
    void Commit(const char* verb)
    {
        try {
            link.Commit();
        } catch (const std::runtime_error& e) {
            const std::string failed = address;
            // A link that is still open keeps the control connected after the failure. Verbs
            // journal success only after Commit has returned, so a failed store leaves no line
            // with code 0.
            if (!link.IsOpen()) {
                address.clear();
                values[dlpConnected].n = 0;
            }
            throw EDrvLPError(std::string("Błąd wywołania kontrolki DrvLP (") + verb + "): waga " + failed + ": " + e.what());
        }
    }

    // The verb that only stores one setting of the scale.
    int StoreSetting(const char* verb, const std::string& key, long long value, bool valid, int refusal)
    {
        if (!Begin(verb))
            return kNoScale;
        // The order is the same in the verbs that change the scale: bring the link up to date,
        // check the password, check the values, stage, commit, journal.
        Load(verb);
        const std::string text = std::string(verb) + " " + key + "=" + std::to_string(value);
        if (!passwordOk)
            return Journal(text, kBadPassword);
        if (!valid)
            return Journal(text, refusal);
        // Works on a copy of the scale's section and puts it back whole, so its other settings are
        // kept.
        TSection scale = link.Scale();
        scale.name = "scale";
        scale.Set(key, std::to_string(value));
        link.Put(scale);
        Commit(verb);
        return Journal(text, kOk);
    }

    int CheckPlu(const TSection& scale, const TPluEntry& p) const
    {
        // The limits come from the scale's own settings, with defaults where they are not given.
        // The first failing check decides the code, so the order of the checks shows to the
        // caller.
        const long long capacity = scale.GetInt("plu-capacity", ElzabSim::kDefaultPluCapacity);
        const long long descCapacity = scale.GetInt("desc-capacity", ElzabSim::kDefaultDescCapacity);
        if (p.plu < 1 || p.plu > capacity)
            return kBadPlu;
        // Anything but 0 is a refusal set up for this PLU and goes back unchanged.
        if (const int refusal = ElzabSim::RefusalOf(scale, p.plu))
            return refusal;
        if (p.item < 0 || p.item > 99999999)
            return kBadItemCode;
        // Measured in bytes, so in a multi-byte encoding fewer letters fit.
        if (p.name1.size() > ElzabSim::kNameBytes || p.name2.size() > ElzabSim::kNameBytes)
            return kBadParameter;
        // The scale keeps prices in hundredths, at most 999999.99.
        if (p.price.units < 0 || p.price.units > 9999999900LL || p.price.units % 100 != 0)
            return kBadPrice;
        if (p.shelfLife < 0 || p.shelfLife > 999)
            return kBadShelfLife;
        if (p.tare < 0 || p.tare > 9.999)
            return kBadTare;
        // 0 passes here, although messages themselves are numbered from 1.
        if (p.message < 0 || p.message > descCapacity)
            return kBadMessage;
        if (p.picture < 0 || p.picture > 99)
            return kBadPicture;
        if (p.labelFormat < 0 || p.labelFormat > 99)
            return kBadLabelFormat;
        if (p.bcFormat < 0 || p.bcFormat > 99)
            return kBadBarcodeFormat;
        if (p.goodsType < 0 || p.goodsType > 1 || p.prefixType < 0 || p.prefixType > 3)
            return kBadParameter;
        return kOk;
    }
};

TDrvLP::TDrvLP() : d(std::make_unique<Private>())
{
    // Raising in the constructor means no object comes into being when the component is not
    // registered.
    if (!ScaleSim::IsComponentRegistered("elzab"))
        throw EDrvLPClassNotRegistered("Klasa nie jest zarejestrowana");
}

// Defined here because Private is a complete type only in this file. Destruction does not go
// through LetGo, so a caller who wants to hear of a failed fold has to call Disconnect or Release.
TDrvLP::~TDrvLP() = default;

TDrvLPType TDrvLP::TypeOf(int id)
{
    return Info(id).type;
}

void TDrvLP::SetInt(int id, int value)
{
    d->Check(id, TDrvLPType::Int, true);
    // Only the stored value changes; the scale sees it when a verb reads the property.
    d->values[id].n = value;
}

void TDrvLP::SetBool(int id, bool value)
{
    d->Check(id, TDrvLPType::Bool, true);
    d->values[id].n = value ? 1 : 0;
}

void TDrvLP::SetDouble(int id, double value)
{
    d->Check(id, TDrvLPType::Double, true);
    d->values[id].x = value;
}

void TDrvLP::SetCurrency(int id, TDrvLPCurrency value)
{
    d->Check(id, TDrvLPType::Currency, true);
    // Units are taken over exactly, with no rounding; a price too fine for the scale is refused
    // later by CheckPlu.
    d->values[id].n = value.units;
}

void TDrvLP::SetText(int id, const std::string& value)
{
    d->Check(id, TDrvLPType::Text, true);
    d->values[id].s = value;
}

void TDrvLP::SetDate(int id, TDateTime value)
{
    d->Check(id, TDrvLPType::Date, true);
    d->values[id].x = value;
}

int TDrvLP::GetInt(int id) const
{
    d->Check(id, TDrvLPType::Int, false);
    return int(d->N(id));
}

bool TDrvLP::GetBool(int id) const
{
    d->Check(id, TDrvLPType::Bool, false);
    return d->N(id) != 0;
}

double TDrvLP::GetDouble(int id) const
{
    d->Check(id, TDrvLPType::Double, false);
    return d->Get(id).x;
}

TDrvLPCurrency TDrvLP::GetCurrency(int id) const
{
    d->Check(id, TDrvLPType::Currency, false);
    return TDrvLPCurrency{d->N(id)};
}

std::string TDrvLP::GetText(int id) const
{
    d->Check(id, TDrvLPType::Text, false);
    return d->Get(id).s;
}

TDateTime TDrvLP::GetDate(int id) const
{
    d->Check(id, TDrvLPType::Date, false);
    return d->Get(id).x;
}

int TDrvLP::Connect()
{
    // Any value but 0 selects the network and the remote host as address; otherwise a ComNumber of
    // 3 gives "COM3".
    const bool network = d->N(dlpDeviceInterface) != 0;
    const std::string address =
        network ? d->Get(dlpRemoteHost).s : "COM" + std::to_string(d->N(dlpComNumber));
    // Cleared before opening, so a failed attempt leaves the control disconnected.
    d->address.clear();
    d->values[dlpConnected].n = 0;
    if (!d->link.Open(address, "elzab")) {
        // A scale whose files cannot be used fails the call, naming the file and why.
        if (!d->link.Fault().empty())
            throw EDrvLPError("Błąd wywołania kontrolki DrvLP (Connect): waga " + address + ": " + d->link.Fault());
        return kNoScale;  // nobody answers at that address
    }
    const TSection scale = d->link.Scale();
    d->address = address;
    d->calls = 0;
    // The scale's own settings switch on the failure and the delay, so they can differ from scale
    // to scale.
    d->failOnCall = int(scale.GetInt("fail-on-call", 0));
    d->delayMs = int(scale.GetInt("delay-ms", 0));
    // What was collected for an earlier connection must not reach this scale.
    d->pluBlock.clear();
    d->messageBlock.clear();
    // The journal names the link but never the password.
    std::string text = "Connect DeviceInterface=" + std::to_string(d->N(dlpDeviceInterface));
    if (network)
        text += " RemoteHost=" + address + " RemotePort=" + std::to_string(d->N(dlpRemotePort)) +
                " LocalPort=" + std::to_string(d->N(dlpLocalPort)) +
                " TimeoutUDP=" + std::to_string(d->N(dlpTimeoutUDP)) + " Password=***";
    else
        text += " ComNumber=" + std::to_string(d->N(dlpComNumber)) +
                " BaudRate=" + std::to_string(d->N(dlpBaudRate));
    // Counts Connect as the first call; it comes after failOnCall and delayMs are read so that
    // both apply to it too.
    d->Begin("Connect");
    const std::string password = scale.Get("password");
    // A serial link needs no password, and neither does a scale without one. Otherwise the
    // property's decimal form must equal the scale's text.
    d->passwordOk = !network || password.empty() || password == std::to_string(d->N(dlpPassword));
    // Set even when the password was wrong: Connect returns 122 but the link stays, and verbs that
    // change the scale then answer 122 as well.
    d->values[dlpConnected].n = 1;
    d->values[dlpPluCapacity].n = scale.GetInt("plu-capacity", ElzabSim::kDefaultPluCapacity);
    d->values[dlpDescCapacity].n = scale.GetInt("desc-capacity", ElzabSim::kDefaultDescCapacity);
    return d->Journal(text, d->passwordOk ? kOk : kBadPassword);
}

int TDrvLP::Disconnect()
{
    if (!d->Begin("Disconnect"))
        return kNoScale;
    // Journalled before LetGo, which clears the address the journal needs.
    d->Journal("Disconnect", kOk);
    d->LetGo("Disconnect");
    return kOk;
}

void TDrvLP::Release()
{
    // Unlike Disconnect this is not counted as a call, not journalled, and cannot hit the failure
    // switch.
    d->LetGo("Release");
}

int TDrvLP::SetLoadMode()
{
    const long long mode = d->N(dlpLoadMode);
    // Both values of the flag are allowed, so the refusal code passed here is not used.
    return d->StoreSetting("SetLoadMode", "load-mode", mode, true, kOk);
}

int TDrvLP::ClearBlock()
{
    if (!d->Begin("ClearBlock"))
        return kNoScale;
    // Touches only the control's memory, so neither an update of the link nor the password is
    // needed.
    d->pluBlock.clear();
    return d->Journal("ClearBlock", kOk);
}

int TDrvLP::ClearMessageBlock()
{
    if (!d->Begin("ClearMessageBlock"))
        return kNoScale;
    d->messageBlock.clear();
    return d->Journal("ClearMessageBlock", kOk);
}

int TDrvLP::ClearGoodsDB()
{
    if (!d->Begin("ClearGoodsDB"))
        return kNoScale;
    d->Load("ClearGoodsDB");
    if (!d->passwordOk)
        return d->Journal("ClearGoodsDB", kBadPassword);
    // The removals are staged one by one and stored by the single Commit. The block collected in
    // memory is not touched.
    for (const auto& [plu, section] : ElzabSim::Plus(d->link.Snapshot()))
        d->link.Remove(ElzabSim::PluSectionName(plu));
    d->Commit("ClearGoodsDB");
    return d->Journal("ClearGoodsDB", kOk);
}

int TDrvLP::SetWeightPrefixBC()
{
    const long long prefix = d->N(dlpPrefixBCWeightGoods);
    // Outside 20 to 29 the verb returns 111 and the scale keeps its earlier prefix.
    return d->StoreSetting("SetWeightPrefixBC", "prefix-bc", prefix, prefix >= 20 && prefix <= 29, kBadPrefix);
}

int TDrvLP::SetPrefixBCType()
{
    const long long type = d->N(dlpPrefixBCType);
    return d->StoreSetting("SetPrefixBCType", "prefix-bc-type", type, type >= 0 && type <= 3, kBadPrefixType);
}

int TDrvLP::AddPLUToBlock()
{
    if (!d->Begin("AddPLUToBlock"))
        return kNoScale;
    // A snapshot of the properties, so changing them afterwards does not alter the entry. They are
    // not reset either: whatever is not set again goes into the next PLU too.
    TPluEntry p;
    p.plu = int(d->N(dlpPLUNumber));
    p.item = int(d->N(dlpItemCode));
    p.price = TDrvLPCurrency{d->N(dlpPrice)};
    p.name1 = d->Get(dlpNameFirst).s;
    p.name2 = d->Get(dlpNameSecond).s;
    p.rostest = d->Get(dlpROSTEST).s;
    p.shelfLife = int(d->N(dlpShelfLife));
    p.message = int(d->N(dlpMessageNumber));
    p.goodsType = int(d->N(dlpGoodsType));
    p.picture = int(d->N(dlpPictureNumber));
    p.bcFormat = int(d->N(dlpBCFormat));
    p.labelFormat = int(d->N(dlpLabelFormat));
    p.prefixType = int(d->N(dlpPrefixBCType));
    p.tare = d->Get(dlpTare).x;
    p.expiry = d->Get(dlpExpiryDate).x;
    // Nothing is checked here, so a bad value shows up only in SetPLUBlockData. The same PLU may
    // be added twice.
    d->pluBlock.push_back(p);
    return d->Journal("AddPLUToBlock PLU=" + std::to_string(p.plu), kOk);
}

int TDrvLP::SetPLUBlockData()
{
    if (!d->Begin("SetPLUBlockData"))
        return kNoScale;
    d->Load("SetPLUBlockData");
    std::string plus;
    // For PLUs 5, 7 and 12 the journal text ends in "5,7,12".
    for (const TPluEntry& p : d->pluBlock)
        plus += (plus.empty() ? "" : ",") + std::to_string(p.plu);
    const std::string text = "SetPLUBlockData PLU=" + plus;
    if (!d->passwordOk)
        return d->Journal(text, kBadPassword);
    // Used only for the checks, before the staging below changes the link.
    const TSection& scale = d->link.Scale();
    // The block is stored whole or not at all: the first refusal decides.
    for (const TPluEntry& p : d->pluBlock)
        if (const int code = d->CheckPlu(scale, p))
            return d->Journal(text, code);
    for (const TPluEntry& p : d->pluBlock) {
        const std::string name = ElzabSim::PluSectionName(p.plu);
        // The old section goes first, so nothing of the earlier PLU survives. For a number that
        // occurs twice in the block, the last entry is put last.
        d->link.Remove(name);
        // The section's lines, written here: no section of 14 values is built and dropped.
        std::string lines;
        // Only an estimate to spare reallocations; longer text still fits.
        lines.reserve(160 + p.name1.size() + p.name2.size() + p.rostest.size());
        const auto add = [&lines](const char* key, const std::string& value) {
            lines.append(key).append("=").append(value).append("\n");
        };
        const auto addInt = [&lines](const char* key, long long value) {
            // A 64-bit number needs at most 20 characters with its sign, so the conversion cannot
            // run out of room and its error code is not looked at.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            lines.append(key).append("=").append(digits, std::size_t(end - digits)).append("\n");
        };
        addInt("item", p.item);
        // Stored in hundredths: 123400 units become 1234. CheckPlu has made sure that nothing is
        // lost in the division.
        addInt("price", p.price.units / 100);
        // Free text is escaped because a line break in it would otherwise end the key=value line
        // early.
        add("name1", ScaleSim::EscapeValue(p.name1));
        add("name2", ScaleSim::EscapeValue(p.name2));
        addInt("message", p.message);
        addInt("shelf-life", p.shelfLife);
        add("expiry", DateText(p.expiry));
        addInt("goods-type", p.goodsType);
        // Written with six decimals: 0.25 becomes 0.250000.
        add("tare", std::to_string(p.tare));
        addInt("picture", p.picture);
        add("rostest", ScaleSim::EscapeValue(p.rostest));
        addInt("bc-format", p.bcFormat);
        addInt("label-format", p.labelFormat);
        addInt("prefix-bc-type", p.prefixType);
        d->link.PutLines(name, std::move(lines));
    }
    // One Commit for the whole block. The block itself stays, so without ClearBlock the next call
    // sends these PLUs again.
    d->Commit("SetPLUBlockData");
    return d->Journal(text, kOk);
}

int TDrvLP::AddMessageToBlock()
{
    if (!d->Begin("AddMessageToBlock"))
        return kNoScale;
    // As with PLUs, the values are copied unchecked and judged when the block is sent.
    TMessageEntry m{int(d->N(dlpMessageNumber)), int(d->N(dlpMessageLine)), d->Get(dlpMessageString).s};
    d->messageBlock.push_back(m);
    return d->Journal("AddMessageToBlock Message=" + std::to_string(m.message) + " Line=" + std::to_string(m.line),
                      kOk);
}

int TDrvLP::SetMessageBlockData()
{
    if (!d->Begin("SetMessageBlockData"))
        return kNoScale;
    d->Load("SetMessageBlockData");
    const std::string text = "SetMessageBlockData Lines=" + std::to_string(d->messageBlock.size());
    if (!d->passwordOk)
        return d->Journal(text, kBadPassword);
    const long long capacity = d->link.Scale().GetInt("desc-capacity", ElzabSim::kDefaultDescCapacity);
    // All lines are checked before any is staged, so one bad line leaves every message on the
    // scale as it was.
    for (const TMessageEntry& m : d->messageBlock) {
        if (m.message < 1 || m.message > capacity)
            return d->Journal(text, kBadMessage);
        if (m.line < 1 || m.line > ElzabSim::kMaxLines)
            return d->Journal(text, kBadLine);
        if (m.text.size() > ElzabSim::kLineBytes)
            return d->Journal(text, kBadParameter);
    }
    // A message's lines are replaced by the block's lines for it.
    std::map<int, std::vector<const TMessageEntry*>> byMessage;
    // The pointers refer into messageBlock, which must not change until the loop below is done.
    for (const TMessageEntry& m : d->messageBlock)
        byMessage[m.message].push_back(&m);
    for (const auto& [message, lines] : byMessage) {
        const std::string name = ElzabSim::TextSectionName(message);
        d->link.Remove(name);
        TSection s{name, {}};
        for (const TMessageEntry* m : lines)
            s.Set(std::to_string(m->line), ScaleSim::EscapeValue(m->text));
        d->link.Put(s);
    }
    d->Commit("SetMessageBlockData");
    return d->Journal(text, kOk);
}

int TDrvLP::DeletePLUData()
{
    if (!d->Begin("DeletePLUData"))
        return kNoScale;
    d->Load("DeletePLUData");
    // The number comes from the property; the collected block plays no part.
    const int plu = int(d->N(dlpPLUNumber));
    const std::string text = "DeletePLUData PLU=" + std::to_string(plu);
    if (!d->passwordOk)
        return d->Journal(text, kBadPassword);
    const TSection scale = d->link.Scale();
    if (plu < 1 || plu > scale.GetInt("plu-capacity", ElzabSim::kDefaultPluCapacity))
        return d->Journal(text, kBadPlu);
    if (const int refusal = ElzabSim::RefusalOf(scale, plu))
        return d->Journal(text, refusal);
    // Deleting a PLU that is not there is answered with 140, and nothing is staged or committed.
    if (!d->link.Find(ElzabSim::PluSectionName(plu)))
        return d->Journal(text, kEmptyPlu);
    d->link.Remove(ElzabSim::PluSectionName(plu));
    d->Commit("DeletePLUData");
    return d->Journal(text, kOk);
}
