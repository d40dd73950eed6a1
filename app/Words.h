#pragma once
// The field splitter of the export-file lines.

#include <string_view>
#include <vector>

#include "platform/rtl/RtlObject.h"

/// Cuts a text at a one-character separator into fields. No quoting: two separators in a row
/// enclose an empty field, a separator at the very end adds no field.
class TLJWords {
public:
    /// No fields and no separator; set Separator before the first Split.
    TLJWords() = default;
    TLJWords(const TLJWords&) = delete;
    TLJWords& operator=(const TLJWords&) = delete;

    /// Clears Error and the fields, splits `text` and returns the number of fields.
    int Split(std::string_view text);
    /// Field `i`: "" for a negative index (Error unchanged) and "" with Error set past the end.
    AnsiString Get(int i);
    /// Get without the copy: a view valid until the next Split.
    std::string_view View(int i);
    /// The number of fields of the last split.
    int Count() const;

    char Separator = '\0';
    /// Set when a field past the end was asked for since the last split.
    bool Error = false;

private:
    // A copy of the text last split and where its fields are; both keep their storage between
    // splits, so that splitting many lines allocates nothing once they are big enough.
    AnsiString FText;
    struct TSpan {
        size_t Start, Size;
    };
    std::vector<TSpan> FWords;
    int FCount = 0;
};
