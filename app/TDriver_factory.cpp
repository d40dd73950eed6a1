// The driver factory: the names this program has drivers for.

#include <map>
#include <mutex>

#include "app/TDriver.h"
#include "app/WGElzabEco/wgelzabeco.h"
#include "app/WGEpels/wgepels.h"

namespace {

struct TDriverRegistration {
    const char* name;
    TDriverCreator create;
};

// The drivers built into the program. A driver unit adds one line here, for example
//     {"wgelzabeco", &MakeDriver<WGElzabECOAction>},
// Names match with their exact letter case.
std::vector<TDriverRegistration> BuiltInDrivers()
{
    return {
        {"wgelzabeco", &MakeDriver<WGElzabECOAction>},
        {"wgepels", &MakeDriver<TWGEpelsaAction>},
    };
}

struct TDriverRegistry {
    std::mutex lock;
    std::map<AnsiString, TDriverCreator> creators;

    TDriverRegistry()
    {
        for (TDriverRegistration& r : BuiltInDrivers())
            creators[r.name] = std::move(r.create);
    }
};

TDriverRegistry& Registry()
{
    static TDriverRegistry registry;
    return registry;
}

} // namespace

std::unique_ptr<TDriver> CreateDriverByName(const AnsiString& name, TDriverHost* main, TParams* paramsIni,
                                            TParams* barcodesIni)
{
    TDriverCreator create;
    {
        TDriverRegistry& r = Registry();
        std::lock_guard guard(r.lock);
        const auto it = r.creators.find(name);
        if (it == r.creators.end())
            return nullptr;
        create = it->second;
    }
    return create(main, paramsIni, barcodesIni);
}

void RegisterDriver(const AnsiString& name, TDriverCreator creator)
{
    TDriverRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    if (creator)
        r.creators[name] = std::move(creator);
    else
        r.creators.erase(name);
}
