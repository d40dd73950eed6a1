#pragma once
// What the window's sources share.

#include "platform/rtl/RtlObject.h"

/// The line that leads a failed operation's error in the window and in the run log.
AnsiString ErrorParagraph(int mode);
