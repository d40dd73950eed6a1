/*
 * Reads the file once; lookups search the held lines.
 */
#include "app/Tparams.h"

TParams::TParams(const AnsiString& path)
    : FList(std::make_unique<TStringList>())
{
    FList->LoadFromFile(path, MaxSize);
}

TParams::~TParams() = default;

AnsiString TParams::GetValue(const AnsiString& name) const
{
    // An empty value reads like a missing name.
    return FList->Values(name);
}
