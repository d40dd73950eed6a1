/*
 * Checks that a setting exists before reading it and turns a registry read error into false, not
 * an exception.
 */
#include "lib/print/MPStore.h"

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlSettings.h"

bool ReadStoredInteger(const TRegistry& AReg, const char* AName, int& AValue)
{
    if (!AReg.ValueExists(AName))
        return false;
    try {
        AValue = AReg.ReadInteger(AName);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}
