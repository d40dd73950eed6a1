#pragma once
// How a long step of an export reports its progress: the export buffer tells it what it does,
// the driver turns that into lines of the main window. The buffer knows nothing more of either.

#include "platform/rtl/RtlStrings.h"

/// The kind of a progress step: it fixes the image and the status column of the step's line.
enum TStepStatus : int {
    stsOK = 0,
    stsError = 1,
    stsWarning = 2,
    stsPercent = 3,
    stsCount = 4,
    stsNone = 5,
};

/// Receives the steps of a long operation (TDriver implements it).
class KSProgress {
public:
    virtual ~KSProgress() = default;
    /// Starts a step: one line per line of `text` with the kind's image; the last line carries
    /// the kind's starting status. An empty text changes nothing. A total of 0 or less counts 1.
    virtual void MsgAdd(const AnsiString& text, TStepStatus kind, int total) = 0;
    /// Moves the step to `n`; percent and count steps update their line.
    virtual void SetProgress(int n) = 0;
    /// Changes the step's kind and updates its line (nothing when the kind is the same).
    virtual void SetStatus(TStepStatus kind) = 0;
};
