#pragma once
// The value tools: strings, numbers, dates, class-name ancestry, colour shift, message-box hook.

#include "platform/rtl/RtlObject.h"

/// Whether the object's class or one of its ancestors is named `name` (exact, case-sensitive).
/// When the object's own class bears the name, the result is `includeSelf` and the ancestors are
/// not examined. No object: false.
bool IsNameOfObjectParentClass(const TObject* object, std::string_view name, bool includeSelf);
