#pragma once
// The result files the back office reads (wynik.exp, epelsa.exp) and the logs the adapter adds
// to (kasa.log): cp1250 text whose lines end in CR LF. A result file is replaced in one step
// (TFileReplacement): a reader sees the old file or the whole new one, never a half-written one.

#include <memory>
#include <string_view>

#include "platform/rtl/RtlStrings.h"

class TMFile;
class TFileReplacement;

/// Adds `line` and CR LF to `text`.
void AddResultLine(AnsiString& text, std::string_view line);

/// Opens the file `path` (created when missing) for writing, locked against other writers.
/// Raises EMFileError when it cannot be opened, EFCreateError when it is no regular file (a
/// FIFO, a device).
std::unique_ptr<TMFile> OpenForWriting(const AnsiString& path);

/// Appends `text` at the end of the file `path` (created when missing) in one write. Raises
/// EMFileError.
void AppendResultFile(const AnsiString& path, std::string_view text);

/// Empties the result file `path` (written as TLResultFile writes it: created when missing, the
/// file a link names), so that what an earlier run left there cannot be read as this run's.
/// Raises EMFileError as TLResultFile does.
void EmptyResultFile(const AnsiString& path);

/// A result file written anew. The target is opened (and locked) at once, so a target that cannot
/// be written fails before anything is written, with the error opening it raises; the text goes
/// to a new file in the same folder and takes the target's place on Commit. A folder that takes
/// no new file fails at once (104): the target is never written in place.
class TLResultFile {
public:
    /// Raises EMFileError when `path` cannot be opened for writing.
    explicit TLResultFile(const AnsiString& path);
    /// Without Commit the temporary file is removed and the target left empty: an older result
    /// must not stand for a run whose result could not be written. Raises nothing.
    ~TLResultFile();
    TLResultFile(const TLResultFile&) = delete;
    TLResultFile& operator=(const TLResultFile&) = delete;

    /// Raises EMFileError.
    void Write(std::string_view bytes);
    /// The file holds what was written from now on. A new file that took the target's place but
    /// whose folder could not be synced counts as written (TReplaceResult::Placed). Raises
    /// EMFileError when it could not take the place; the target is then left as the destructor
    /// leaves it.
    void Commit();

private:
    void Abandon() noexcept;

    std::unique_ptr<TMFile> FTarget;
    std::unique_ptr<TFileReplacement> FNew;
    bool FCommitted = false;
};
