// The driver factory: the names this program has drivers for.

#include "app/TDriver.h"
#include "app/WGElzabEco/wgelzabeco.h"
#include "app/WGEpels/wgepels.h"

std::unique_ptr<TDriver> CreateDriverByName(const AnsiString& name, TDriverHost* main, TParams* paramsIni,
                                            TParams* barcodesIni)
{
    // Names match with their exact letter case.
    if (name == "wgelzabeco")
        return std::make_unique<WGElzabECOAction>(main, paramsIni, barcodesIni);
    if (name == "wgepels")
        return std::make_unique<TWGEpelsaAction>(main, paramsIni, barcodesIni);
    return nullptr;
}
