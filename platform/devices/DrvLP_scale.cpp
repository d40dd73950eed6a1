// The "elzab" kind of tools/tavrel-scalesim: creating a simulated Elzab scale and listing its
// tables.

#include <cstdlib>

#include "platform/devices/DrvLP_p.h"
#include "platform/devices/ScaleSim.h"

namespace {

// The empty text is refused first because strtoll would consume nothing and still leave `end` at
// the terminator, which looks like a full match. Any trailing character fails the test.
bool IsNumber(const std::string& text, bool allowNegative = false)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && (allowNegative || n >= 0);
}

// Options come as name and value pairs. A bad one returns 2 with the reason in `out`, and since
// the scale is saved only after the loop, nothing is written then.
int Add(const std::string& address, const std::vector<std::string>& options, std::string& out)
{
    ScaleSim::TScaleFile file;
    ScaleSim::TSection& scale = file.Section("scale");
    scale.Set("kind", "elzab");
    scale.Set("plu-capacity", std::to_string(ElzabSim::kDefaultPluCapacity));
    scale.Set("desc-capacity", std::to_string(ElzabSim::kDefaultDescCapacity));
    std::string refuse;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (i + 1 >= options.size()) {
            out = "missing value of " + option + "\n";
            return 2;
        }
        const std::string& value = options[++i];
        if (option == "--plu-capacity" || option == "--desc-capacity" || option == "--delay-ms" ||
            option == "--password" || option == "--fail-on-call") {
            if (!IsNumber(value)) {
                out = option + " needs a whole number\n";
                return 2;
            }
            // The key is the option without its two dashes: "--delay-ms" is stored as "delay-ms".
            // The capacities set above serve as defaults for options not given.
            scale.Set(option.substr(2), value);
        } else if (option == "--refuse") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos || !IsNumber(value.substr(0, colon)) ||
                !IsNumber(value.substr(colon + 1), true)) {
                out = "--refuse needs PLU:CODE\n";
                return 2;
            }
            // Repeated options are joined into the one list that ElzabSim::RefusalOf reads: 5:3
            // and then 7:-1 give "5:3,7:-1". A value that already holds a comma fails the number
            // check.
            refuse += (refuse.empty() ? "" : ",") + value;
        } else {
            out = "unknown option " + option + "\n";
            return 2;
        }
    }
    if (!refuse.empty())
        scale.Set("refuse", refuse);
    ScaleSim::SaveScale(address, file);
    return 0;
}

bool LoadOrComplain(const std::string& address, ScaleSim::TScaleFile& file, std::string& out)
{
    if (ScaleSim::LoadScale(address, file))
        return true;
    out = "no scale at " + address + "\n";
    return false;
}

// One tab-separated line per PLU, in ascending order because Plus returns a map. The price is
// printed as stored, in hundredths; only the names are unescaped.
int ListGoods(const ScaleSim::TScaleFile& file, std::string& out)
{
    for (const auto& [plu, s] : ElzabSim::Plus(file))
        out += std::to_string(plu) + "\t" + s->Get("item") + "\t" + s->Get("price") + "\t" +
               ScaleSim::UnescapeValue(s->Get("name1")) + "\t" + ScaleSim::UnescapeValue(s->Get("name2")) + "\t" +
               s->Get("message") + "\n";
    return 0;
}

int ListTexts(const ScaleSim::TScaleFile& file, std::string& out)
{
    for (const auto& [message, lines] : ElzabSim::Texts(file))
        for (const auto& [line, text] : lines)
            out += std::to_string(message) + "\t" + std::to_string(line) + "\t" + text + "\n";
    return 0;
}

// Returns 1 when the scale cannot be loaded, with the message LoadOrComplain left in `out`.
int Show(const std::string& address, std::string& out)
{
    ScaleSim::TScaleFile file;
    return LoadOrComplain(address, file, out) ? ListGoods(file, out) : 1;
}

int ShowTexts(const std::string& address, std::string& out)
{
    ScaleSim::TScaleFile file;
    return LoadOrComplain(address, file, out) ? ListTexts(file, out) : 1;
}

}  // namespace

namespace ScaleSim {

void RegisterElzabKind()
{
    // Two listings take an address and load the scale themselves; the other two work on a file
    // that is already loaded.
    RegisterKind(TScaleSimKind{"elzab", &Add, &Show, &ShowTexts, &ListGoods, &ListTexts});
}

}  // namespace ScaleSim
