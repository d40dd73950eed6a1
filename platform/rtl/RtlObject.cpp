/*
 * Answers ancestry questions from the list that the virtual ClassNameChain fills, own class first,
 * so the parent's name is entry 1.
 */
#include "platform/rtl/RtlObject.h"

bool TObject::InheritsFromName(std::string_view name) const
{
    std::vector<const char*> chain;
    ClassNameChain(chain);
    for (const char* n : chain)
        if (name == n)
            return true;
    return false;
}

AnsiString TObject::ClassParentName() const
{
    std::vector<const char*> chain;
    ClassNameChain(chain);
    return chain.size() > 1 ? AnsiString(chain[1]) : AnsiString();
}
