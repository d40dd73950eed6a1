#pragma once
// The file component: one open file with a path, a read-only flag and an access-pattern hint,
// block and line i/o, 64-bit positions, flush and truncation; the public file class with the
// whole-file transfers to and from a string list; the reader of a text file in pieces of whole
// lines; and the thread-safe append-only log file.
//
// Files are POSIX files. File names are cp1250 texts converted to the file system's encoding and
// used as given (callers turn "\" into "/"). An open file holds an advisory lock (flock): a
// writable open an exclusive one, a read-only open a shared one, so one writer excludes every
// other opener of the file while readers may share it.
//
// Every failure is an EMFileError that names the file (class, component name and path).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlThreads.h"

class TMCustomFile : public TComponent {
    RTL_CLASS(TMCustomFile, TComponent)
    /// Closed, empty path, both flags false. `owner` (may be null) takes over the component.
    explicit TMCustomFile(TComponent* owner);
    /// Closes (and, when writable, flushes) an open file; raises nothing.
    ~TMCustomFile() override;

    /// Raises 101 when the file is not open, then 102 when writing is asked of a read-only file.
    void CheckActive(bool forWriting) const;
    /// Raises 103 when the file is open.
    void CheckNotActive() const;

    virtual bool GetActive() const;
    /// true opens the file (104 on failure), false closes it; the current state again does nothing.
    /// A writable open creates a missing file and keeps an existing one unchanged; a read-only open
    /// needs an existing file. The position after opening is the start. A file locked by another
    /// opener fails with 104 whose cause names the lock (and its holder when the system tells).
    /// Closing a writable file syncs it to the disk: a failing sync raises 112, a failing close
    /// 109, so a write the disk refuses late is reported; the file is closed either way.
    virtual void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    const AnsiString& GetPath() const { return FPath; }
    /// Raises 105 (inner 103) when the file is open and the text differs.
    void SetPath(const AnsiString& value);
    bool GetReadOnly() const { return FReadOnly; }
    /// Raises 106 (inner 103) when the file is open and the value differs.
    void SetReadOnly(bool value);
    bool GetRandomAccess() const { return FRandomAccess; }
    /// Raises 107 (inner 103) when the file is open and the value differs.
    void SetRandomAccess(bool value);

    /// The current position; 0 when closed. A failing system query raises 108.
    uint64_t GetPointer() const;
    /// Moves the position (beyond the end is allowed); 108 when closed or refused.
    void SetPointer(uint64_t position) const;
    /// The file size; 0 when closed. A failing system query raises 111.
    int64_t GetSize() const;

    /// Closes the file through the virtual SetActive, swallowing any failure. The destructors of
    /// this class and its descendants call it.
    virtual void BeforeDestruction();

protected:
    /// Writes all bytes: 109 closed, read-only or failed, 110 incomplete. A count of 0 or less does
    /// nothing, not even the state check.
    void DoWrite(const void* bytes, int count) const;
    /// Reads up to count bytes; fewer only at the end of the file (0 = at the end). 111 on failure.
    int DoRead(void* buffer, int count) const;
    /// The text's bytes, then the line end's bytes.
    void DoWriteLine(const AnsiString& text, const AnsiString& lineEnd) const;
    /// Reads one line up to a break made of delimiter characters (and NUL bytes); each distinct
    /// delimiter byte is consumed at most once per break. The position afterwards stands right
    /// after the break. False when nothing but the end of the file was found.
    bool DoReadLine(AnsiString& line, const AnsiString& delimiters) const;
    /// Flushes to the disk; 112 closed, read-only or failed.
    void DoFlush() const;
    /// Truncates or extends the file at the current position; 113 closed, read-only or failed.
    void DoSetEof() const;

    /// Opens or closes without any lock; SetActive overrides build on it.
    void SetActiveNoLock(bool value);
    /// Makes `fd`, open on the file's path, the file's handle as an open does (a folder refused,
    /// the lock taken); on failure `fd` is closed, a file `created` by this open removed, 104 raised.
    void TakeHandle(int fd, bool created);
    /// The identity that every EMFileError of this file carries.
    TMFileIdentity Identity() const;
    /// Raises EMFileError code with the last system error for apiName as inner exception.
    [[noreturn]] void Fail(int code, const char* apiName) const;
    int Handle() const { return FHandle; }

private:
    friend class TMFile;

    int FHandle = -1;
    AnsiString FPath;
    bool FReadOnly = false;
    bool FRandomAccess = false;
};

/// Bytes read from a file, in a heap block that is not cleared before the read fills it.
class TMFileBytes {
public:
    std::string_view View() const { return {FData.get(), FSize}; }
    size_t Size() const { return FSize; }

private:
    friend class TMFile;
    struct TFree {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, TFree> FData;
    size_t FSize = 0;
};

/// The file component with its operations public and the whole-file transfers.
class TMFile : public TMCustomFile {
    RTL_CLASS(TMFile, TMCustomFile)
    explicit TMFile(TComponent* owner) : TMCustomFile(owner) {}
    ~TMFile() override;

    /// Opens the file on `fd`, a descriptor open on the file's path for reading (and writing, for a
    /// writable file), which the file takes over: the file read is the one the caller opened and
    /// looked at, whatever has taken the path's place since. Locked as an open locks; on failure
    /// (104) `fd` is closed. The position is where `fd` stands.
    void OpenHandle(int fd);

    void Write(const void* bytes, int count) const { DoWrite(bytes, count); }
    int Read(void* buffer, int count) const { return DoRead(buffer, count); }
    /// The bytes from the current position to the end of the file; 111 on failure.
    TMFileBytes ReadToEnd() const;
    void WriteLine(const AnsiString& text, const AnsiString& lineEnd) const { DoWriteLine(text, lineEnd); }
    bool ReadLine(AnsiString& line, const AnsiString& delimiters) const { return DoReadLine(line, delimiters); }
    void Flush() const { DoFlush(); }
    void SetEof() const { DoSetEof(); }

    /// Writes every string of `list` followed by CR LF as the whole file. The lines are gathered
    /// in a buffer of `bufferSize` bytes held within 64 and 65536 (0 or less: line by line). The
    /// new contents go to a temporary file beside the target, which replaces the target only
    /// when it is complete, so a failure midway leaves the old file as it was; a new file in its
    /// place whose folder could not be synced counts as written (TReplaceResult). The target is
    /// opened (and locked) as a writable file first: a missing one is created, one locked by
    /// another opener fails with 104.
    static void WriteStringsToFile(const AnsiString& fileName, const TStrings* list, int bufferSize);
    /// Clears `list`, then adds the file's lines: CR, LF and CR LF each end a line, a NUL byte
    /// ends a line, empty lines are kept, a final break adds no empty line. Reads in blocks of
    /// `blockSize` held within 64 and 65536. A missing file raises 104 and leaves the list empty.
    static void ReadStringsFromFile(const AnsiString& fileName, TStrings* list, int blockSize);
};

/// Reads an open file from its current position in blocks through one buffer that is used again
/// and again, and hands the text out in pieces that end between two lines: after a whole line
/// break (a CR LF is never cut, nor a break as the file's ReadLine with CR LF delimiters takes it),
/// so a piece can be split into lines on its own, its empty lines included. A line longer than a
/// block makes the buffer grow to hold it, up to the reader's line limit. The last piece reaches
/// the end of the file (it may be empty). Raises what the file's Read raises.
class TMTextBlocks {
public:
    /// `blockSize` (at least 1) bytes are read at a time. `maxLine` (0: none) bounds a line's own
    /// bytes, its breaks left out: Next raises EReadError naming the file and the line (counted as
    /// the string list's file reading counts lines) for one that is longer, before handing out the
    /// piece that holds it. The same limit bounds what is no text: a run of NUL bytes (as the hole
    /// of a sparse file reads) and a run of LF CR breaks that cannot be cut between two lines.
    /// No more than about twice `maxLine` and a block is ever held.
    explicit TMTextBlocks(const TMFile& file, size_t blockSize = DefaultBlockSize(), size_t maxLine = 0);

    /// The next piece, valid until the next call; false after the last. `last` is true for the
    /// piece that reaches the end of the file.
    bool Next(std::string_view& piece, bool& last);

    static bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\0'; }
    /// The first CR, LF or NUL in [p, end), or end.
    static const char* FindBreak(const char* p, const char* end);
    /// The block size of readers made without one: 256 KiB.
    static size_t DefaultBlockSize();

private:
    /// Walks the bytes read and not yet walked: checks each line and run of breaks against the
    /// limit, counts the line ends and moves FCut to the last place a piece may end.
    void WalkLines();
    /// Raises EReadError: line `line` of the file, `before` the limit, `after` it.
    [[noreturn]] void Fail(uint64_t line, const char* before, const char* after) const;

    const TMFile& FFile;
    size_t FBlockSize;
    size_t FMaxLine;
    size_t FCapacity;
    std::unique_ptr<char[]> FBuffer;
    size_t FStart = 0; // the text not yet handed out is [FStart, FEnd)
    size_t FEnd = 0;
    size_t FScan = 0;  // every byte before it is walked
    size_t FCut = 0;   // the last place between two lines found; a piece may end there
    size_t FMark = 0;  // where the current line's text, or the run of breaks after FCut, begins
    uint64_t FLines = 0;   // line ends before FScan
    uint64_t FRunLine = 0; // the line whose break begins the current run of breaks
    size_t FNulRun = 0;    // NUL bytes in a row just before FScan
    unsigned FTaken = 0;   // CR (1), LF (2) and NUL (4) taken by the current break; 0 within a line
    bool FPrevCr = false;  // the byte before FScan is a CR
    bool FEof = false;
    bool FDone = false;
};

/// The append-only log that several threads may share. Each message's first line starts with
/// "[" + the thread id as 8 hex digits + "] " + the time stamp in DTFormat + "> "; further lines
/// are indented by as many spaces. Every message is written whole under the log's lock.
class TMLogfile : public TMCustomFile {
    RTL_CLASS(TMLogfile, TMCustomFile)
    explicit TMLogfile(TComponent* owner);
    ~TMLogfile() override;

    bool GetActive() const override;
    /// Under the lock: opens or closes; after an open (also when already open) the position moves
    /// to the end of the file.
    void SetActive(bool value) override;
    TdtFormat GetDTFormat() const;
    void SetDTFormat(TdtFormat value);

    /// Appends the message: 101 when closed and 102 when read-only (nothing written); a failing
    /// write raises 109 or 110. An empty text writes nothing.
    void Log(const AnsiString& text);

private:
    mutable TCriticalSection FLock;
    TdtFormat FDTFormat = fmtDateTimeCompressed;
};
