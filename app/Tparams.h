#pragma once
// A parameter file of the operation folder (params.ini, barcodes.ini) held as its lines.

#include <memory>

#include "platform/rtl/RtlStrings.h"

/// The lines of one parameter file. A line "name=value" has the name before its first "=" and
/// the value after it; neither is trimmed. There are no sections, duplicates are allowed and the
/// first one counts.
class TParams : public TObject {
    RTL_CLASS(TParams, TObject)
    /// Loads the whole file (lines end at CR LF, CR or LF). Raises EFOpenError when it cannot be
    /// read, EReadError naming it when it is larger than any parameter file (MaxSize).
    explicit TParams(const AnsiString& path);
    ~TParams() override;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    /// The largest parameter file read: 1 MiB. A params.ini holds some dozens of settings and a
    /// barcodes.ini a few formats, a few KiB at most; a larger file is no parameter file (a hole
    /// of a sparse file, a log written over it) and is refused at once, never held whole.
    static constexpr size_t MaxSize = size_t(1) << 20;

    /// The value of the first line whose name equals `name` ignoring letter case; "" when none.
    AnsiString GetValue(const AnsiString& name) const;
    /// The lines in file order (owned by this object).
    TStringList* GetList() const { return FList.get(); }

private:
    std::unique_ptr<TStringList> FList;
};
