/*
 * Presents a Linux serial port through the Win32 communication calls. CommDevicePath turns a port
 * name into a device path, and Open sets up the descriptor, time-outs and RTS/DTR modes that the
 * other device methods share. Settings travel from DCB through TCommLine to the kernel's termios2
 * and back, with the line and modem ioctls going through a replaceable TCommIo. The descriptor is
 * non-blocking, so reads and writes move what they can and wait in poll within the time-outs. A
 * failed device call answers false and leaves an errno value as the thread's last error.
 */
#include "platform/win/WinSerial.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinError.h"

// GetLine and SetLine copy NCCS bytes between the two arrays with memcpy, so a difference in size
// would overrun one of them.
static_assert(sizeof(TCommLine::c_cc) == NCCS, "TCommLine mirrors the kernel's termios2");

namespace {

struct TSpeedCode {
    uint32_t speed;
    uint32_t code;
};

// Speeds with a code of their own; any other speed goes through BOTHER.
constexpr TSpeedCode kSpeedCodes[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

uint32_t SpeedCode(uint32_t speed)
{
    for (const TSpeedCode& s : kSpeedCodes)
        if (s.speed == speed)
            return s.code;
    return BOTHER;
}

// Answers 0 for a code outside the table; DcbToCommLine rejects a BaudRate of 0, so such a DCB
// cannot be written back unchanged.
uint32_t CodeSpeed(uint32_t code)
{
    for (const TSpeedCode& s : kSpeedCodes)
        if (s.code == code)
            return s.speed;
    return 0;
}

// Answers false so that a caller can fail in one statement. Passing errno as the argument reads it
// before a later call can change it.
bool Fail(int err)
{
    SetLastError(uint32_t(err));
    return false;
}

using TClock = std::chrono::steady_clock;

int64_t MsSince(TClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// Waits for `events` on fd for at most `ms` (negative: no limit). 1 ready, 0 timed out, -1 error.
int WaitFd(int fd, short events, int64_t ms)
{
    // The limit counts from here, so retries after a signal or a partial wait do not extend it.
    const TClock::time_point start = TClock::now();
    for (;;) {
        int wait = -1;
        if (ms >= 0) {
            // poll takes an int, while ms may come from a full 32-bit time-out, so long waits run
            // in slices: 2500000 ms becomes 1000000, 1000000 and 500000. With no time left, poll
            // still runs once with 0 and notices data that is already there.
            const int64_t left = ms - MsSince(start);
            if (left <= 0)
                wait = 0;
            else
                wait = int(left > 1000000 ? 1000000 : left);
        }
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, wait);
        if (rc > 0)
            return 1;
        if (rc == 0) {
            // A slice that ran out is not yet a time-out; only the whole limit is.
            if (ms < 0 || MsSince(start) < ms)
                continue;
            return 0;
        }
        if (errno != EINTR)
            return -1;
    }
}

// Reads what `fd` holds now into out[read..count); false on a failure.
bool Drain(int fd, uint8_t* out, uint32_t count, uint32_t& read)
{
    while (read < count) {
        const ssize_t n = ::read(fd, out + read, count - read);
        if (n > 0) {
            read += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Fail(errno);
        // Reached on EAGAIN or a read of 0 bytes. Both count as success, so the caller must
        // compare read to learn whether anything came.
        break;
    }
    return true;
}

// Reads within the general time-outs: a total for the whole read (none when both total values
// are 0) and an interval between bytes once the first has come (none when 0).
bool ReadWithin(int fd, const COMMTIMEOUTS& to, uint8_t* out, uint32_t count, uint32_t& read)
{
    // A multiplier of 2 and a constant of 100 allow 2 * 10 + 100 = 120 ms for a 10-byte read; -1
    // stands for no limit.
    int64_t total = -1;
    if (to.ReadTotalTimeoutMultiplier != 0 || to.ReadTotalTimeoutConstant != 0)
        total = int64_t(to.ReadTotalTimeoutMultiplier) * count + to.ReadTotalTimeoutConstant;
    const int64_t interval = to.ReadIntervalTimeout == 0 ? -1 : int64_t(to.ReadIntervalTimeout);
    const TClock::time_point start = TClock::now();
    while (read < count) {
        int64_t wait = total < 0 ? -1 : total - MsSince(start);
        if (total >= 0 && wait <= 0)
            break;
        // The shorter limit wins: with 80 ms of the total left and an interval of 20, the wait is
        // 20 ms. The interval starts afresh on each pass, but does not apply before the first
        // byte.
        if (read > 0 && interval >= 0 && (wait < 0 || interval < wait))
            wait = interval;
        const int rc = WaitFd(fd, POLLIN, wait);
        if (rc < 0)
            return Fail(errno);
        // Running out of time is not a failure: the read succeeds with the bytes received so far,
        // possibly none.
        if (rc == 0)
            break;
        const uint32_t before = read;
        if (!Drain(fd, out, count, read))
            return false;
        if (read == before) {
            // Readable without data: the other side hung up.
            pollfd p{fd, POLLIN, 0};
            // On a hung-up line poll reports ready at once each time, so without this exit the
            // loop would spin until the total time-out, or forever when there is none.
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))
                return Fail(EIO);
        }
    }
    return true;
}

} // namespace

// --- settings mapping ---------------------------------------------------------------------------

bool DcbToCommLine(const DCB& dcb, TCommLine& line)
{
    // All checks come before the first write to line, so a rejected DCB leaves it as it was.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.BaudRate == 0)
        return Fail(EINVAL);
    // CSTOPB is a single flag that means 1.5 stop bits with 5 data bits and 2 otherwise, so only
    // those pairings can be expressed.
    if (dcb.StopBits > TWOSTOPBITS || (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5)
        || (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5))
        return Fail(EINVAL);

    // The line is put in raw mode, so that no byte is translated, echoed or taken as a signal or
    // line end. Flags not named here keep their values, so line must come in filled with the
    // port's current settings.
    line.c_iflag &= ~uint32_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
                              | IXOFF | IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    line.c_oflag &= ~uint32_t(OPOST);
    line.c_lflag &= ~uint32_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The fields must be cleared before the ORs below, or old size, parity and speed bits would
    // mix with the new ones. CLOCAL makes the driver ignore the carrier line.
    line.c_cflag &= ~uint32_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    line.c_cflag |= CREAD | CLOCAL;
    // With both at 0 the driver does not wait for bytes; waiting is left to poll.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;

    static constexpr uint32_t kSizes[] = {CS5, CS6, CS7, CS8};
    line.c_cflag |= kSizes[dcb.ByteSize - 5];
    // CMSPAR makes the parity bit constant, and PARODD then selects its value: 1 for mark, 0 for
    // space.
    switch (dcb.Parity) {
    case ODDPARITY: line.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: line.c_cflag |= PARENB; break;
    case MARKPARITY: line.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: line.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // With INPCK on, and IGNPAR and PARMRK cleared above, a byte with a parity error is read as 0
    // rather than dropped.
    if (dcb.fParity && dcb.Parity != NOPARITY)
        line.c_iflag |= INPCK;
    else
        line.c_iflag |= IGNPAR;
    if (dcb.StopBits != ONESTOPBIT)
        line.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow)
        line.c_cflag |= CRTSCTS;
    if (dcb.fOutX)
        line.c_iflag |= IXON;
    if (dcb.fInX)
        line.c_iflag |= IXOFF;
    line.c_cc[VSTART] = uint8_t(dcb.XonChar);
    line.c_cc[VSTOP] = uint8_t(dcb.XoffChar);

    // 9600 becomes B9600; 250000 has no table entry, so it becomes BOTHER and the kernel takes the
    // rate from the speed fields below.
    line.c_cflag |= SpeedCode(dcb.BaudRate);
    line.c_ispeed = dcb.BaudRate;
    line.c_ospeed = dcb.BaudRate;
    return true;
}

// The reverse of DcbToCommLine. The RTS and DTR modes are not part of the line settings, so
// GetCommState adds them itself.
void CommLineToDcb(const TCommLine& line, DCB& dcb)
{
    const uint32_t code = line.c_cflag & CBAUD;
    dcb.BaudRate = code == BOTHER ? line.c_ospeed : CodeSpeed(code);
    switch (line.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
    }
    if (!(line.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (line.c_cflag & CMSPAR)
        dcb.Parity = (line.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (line.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb.fParity = (line.c_iflag & INPCK) ? 1 : 0;
    // ByteSize must already be set here, as it decides whether CSTOPB reads as 1.5 or 2 stop bits.
    if (!(line.c_cflag & CSTOPB))
        dcb.StopBits = ONESTOPBIT;
    else
        dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = (line.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fOutX = (line.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (line.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = char(line.c_cc[VSTART]);
    dcb.XoffChar = char(line.c_cc[VSTOP]);
}

// Accepts a Windows port name, a bare device name or an absolute path. A "\\.\" prefix is cut off
// first, and a path starting with "/" is then returned as it stands.
AnsiString CommDevicePath(const AnsiString& portName)
{
    AnsiString name = portName;
    const size_t prefix = name.find("\\\\.\\");
    if (prefix != AnsiString::npos)
        name = name.substr(prefix + 4);
    if (!name.empty() && name[0] == '/')
        return name;

    const AnsiString upper = UpperCase(name);
    // Matches COM1 to COM999 in either case. At most three digits keep stoi in range, and a first
    // digit other than 0 keeps the ttyS number from going negative. COM0 or COM01 is taken as a
    // plain device name.
    if (upper.size() > 3 && upper.size() <= 6 && upper.compare(0, 3, "COM") == 0
        && upper.find_first_not_of("0123456789", 3) == AnsiString::npos && upper[3] != '0') {
        try {
            TRegistry reg(HKEY_CURRENT_USER);
            // The user's own mapping comes first, looked up by the upper-case name; a blank value
            // counts as none. Without a mapping, com3 becomes /dev/ttyS2, because ttyS numbers
            // start at 0.
            if (reg.OpenKeyReadOnly("Software\\Tavrel\\SerialPorts") && reg.ValueExists(upper)) {
                const AnsiString path = Trim(reg.ReadString(upper));
                if (!path.empty())
                    return path;
            }
        } catch (const ERegistryException&) {
            // A value of the wrong type counts as none.
        }
        return "/dev/ttyS" + std::to_string(std::stoi(upper.substr(3)) - 1);
    }
    return "/dev/" + name;
}

// --- system calls -------------------------------------------------------------------------------

int TCommIo::GetLine(int fd, TCommLine& line)
{
    // termios2 carries the speeds as plain numbers, which rates without a code of their own need.
    // On failure line stays untouched and errno tells why.
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return -1;
    line.c_iflag = t.c_iflag;
    line.c_oflag = t.c_oflag;
    line.c_cflag = t.c_cflag;
    line.c_lflag = t.c_lflag;
    line.c_line = t.c_line;
    std::memcpy(line.c_cc, t.c_cc, NCCS);
    line.c_ispeed = t.c_ispeed;
    line.c_ospeed = t.c_ospeed;
    return 0;
}

int TCommIo::SetLine(int fd, const TCommLine& line)
{
    termios2 t{};
    t.c_iflag = line.c_iflag;
    t.c_oflag = line.c_oflag;
    t.c_cflag = line.c_cflag;
    t.c_lflag = line.c_lflag;
    t.c_line = line.c_line;
    std::memcpy(t.c_cc, line.c_cc, NCCS);
    t.c_ispeed = line.c_ispeed;
    t.c_ospeed = line.c_ospeed;
    // TCSETS2 applies the settings at once, without waiting for pending output or discarding
    // input.
    return ::ioctl(fd, TCSETS2, &t);
}

int TCommIo::GetModemBits(int fd, int& bits) { return ::ioctl(fd, TIOCMGET, &bits); }

// TIOCMSET replaces the whole set of modem outputs, so a caller must start from the bits
// GetModemBits gave.
int TCommIo::SetModemBits(int fd, int bits) { return ::ioctl(fd, TIOCMSET, &bits); }

// --- the device ---------------------------------------------------------------------------------

TCommDevice::TCommDevice(TCommIo* io)
    : m_io(io)
{
}

TCommDevice::~TCommDevice()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// All devices created without a TCommIo share one static instance. A TCommIo passed in is not
// freed by the device and must outlive its use.
TCommIo& TCommDevice::io()
{
    static TCommIo system;
    return m_io ? *m_io : system;
}

bool TCommDevice::Open(const AnsiString& path)
{
    if (m_fd >= 0)
        return Fail(EBUSY);
    const std::string native = Cp1250ToUtf8(path);
    // O_NONBLOCK keeps open from waiting for a carrier and lets reads and writes return EAGAIN,
    // which the time-out loops rely on. O_NOCTTY keeps the port from becoming the controlling
    // terminal, and O_CLOEXEC keeps started programs from inheriting it.
    const int fd = ::open(native.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);
    if (!::isatty(fd)) {
        // errno is saved because close may overwrite it.
        const int err = errno;
        ::close(fd);
        return Fail(err);
    }
    // Nobody else may have the port open at the same time: a lock between cooperating programs
    // and the terminal's exclusive mode for the rest.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return Fail(err);
    }
    ::ioctl(fd, TIOCEXCL);
    // Stored only after every check has passed, so a failed Open leaves the device closed.
    m_fd = fd;
    m_timeouts = COMMTIMEOUTS{};
    m_rtsControl = RTS_CONTROL_ENABLE;
    m_dtrControl = DTR_CONTROL_ENABLE;
    return true;
}

bool TCommDevice::Close()
{
    if (m_fd < 0)
        return Fail(EBADF);
    ::ioctl(m_fd, TIOCNXCL);
    const int rc = ::close(m_fd);
    // Cleared even when close fails: Linux has released the descriptor by then, and closing the
    // number again could hit an unrelated file.
    m_fd = -1;
    return rc == 0 || Fail(errno);
}

bool TCommDevice::GetCommState(DCB& dcb)
{
    TCommLine line;
    if (io().GetLine(m_fd, line) != 0)
        return Fail(errno);
    CommLineToDcb(line, dcb);
    dcb.fRtsControl = m_rtsControl;
    dcb.fDtrControl = m_dtrControl;
    return true;
}

bool TCommDevice::SetCommState(const DCB& dcb)
{
    TCommLine line;
    // Starting from the current settings keeps the flags a DCB does not cover.
    if (io().GetLine(m_fd, line) != 0)
        return Fail(errno);
    if (!DcbToCommLine(dcb, line))
        return false;
    if (io().SetLine(m_fd, line) != 0)
        return Fail(errno);
    // The modem lines are touched only when a mode differs from the one last stored.
    if (dcb.fRtsControl != m_rtsControl || dcb.fDtrControl != m_dtrControl) {
        int bits = 0;
        if (io().GetModemBits(m_fd, bits) != 0)
            return Fail(errno);
        // Handshake and toggle modes leave the line to the driver.
        if (dcb.fRtsControl == RTS_CONTROL_ENABLE)
            bits |= TIOCM_RTS;
        else if (dcb.fRtsControl == RTS_CONTROL_DISABLE)
            bits &= ~TIOCM_RTS;
        if (dcb.fDtrControl == DTR_CONTROL_ENABLE)
            bits |= TIOCM_DTR;
        else if (dcb.fDtrControl == DTR_CONTROL_DISABLE)
            bits &= ~TIOCM_DTR;
        if (io().SetModemBits(m_fd, bits) != 0)
            return Fail(errno);
        // Stored only once the lines are set, so after a failure the next call tries again. The
        // line settings written above stay in force.
        m_rtsControl = dcb.fRtsControl;
        m_dtrControl = dcb.fDtrControl;
    }
    return true;
}

bool TCommDevice::SetCommTimeouts(const COMMTIMEOUTS& timeouts)
{
    if (m_fd < 0)
        return Fail(EBADF);
    m_timeouts = timeouts;
    return true;
}

bool TCommDevice::GetCommTimeouts(COMMTIMEOUTS& timeouts)
{
    if (m_fd < 0)
        return Fail(EBADF);
    timeouts = m_timeouts;
    return true;
}

bool TCommDevice::SetupComm(uint32_t inQueue, uint32_t outQueue)
{
    // The sizes are only checked, not stored; queueing stays with the driver's own buffers.
    if (m_fd < 0)
        return Fail(EBADF);
    if (inQueue == 0 || outQueue == 0 || inQueue > 0x7FFFFFFF || outQueue > 0x7FFFFFFF)
        return Fail(EINVAL);
    return true;
}

bool TCommDevice::ReadFile(void* buffer, uint32_t count, uint32_t& read)
{
    read = 0;
    if (m_fd < 0)
        return Fail(EBADF);
    auto* out = static_cast<uint8_t*>(buffer);
    const COMMTIMEOUTS& to = m_timeouts;
    if (count == 0)
        return true;
    // This combination means no waiting: the read takes what has already arrived and succeeds even
    // with 0 bytes.
    if (to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == 0
        && to.ReadTotalTimeoutConstant == 0)
        return Drain(m_fd, out, count, read);
    // Waits up to the constant for the first data, then takes what is there: with 500 ms and bytes
    // after 200 ms, it returns at about 200 ms. It must be tested before ReadWithin, which would
    // multiply MAXDWORD by count.
    if (to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == MAXDWORD
        && to.ReadTotalTimeoutConstant > 0 && to.ReadTotalTimeoutConstant < MAXDWORD) {
        const int rc = WaitFd(m_fd, POLLIN, to.ReadTotalTimeoutConstant);
        if (rc < 0)
            return Fail(errno);
        return rc == 0 || Drain(m_fd, out, count, read);
    }
    return ReadWithin(m_fd, to, out, count, read);
}

bool TCommDevice::WriteFile(const void* data, uint32_t count, uint32_t& written)
{
    written = 0;
    if (m_fd < 0)
        return Fail(EBADF);
    const auto* in = static_cast<const uint8_t*>(data);
    int64_t total = -1;
    if (m_timeouts.WriteTotalTimeoutMultiplier != 0 || m_timeouts.WriteTotalTimeoutConstant != 0)
        total = int64_t(m_timeouts.WriteTotalTimeoutMultiplier) * count
            + m_timeouts.WriteTotalTimeoutConstant;
    // Each pass writes first and waits only when the driver takes nothing more. A time-out still
    // answers true, so the caller must compare written with count.
    const TClock::time_point start = TClock::now();
    while (written < count) {
        const ssize_t n = ::write(m_fd, in + written, count - written);
        if (n > 0) {
            written += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Fail(errno);
        int64_t wait = total < 0 ? -1 : total - MsSince(start);
        if (total >= 0 && wait <= 0)
            break;
        const int rc = WaitFd(m_fd, POLLOUT, wait);
        if (rc < 0)
            return Fail(errno);
        if (rc == 0)
            break;
    }
    return true;
}

bool TCommDevice::PurgeComm(uint32_t flags)
{
    if (m_fd < 0)
        return Fail(EBADF);
    const bool rx = flags & PURGE_RXCLEAR;
    const bool tx = flags & PURGE_TXCLEAR;
    // Flags other than the two clear flags succeed without doing anything.
    if (!rx && !tx)
        return true;
    const int how = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
    return ::ioctl(m_fd, TCFLSH, how) == 0 || Fail(errno);
}

bool TCommDevice::ClearCommError(uint32_t& errors, COMSTAT& stat)
{
    // Cleared first, so a failed call does not leave old values with the caller.
    errors = 0;
    stat = COMSTAT{};
    int in = 0;
    int out = 0;
    if (::ioctl(m_fd, FIONREAD, &in) != 0 || ::ioctl(m_fd, TIOCOUTQ, &out) != 0)
        return Fail(errno);
    stat.cbInQue = uint32_t(in);
    stat.cbOutQue = uint32_t(out);
    return true;
}

bool TCommDevice::GetCommModemStatus(uint32_t& status)
{
    status = 0;
    int bits = 0;
    if (io().GetModemBits(m_fd, bits) != 0)
        return Fail(errno);
    // Only the four input lines are reported; TIOCM_CD, the carrier, is what Windows calls RLSD.
    if (bits & TIOCM_CTS)
        status |= MS_CTS_ON;
    if (bits & TIOCM_DSR)
        status |= MS_DSR_ON;
    if (bits & TIOCM_RI)
        status |= MS_RING_ON;
    if (bits & TIOCM_CD)
        status |= MS_RLSD_ON;
    return true;
}
