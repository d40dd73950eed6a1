// Result files: CR LF text, appended logs and result files replaced in one step.
#include "app/Ltools_result.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/win/WinError.h"

std::unique_ptr<TMFile> OpenForWriting(const AnsiString& path)
{
    auto file = std::make_unique<TMFile>(nullptr);
    file->SetPath(path);
    file->SetReadOnly(false);
    file->Open();
    // A FIFO would take the text nowhere and hold a long write for good; a device is no file.
    // (Opening one for writing and reading does not wait.)
    struct stat st;
    if (::stat(ToOsPath(path).c_str(), &st) == 0) {
        if (const AnsiString kind = NotRegularFileText(st.st_mode); !kind.empty()) {
            file->Close();
            throw EFCreateError("Cannot open file \"" + path + "\" for writing. " + kind);
        }
    }
    return file;
}

namespace {

[[noreturn]] void FailOn(const TMFile& target, int code, const char* apiName)
{
    SetLastErrorFromErrno();
    const TMFileIdentity id{target.ClassName(), target.Name(), target.GetPath()};
    EMFileError::Generate(&id, code, apiName);
}

} // namespace

void AddResultLine(AnsiString& text, std::string_view line)
{
    text.append(line);
    text += "\r\n";
}

void AppendResultFile(const AnsiString& path, std::string_view text)
{
    const auto file = OpenForWriting(path);
    file->SetPointer(uint64_t(file->GetSize()));
    file->Write(text.data(), int(text.size()));
    file->Close();
}

void EmptyResultFile(const AnsiString& path)
{
    TLResultFile file(path);
    file.Commit();
}

TLResultFile::TLResultFile(const AnsiString& path)
    : FTarget(OpenForWriting(path))
    , FNew(std::make_unique<TFileReplacement>(ToOsPath(path)))
{
    if (!FNew->Open()) {
        const int saved = errno;
        Abandon();
        errno = saved;
        FailOn(*FTarget, 104, "CreateFile");
    }
}

TLResultFile::~TLResultFile()
{
    if (!FCommitted)
        Abandon();
}

void TLResultFile::Write(std::string_view bytes)
{
    if (!FNew->Write(bytes))
        FailOn(*FTarget, 109, "WriteFile");
}

void TLResultFile::Commit()
{
    if (!IsWritten(FNew->Commit()))
        FailOn(*FTarget, 109, "MoveFileEx");
    FCommitted = true;
    FTarget->Close();
}

void TLResultFile::Abandon() noexcept
{
    // Best effort on an error path: the error that abandoned the file is the one reported.
    FNew->Abandon();
    RunQuietly([this] {
        FTarget->SetPointer(0);
        FTarget->SetEof();
        FTarget->Close();
    });
}
