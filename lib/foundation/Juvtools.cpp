#include "lib/foundation/Juvtools.h"

bool IsNameOfObjectParentClass(const TObject* object, std::string_view name, bool includeSelf)
{
    if (!object)
        return false;
    std::vector<const char*> chain;
    object->ClassNameChain(chain);
    if (name == chain.front())
        return includeSelf;
    for (size_t i = 1; i < chain.size(); ++i)
        if (name == chain[i])
            return true;
    return false;
}
