// Result files: CR LF text, appended logs and result files replaced in one step.
#include "app/Ltools_result.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/win/WinError.h"

namespace {

std::unique_ptr<TMFile> OpenForWriting(const AnsiString& path)
{
    auto file = std::make_unique<TMFile>(nullptr);
    file->SetPath(path);
    file->SetReadOnly(false);
    file->Open();
    return file;
}

// A name beside `path` that no file has yet; null when the folder takes no new file.
std::unique_ptr<TMFile> OpenTemporaryBeside(const AnsiString& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const AnsiString name = TemporaryNameBeside(path);
        if (FileExists(name) || DirectoryExists(name))
            continue;
        try {
            return OpenForWriting(name);
        } catch (const EMFileError&) {
            // The folder may be read-only while the target is writable: written in place then.
            return nullptr;
        }
    }
    return nullptr;
}

// The new file keeps the permissions the back office gave the old one.
void CopyMode(const AnsiString& from, const AnsiString& to)
{
    struct stat st;
    if (::stat(ToOsPath(from).c_str(), &st) == 0)
        ::chmod(ToOsPath(to).c_str(), st.st_mode & 07777);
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

TLResultFile::TLResultFile(const AnsiString& path)
    : FTarget(OpenForWriting(path))
    , FTemp(OpenTemporaryBeside(path))
{
    if (FTemp) {
        CopyMode(path, FTemp->GetPath());
    } else {
        FTarget->SetPointer(0);
        FTarget->SetEof();
    }
}

TLResultFile::~TLResultFile()
{
    if (!FCommitted)
        Abandon();
}

void TLResultFile::Write(std::string_view bytes)
{
    (FTemp ? FTemp : FTarget)->Write(bytes.data(), int(bytes.size()));
}

void TLResultFile::Commit()
{
    if (FTemp) {
        // The new text is on the disk before it takes the target's place.
        FTemp->Flush();
        FTemp->Close();
        if (!RenameFile(FTemp->GetPath(), FTarget->GetPath())) {
            SetLastErrorFromErrno();
            const TMFileIdentity id { FTarget->ClassName(), FTarget->Name(), FTarget->GetPath() };
            EMFileError::Generate(&id, 109, "MoveFileEx");
        }
    }
    FCommitted = true;
    FTarget->Close();
}

void TLResultFile::Abandon() noexcept
{
    // Best effort on an error path: the error that abandoned the file is the one reported.
    RunQuietly([this] {
        if (FTemp) {
            FTemp->Close();
            DeleteFile(FTemp->GetPath());
        }
        FTarget->SetPointer(0);
        FTarget->SetEof();
        FTarget->Close();
    });
}
