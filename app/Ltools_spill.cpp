// TLSpillText: text held in memory up to a limit, the rest in an unnamed temporary file.
#include "app/Ltools_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "app/Ltools_result.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlFiles.h"

TLSpillText::TLSpillText(const AnsiString& folder, size_t limit)
    : FFolder(folder), FLimit(limit)
{
}

TLSpillText::~TLSpillText()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TLSpillText::MoveOut()
{
    if (FStopped)
        return;
    if (FHandle < 0) {
        const std::string folder = ToOsPath(FFolder.empty() ? AnsiString(".") : FFolder);
        // O_TMPFILE creates the file without a name in the folder, so nothing has to be deleted:
        // closing the handle in the destructor is enough to free it.
        FHandle = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (FHandle < 0) {
            FStopped = true;
            return;
        }
    }
    size_t done = 0;
    while (done < FText.size()) {
        // Writing at an explicit offset keeps the file one unbroken run from 0, whatever the
        // handle's own position.
        const ssize_t n = ::pwrite(FHandle, FText.data() + done, FText.size() - done, off_t(FSpilled + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // What was written stays in the file; the rest is held and written after it.
            FStopped = true;
            break;
        }
        done += size_t(n);
    }
    // Holds after a partial write too: the file's first FSpilled bytes followed by FText are the
    // whole text. With 300000 bytes held and 100000 written before a failure, FSpilled grows by
    // 100000 and FText keeps the last 200000.
    FSpilled += done;
    FText.erase(0, done);
}

void TLSpillText::WriteTo(const AnsiString& path) const
{
    TLResultFile file(path);
    if (FSpilled > 0) {
        std::vector<char> block(std::min(FSpilled, size_t(64) << 10));
        for (size_t at = 0; at < FSpilled;) {
            const ssize_t n = ::pread(FHandle, block.data(), std::min(block.size(), FSpilled - at), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 means the file is shorter than FSpilled. Throwing skips Commit, so a
            // shortened text never takes the target's place.
            if (n <= 0)
                throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), "temporary file");
            file.Write(std::string_view(block.data(), size_t(n)));
            at += size_t(n);
        }
    }
    file.Write(FText);
    file.Commit();
}
