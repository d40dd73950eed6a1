// Printer ports: a character device, a serial line of the serial layer, or a raw job on a print
// queue of the printer object.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPrinter.h"
#include "platform/win/WinError.h"

namespace {

bool Fail(int err)
{
    SetLastError(uint32_t(err));
    return false;
}

class TDevicePort final : public TPrinterPort {
public:
    explicit TDevicePort(int AFd) : FFd(AFd) {}
    ~TDevicePort() override { Close(); }
    bool Write(const void* AData, uint32_t ACount, uint32_t& AWritten) override
    {
        AWritten = 0;
        while (AWritten < ACount) {
            const ssize_t n = ::write(FFd, static_cast<const char*>(AData) + AWritten, ACount - AWritten);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Fail(errno);
            }
            if (n == 0)
                break;
            AWritten += uint32_t(n);
        }
        return true;
    }
    void Close() override
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

class TSerialPort final : public TPrinterPort {
public:
    bool Open(const AnsiString& APath) { return FDevice.Open(APath); }
    bool Write(const void* AData, uint32_t ACount, uint32_t& AWritten) override
    {
        return FDevice.WriteFile(AData, ACount, AWritten);
    }
    bool GetCommTimeouts(COMMTIMEOUTS& t) override { return FDevice.GetCommTimeouts(t); }
    bool SetCommTimeouts(const COMMTIMEOUTS& t) override { return FDevice.SetCommTimeouts(t); }
    void Close() override { FDevice.Close(); }

private:
    TCommDevice FDevice;
};

class TQueuePort final : public TPrinterPort {
public:
    explicit TQueuePort(std::unique_ptr<TPrinterRawJob> AJob) : FJob(std::move(AJob)) {}
    bool Write(const void* AData, uint32_t ACount, uint32_t& AWritten) override
    {
        FJob->Write(AData, ACount);
        AWritten = ACount;
        return true;
    }
    void Close() override
    {
        if (auto job = std::move(FJob))
            job->Finish();
    }

private:
    std::unique_ptr<TPrinterRawJob> FJob; // destroyed unfinished: cancelled
};

bool IsSerialName(const AnsiString& AName)
{
    const AnsiString n = AName.rfind("\\\\.\\", 0) == 0 ? AName.substr(4) : AName;
    if (n.size() < 4 || (n[0] != 'C' && n[0] != 'c') || (n[1] != 'O' && n[1] != 'o') || (n[2] != 'M' && n[2] != 'm'))
        return false;
    for (size_t i = 3; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9')
            return false;
    return true;
}

} // namespace

std::unique_ptr<TPrinterPort> TPrinterPort::Open(const AnsiString& AName, const AnsiString& ATitle)
{
    if (IsSerialName(AName)) {
        auto port = std::make_unique<TSerialPort>();
        if (!port->Open(CommDevicePath(AName)))
            return nullptr;
        return port;
    }
    if (!AName.empty() && AName[0] == '/') {
        // Never creates or truncates: a name that is not a character device is refused before
        // anything is written. The open does not wait (a pipe without a reader would hold the
        // program for good); writes to the device do.
        const int fd = ::open(Cp1250ToUtf8(AName).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            Fail(errno);
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
            ::close(fd);
            Fail(ENODEV);
            return nullptr;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int err = errno;
            ::close(fd);
            Fail(err);
            return nullptr;
        }
        // The port is not shared: a second program printing to it waits for no one and fails.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            Fail(err);
            return nullptr;
        }
        return std::make_unique<TDevicePort>(fd);
    }
    if (AName.empty()) {
        Fail(ENOENT);
        return nullptr;
    }
    return std::make_unique<TQueuePort>(Printer()->StartRawJob(AName, ATitle));
}
