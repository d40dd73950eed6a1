#pragma once
// Text built up for a file that is written only once it is complete, without holding all of it
// in memory: past a limit the text so far goes to an unnamed temporary file in the target's
// folder and is copied into the target at the end. The target is opened only then, so a target
// that cannot be written fails at the same moment as writing a text held whole.

#include <cstddef>

#include "platform/rtl/RtlStrings.h"

class TLSpillText {
public:
    /// `folder` holds the temporary file (the target's folder, so the text stays on that disk);
    /// `limit` is how much text is held before it is moved out.
    explicit TLSpillText(const AnsiString& folder, size_t limit = size_t(256) << 10);
    ~TLSpillText();
    TLSpillText(const TLSpillText&) = delete;
    TLSpillText& operator=(const TLSpillText&) = delete;

    /// The text not yet moved out; append to it, then call Spill.
    AnsiString& Text() { return FText; }
    /// Moves the held text out once it is past the limit. A folder without room for a temporary
    /// file (or a failed write to it) keeps the text in memory from then on.
    void Spill()
    {
        if (FText.size() >= FLimit)
            MoveOut();
    }
    /// Total bytes of text so far.
    size_t Size() const { return FSpilled + FText.size(); }
    /// The file at `path` is replaced by exactly the text (created when missing) through
    /// TLResultFile, and raises what that raises.
    void WriteTo(const AnsiString& path) const;

private:
    void MoveOut();

    AnsiString FFolder;
    size_t FLimit;
    AnsiString FText;
    int FHandle = -1;
    /// Set once the temporary file was tried and failed to open or take more text.
    bool FStopped = false;
    size_t FSpilled = 0;
};
