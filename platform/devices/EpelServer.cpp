/*
 * Simulates a scale server whose calls are checked against, and stored in, a scale file reached
 * through a link. Each public call goes through Call, which journals it, refreshes the link and
 * applies the scale's delay and failure switches; the call then works out a status and journals
 * that too. Configure has to succeed before items can be sent or erased, and Reset ends that
 * state. An index of PLU sections and key codes is kept beside the link, rebuilt when the link's
 * generation changes and adjusted with each stored or erased item. The last part gives the scale
 * tool its functions for creating and listing such scales.
 */
#include "platform/devices/EpelServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "platform/devices/ScaleSim.h"

namespace {

// ItemsOf skips this prefix with a literal 4, so a prefix of another length needs a change there
// too.
const char* const kPluPrefix = "plu ";

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline yields no part after a final separator, so the empty one is added by hand: "a,"
    // gives "a" and "".
    if (!s.empty() && s.back() == sep)
        parts.emplace_back();
    return parts;
}

// A list of numbers "1,2,5"; an empty list admits every number.
bool InList(const std::string& list, int32_t n)
{
    if (list.empty())
        return true;
    // Items that are not pure digits are passed over, so in "1, 2" the second item, which starts
    // with a space, admits nothing.
    for (const std::string& item : Split(list, ','))
        if (AllDigits(item) && std::strtoll(item.c_str(), nullptr, 10) == n)
            return true;
    return false;
}

// "host:port" with a non-empty host and a port number.
bool IsTcpLine(const std::string& line)
{
    const size_t colon = line.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const std::string port = line.substr(colon + 1);
    // The length is tested before std::stol runs, so a long run of digits is refused instead of
    // making the conversion throw. "scale:65535" passes and "scale:70000" does not.
    return AllDigits(port) && port.size() <= 5 && std::stol(port) <= 65535;
}

// "speed,parity,bits,port" or the port and scale numbers run together ("205").
bool IsSerialLine(const std::string& line)
{
    if (AllDigits(line))
        return line.size() >= 3;
    const std::vector<std::string> parts = Split(line, ',');
    // "9600,N,8,COM1" passes; an empty parity or port is refused, as is any other number of parts.
    return parts.size() == 4 && AllDigits(parts[0]) && !parts[1].empty() && AllDigits(parts[2])
        && !parts[3].empty();
}

bool IsKnownType(int32_t type)
{
    return type == 0 || type == 1 || (type >= 3 && type <= 9);
}

std::string PluSection(int32_t plu)
{
    return kPluPrefix + std::to_string(plu);
}

bool IsPluSection(const ScaleSim::TSection& s)
{
    // rfind with position 0 can match only at the start, so the rest of the name is not searched.
    return s.name.rfind(kPluPrefix, 0) == 0;
}

// The bytes as the tool shows them: printable ASCII as itself, everything else \xNN.
std::string Printable(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so that the shift below gives a valid
    // index into `digits`. The backslash is written as \x5C, which keeps it distinct from the
    // start of an escape.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0x0f];
        }
    }
    return out;
}

// The scale's record of an item kept under the PLU's section name.
ScaleSim::TSection ItemSection(const std::string& section, const Epel_FullItem& item)
{
    ScaleSim::TSection s{section, {}};
    s.values.reserve(9);
    s.Set("key", std::to_string(item.KeyCode));
    s.Set("price", std::to_string(item.Price));
    s.Set("section", std::to_string(item.Section));
    s.Set("subsection", std::to_string(item.SubSection));
    s.Set("font", std::to_string(item.Font));
    s.Set("label", std::to_string(item.Label));
    s.Set("terminw", std::to_string(item.TerminW));
    s.Set("name", ScaleSim::EscapeValue(item.Name));
    // Lines are numbered from 1 in the file, and empty ones are left out; ListEpelsaTexts relies
    // on that when it tests each key with Has.
    for (int i = 0; i < 21; ++i)
        if (!item.Lines[i].empty())
            s.Set("line" + std::to_string(i + 1), ScaleSim::EscapeValue(item.Lines[i]));
    return s;
}

} // namespace

// Makes a file name out of a configuration line: "host:4001" becomes "host_4001". Configure and
// the tool's functions both use it, so the same line leads them to the same scale. Lines that
// differ only in the replaced characters share one address.
std::string EpelScaleAddress(const std::string& configLine)
{
    std::string address = configLine;
    std::replace_if(address.begin(), address.end(), [](char c) { return c == ':' || c == '/' || c == '\\'; }, '_');
    return address;
}

TEpelServer::TEpelServer() = default;

TEpelServer::~TEpelServer() = default;

// Opens the link on first use and refreshes it afterwards, then brings the index up to date. False
// means there is no address yet or the scale could not be reached; the caller decides whether that
// is an error.
bool TEpelServer::Link()
{
    if (FAddress.empty())
        return false;
    if (FLink.IsOpen() ? !FLink.Refresh() : !FLink.Open(FAddress, "epelsa"))
        return false;
    IndexScale();
    return true;
}

void TEpelServer::IndexScale()
{
    // An unchanged generation means the index still fits the link's sections, so the walk over the
    // whole scale is skipped.
    if (FIndexGeneration != FLink.Generation()) {
        FIndexGeneration = FLink.Generation();
        FPluCount = 0;
        FKeys.clear();
        FKeyOf.clear();
        FLink.ForEach([this](const ScaleSim::TSection& s) {
            if (!IsPluSection(s))
                return;
            // An item without a key is indexed under -1. The walk in Erase_Item uses the same
            // default, and the two must agree.
            const long long key = s.GetInt("key", -1);
            IndexPlu(s.name, key, +1);
            FKeyOf.emplace(s.name, key);  // the first of equal names, the one the link finds
        });
    }
}

// Returns false only when Configure has not succeeded. After that it either returns true with a
// refreshed link and index or throws through Gone, so callers can use FLink and the index straight
// away.
bool TEpelServer::Configured()
{
    if (!FConfigured)
        return false;
    if (!Link())
        Gone();
    return true;
}

// Does not return. The message shows the configuration line as the caller gave it, followed by the
// link's fault text or, if there is none, by the words for no answer.
void TEpelServer::Gone()
{
    // The scale was removed after it was configured: the real server's call fails.
    throw EEpelComError("Błąd wywołania serwera automatyzacji: waga " + FShownAddress
                        + (FLink.Fault().empty() ? " nie odpowiada" : ": " + FLink.Fault()));
}

// Adds (+1) or removes (-1) one section in the count and in the key index. FKeys maps a key to
// section names and how many sections bear each name; a name that drops to zero is erased, and so
// is a key left without names. Remove only a pair that was added before, or FPluCount goes wrong.
void TEpelServer::IndexPlu(const std::string& name, long long key, int step)
{
    FPluCount += step;
    auto& names = FKeys[key];
    if (step > 0)
        ++names[name];
    else if (--names[name] <= 0 && names.erase(name) && names.empty())
        FKeys.erase(key);
}

bool TEpelServer::Unlink()
{
    // Forgets the indexed generation, so the next link is indexed afresh even if its generation
    // number equals the old one.
    FIndexGeneration = ~0ull;
    return FLink.Close();
}

void TEpelServer::Journal(const std::string& line)
{
    // Until an address is known the lines wait in FPending; Configure writes them out in order
    // once it finds the scale.
    if (FAddress.empty())
        FPending.push_back(line);
    else
        ScaleSim::AppendJournal(FAddress, line);
}

// Every call: activation on the first one, the journal line, then the scale's fault switch.
void TEpelServer::Call(const std::string& journalLine, bool relink)
{
    // The check is repeated until it passes, because FCalls stays 0 when it throws.
    if (FCalls == 0 && !ScaleSim::IsComponentRegistered("epelsa"))
        throw EEpelClassNotRegistered("Klasa nie jest zarejestrowana");
    ++FCalls;
    Journal(journalLine);
    // Without a usable scale the call goes on quietly here, and reporting the failure is left to
    // the caller. With `relink` false, only a link that is already open is refreshed.
    if (!(relink || FLink.IsOpen()) || !Link())
        return;
    const ScaleSim::TSection* scale = FLink.Find("scale");
    if (const long long ms = scale ? scale->GetInt("delay-ms", 0) : 0; ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // FCalls was raised above, so the first call is number 1 and the default 0 matches none. Calls
    // before Configure count too: after one Set_Timeout, Configure is call 2.
    if (scale && scale->GetInt("fail-call", 0) == FCalls) {
        Journal("  -> COM failure");
        throw EEpelComError("Błąd wywołania serwera automatyzacji (RPC_E_DISCONNECTED)");
    }
}

void TEpelServer::Set_Timeout(int32_t lTime)
{
    Call("Set_Timeout(" + std::to_string(lTime) + ")");
    FTimeout = lTime;
}

int32_t TEpelServer::Configure(int32_t MachineID, int32_t TypeConf, const std::string& sConfigure)
{
    const std::string address = EpelScaleAddress(sConfigure);
    const bool wasConfigured = FConfigured;
    // The address is set before Call so that this very call is journalled with the scale and
    // subject to its switches. A server that is already configured keeps its address.
    if (!wasConfigured && ScaleSim::IsValidAddress(address) && ScaleSim::ScaleExists(address)) {
        // The calls so far are journalled with the scale they lead to.
        FAddress = address;
        FShownAddress = sConfigure;
        for (const std::string& line : FPending)
            ScaleSim::AppendJournal(FAddress, line);
        FPending.clear();
    }
    Call("Configure(" + std::to_string(MachineID) + ", " + std::to_string(TypeConf) + ", <"
         + std::to_string(sConfigure.size()) + " bytes>)");

    // The order decides which status is reported when several things are wrong: medium, then the
    // line, then the scale type, then the scale itself. With TypeConf 0, the line "scale:70000"
    // and MachineID 2, the answer is BadTcpParams and the type is not looked at.
    int32_t status = 0;
    if (wasConfigured) {
        status = EpelStatus::AlreadyConfigured;
    } else if (TypeConf != 0 && TypeConf != 1) {
        status = EpelStatus::UnknownMedium;
    } else if (TypeConf == 0 && !IsTcpLine(sConfigure)) {
        status = EpelStatus::BadTcpParams;
    } else if (TypeConf == 1 && !IsSerialLine(sConfigure)) {
        status = EpelStatus::BadSerialParams;
    } else if (!IsKnownType(MachineID)) {
        status = EpelStatus::UnknownScaleType;
    } else if (FAddress.empty()) {
        status = EpelStatus::NoAnswer;
    } else {
        // Call has just linked: the scale is there but its files cannot be used (its lock not
        // taken, a file of it unreadable): the call fails, saying why, without a second try.
        if (!FLink.IsOpen() && !FLink.Fault().empty())
            Gone();
        else if (!FLink.IsOpen())
            status = EpelStatus::NoAnswer;
        else if (const ScaleSim::TSection* scale = FLink.Find("scale"))
            status = int32_t(scale->GetInt("configure-status", 0));
    }
    if (status == 0)
        FConfigured = true;
    Journal("  -> " + std::to_string(status));
    return status;
}

// The text goes only to the journal; nothing is stored in the scale. The section number is checked
// against the scale's "sections" list, where an empty list admits every number.
int32_t TEpelServer::Send_Section(int32_t Section, const std::string& sText)
{
    Call("Send_Section(" + std::to_string(Section) + ", \"" + Printable(sText) + "\")");
    int32_t status = EpelStatus::NotConfigured;
    if (Configured()) {
        const ScaleSim::TSection* scale = FLink.Find("scale");
        status = (scale && !InList(scale->Get("sections"), Section)) ? EpelStatus::NoSection : 0;
    }
    Journal("  -> " + std::to_string(status));
    return status;
}

int32_t TEpelServer::Get_Status()
{
    Call("Get_Status()");
    // Configured also tries the link, so a scale that has gone raises an error here instead of
    // giving a status.
    const int32_t status = Configured() ? 0 : EpelStatus::NotConfigured;
    Journal("  -> " + std::to_string(status));
    return status;
}

int32_t TEpelServer::Send_FullItem(const Epel_FullItem& item)
{
    Call("Send_FullItem(key=" + std::to_string(item.KeyCode) + ", plu=" + std::to_string(item.PluNo)
         + ", section=" + std::to_string(item.Section) + ", subsection=" + std::to_string(item.SubSection)
         + ", price=" + std::to_string(item.Price) + ", name=\"" + Printable(item.Name) + "\")");
    int32_t status = 0;
    if (!Configured())
        status = EpelStatus::NotConfigured;
    // The checks run under the scale's lock, against what every link has committed, and the
    // item is committed under that same lock: two adapters cannot both take the last free
    // place or one key code.
    else if (!FLink.CommitChecked([&] { status = PutItem(item); }))
        Gone();
    Journal("  -> " + std::to_string(status));
    return status;
}

// Has to run inside CommitChecked, as Send_FullItem calls it. It returns a status without changing
// anything until the checks have passed, and only then updates the index and the link together.
int32_t TEpelServer::PutItem(const Epel_FullItem& item)
{
    // Other links may have committed since Call refreshed this one, so the index is brought up to
    // date before the count and keys are read.
    IndexScale();
    const ScaleSim::TSection& scale = FLink.Scale();
    const std::string refuse = scale.Get("refuse-plu");
    const size_t colon = refuse.find(':');
    const std::string section = PluSection(item.PluNo);
    const auto old = FKeyOf.find(section);
    const bool isNew = old == FKeyOf.end();
    int32_t status = 0;
    // The configured refusal comes before the range and list checks, so its code is the one
    // returned: with "12:5", PLU 12 gets 5 whatever else is wrong with the item.
    if (colon != std::string::npos && refuse.substr(0, colon) == std::to_string(item.PluNo))
        status = int32_t(std::strtol(refuse.c_str() + colon + 1, nullptr, 10));
    else if (item.PluNo <= 0 || item.PluNo > 9999 || item.Price < 0)
        status = EpelStatus::OutOfRange;
    else if (!InList(scale.Get("sections"), item.Section))
        status = EpelStatus::NoSection;
    else if (!InList(scale.Get("subsections"), item.SubSection))
        status = EpelStatus::NoSubSection;
    else if (item.Price == 0)
        status = EpelStatus::ZeroPrice;
    else if (isNew && FPluCount >= scale.GetInt("plu-capacity", 1000))
        status = EpelStatus::OutOfRange;
    else if (const auto it = FKeys.find(item.KeyCode); it != FKeys.end()) {
        // Only another PLU holding the key is a conflict. If "plu 3" has key 7, sending PLU 3 with
        // key 7 again passes, while PLU 4 with key 7 is refused.
        for (const auto& [name, n] : it->second)
            if (name != section)
                status = EpelStatus::KeyCodeRepeated;
    }
    if (status != 0)
        return status;
    // Taking out the old key first leaves FPluCount unchanged for a replacement. IndexPlu does not
    // touch FKeyOf, so `old` stays valid for the assignment below.
    if (!isNew)
        IndexPlu(section, old->second, -1);
    IndexPlu(section, item.KeyCode, +1);
    if (isNew)
        FKeyOf.emplace(section, item.KeyCode);
    else
        old->second = item.KeyCode;
    FLink.Put(ItemSection(section, item));
    return 0;
}

int32_t TEpelServer::Erase_Item(int32_t Mode, int32_t Item_ID)
{
    Call("Erase_Item(" + std::to_string(Mode) + ", " + std::to_string(Item_ID) + ")");
    // NotFound stands unless a branch below sets another status or puts a section name into
    // `erase`; an empty name means there is nothing to remove.
    int32_t status = EpelStatus::NotFound;
    std::string erase;
    if (!Configured()) {
        status = EpelStatus::NotConfigured;
    } else if (Mode == 0) {
        // Only the last four digits select the PLU, matching the limit of 9999 in PutItem: 120005
        // % 10000 is 5, so "plu 5" is erased.
        if (Item_ID > 0 && FKeyOf.count(PluSection(Item_ID % 10000)))
            erase = PluSection(Item_ID % 10000);
    } else if (Mode == 1) {
        // The first item of that key in the scale's order. The index names the items of each
        // key; only a key held by items of several names (a hand-made scale: the scale refuses
        // to store one) needs a walk over the scale for their order.
        if (const auto it = FKeys.find(Item_ID); it != FKeys.end() && it->second.size() == 1)
            erase = it->second.begin()->first;
        else if (it != FKeys.end())
            FLink.ForEach([&](const ScaleSim::TSection& s) {
                if (erase.empty() && IsPluSection(s) && s.GetInt("key", -1) == Item_ID)
                    erase = s.name;
            });
    } else {
        status = EpelStatus::NotProvided;
    }
    if (!erase.empty()) {
        // `erase` is a copy of the name, so it remains usable after the index entries it came from
        // are gone.
        const auto it = FKeyOf.find(erase);
        IndexPlu(erase, it->second, -1);
        FKeyOf.erase(it);
        FLink.Remove(erase);
        FLink.Commit();
        status = 0;
    }
    Journal("  -> " + std::to_string(status));
    return status;
}

void TEpelServer::Reset()
{
    // A link a failure ended is not made again only to be dropped (its lock may be held).
    Call("Reset()", false);
    // Cleared before the link is closed, so the server counts as unconfigured even when closing
    // fails and Gone throws. FAddress is kept, and later calls are still journalled with that
    // scale.
    FConfigured = false;
    if (!Unlink())
        Gone();
}

// --- the tool's kind ----------------------------------------------------------------------------

namespace ScaleSim {

namespace {

int AddEpelsa(const std::string& address, const std::vector<std::string>& options, std::string& out)
{
    static const std::map<std::string, std::string> keys = {
        { "--plu-capacity", "plu-capacity" }, { "--sections", "sections" },
        { "--subsections", "subsections" },   { "--configure-status", "configure-status" },
        { "--refuse-plu", "refuse-plu" },     { "--fail-call", "fail-call" },
        { "--delay-ms", "delay-ms" },
    };
    const std::string file = EpelScaleAddress(address);
    if (!IsValidAddress(file)) {
        out = "invalid address: " + address + "\n";
        return 2;
    }
    TScaleFile scale;
    TSection& s = scale.Section("scale");
    s.Set("kind", "epelsa");
    s.Set("line", EscapeValue(address));
    s.Set("plu-capacity", "1000");
    // Names and values alternate, hence the step of 2; a last name without a value is refused.
    // Nothing is saved until all pairs are accepted.
    for (size_t i = 0; i < options.size(); i += 2) {
        const auto it = keys.find(options[i]);
        if (it == keys.end() || i + 1 >= options.size()) {
            out = "unknown or incomplete option: " + options[i] + "\n";
            return 2;
        }
        s.Set(it->second, options[i + 1]);
    }
    try {
        SaveScale(file, scale);
    } catch (const std::exception& e) {
        // A failed save returns 1, whereas bad arguments return 2.
        out = std::string(e.what()) + "\n";
        return 1;
    }
    out = "epelsa scale " + file + "\n";
    return 0;
}

// The items of `scale` by PLU.
std::map<long long, const TSection*> ItemsOf(const TScaleFile& scale)
{
    std::map<long long, const TSection*> items;
    for (const TSection& s : scale.sections)
        if (IsPluSection(s))
            items[std::strtoll(s.name.c_str() + 4, nullptr, 10)] = &s;
    return items;
}

int ListEpelsa(const TScaleFile& scale, std::string& out)
{
    out.clear();
    for (const auto& [plu, s] : ItemsOf(scale))
        out += std::to_string(plu) + "\t" + s->Get("key") + "\t" + s->Get("price") + "\t"
             + Printable(UnescapeValue(s->Get("name"))) + "\n";
    return 0;
}

int ListEpelsaTexts(const TScaleFile& scale, std::string& out)
{
    out.clear();
    for (const auto& [plu, s] : ItemsOf(scale))
        for (int i = 1; i <= 21; ++i)
            if (s->Has("line" + std::to_string(i)))
                out += std::to_string(plu) + "\t" + std::to_string(i) + "\t"
                     + Printable(UnescapeValue(s->Get("line" + std::to_string(i)))) + "\n";
    return 0;
}

// show and texts: `list` of the scale at the address a configuration line gives.
int LoadAndList(const std::string& address, std::string& out, int (*list)(const TScaleFile&, std::string&))
{
    TScaleFile scale;
    // The address is converted as in AddEpelsa, so the line used to create a scale also finds it
    // again.
    if (!LoadScale(EpelScaleAddress(address), scale)) {
        out = "no scale at " + address + "\n";
        return 1;
    }
    return list(scale, out);
}

int ShowEpelsa(const std::string& address, std::string& out)
{
    return LoadAndList(address, out, &ListEpelsa);
}

int TextsEpelsa(const std::string& address, std::string& out)
{
    return LoadAndList(address, out, &ListEpelsaTexts);
}

} // namespace

void RegisterEpelsaKind()
{
    RegisterKind({ "epelsa", &AddEpelsa, &ShowEpelsa, &TextsEpelsa, &ListEpelsa, &ListEpelsaTexts });
}

} // namespace ScaleSim
