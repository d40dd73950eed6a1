/*
 * Turns the sections of a loaded scale file into lookups by number (PLU records, description
 * lines, refusal codes) and builds the section names that go with those numbers.
 */
#include <cstdlib>

#include "platform/devices/DrvLP_p.h"

namespace ElzabSim {

namespace {
// The number after `prefix` in a section name, or -1.
int NumberAfter(const std::string& name, const std::string& prefix)
{
    // A bare prefix is refused here because strtol would read the empty rest as 0.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size())
        return -1;
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + prefix.size(), &end, 10);
    // The upper bound keeps the cast to int in range; an overflowing number is clamped by strtol
    // and fails the same test.
    return (*end == '\0' && n >= 0 && n < 1000000000) ? int(n) : -1;
}
}  // namespace

// The pointers lead into file.sections, so they hold only while the file lives and its sections
// are not moved. Of two sections with one number the later wins.
std::map<int, const ScaleSim::TSection*> Plus(const ScaleSim::TScaleFile& file)
{
    std::map<int, const ScaleSim::TSection*> out;
    for (const auto& s : file.sections)
        if (const int n = NumberAfter(s.name, "plu "); n >= 0)
            out[n] = &s;
    return out;
}

std::map<int, std::map<int, std::string>> Texts(const ScaleSim::TScaleFile& file)
{
    std::map<int, std::map<int, std::string>> out;
    for (const auto& s : file.sections) {
        const int n = NumberAfter(s.name, "text ");
        if (n < 0)
            continue;
        for (const auto& [k, v] : s.values)
            out[n][std::atoi(k.c_str())] = ScaleSim::UnescapeValue(v);
    }
    return out;
}

std::string PluSectionName(int plu)
{
    return "plu " + std::to_string(plu);
}

std::string TextSectionName(int message)
{
    return "text " + std::to_string(message);
}

int RefusalOf(const ScaleSim::TSection& scale, int plu)
{
    // "PLU:CODE,...": asked for every PLU sent, so read in place.
    const std::string list = scale.Get("refuse");
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::size_t colon = list.find(':', pos);
        // A colon past `end` belongs to a later entry. With "12:5,40:-3" and PLU 40, the entry 12
        // is passed over and atoi returns -3.
        if (colon < end && std::atoi(list.substr(pos, colon - pos).c_str()) == plu)
            return std::atoi(list.c_str() + colon + 1);
        pos = end + 1;
    }
    return 0;
}

}  // namespace ElzabSim
