#pragma once
// Reading the print engine's values in the settings store.

class TRegistry;

/// The integer value AName of the open key, or false when it is missing or stored as another
/// type; AValue is left alone then.
bool ReadStoredInteger(const TRegistry& AReg, const char* AName, int& AValue);
