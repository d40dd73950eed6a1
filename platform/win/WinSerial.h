#pragma once
// Serial ports in the shape of the Win32 communications calls, over a Linux terminal device.
//
// A port name maps to a device path (CommDevicePath): "COM<n>" is looked up in the settings store
// under HKEY_CURRENT_USER "Software\Tavrel\SerialPorts", value "COM<n>" (a text: the device
// path); without that value it is "/dev/ttyS<n-1>". A name starting with "/" is a path; any other
// name is taken under /dev ("ttyUSB0" -> "/dev/ttyUSB0"). A leading "\\.\" is dropped first.
//
// The line is always raw (binary, no echo, no line editing, no character translation). The
// time-outs of COMMTIMEOUTS are kept by the device object and applied with poll() around each
// read and write. The driver's queue sizes cannot be chosen on Linux: SetupComm only checks them.
// Every operation answers false on failure with the thread's last error (GetLastError) set to the
// errno.

#include <cstdint>
#include <memory>

#include "platform/rtl/RtlObject.h"

// Parity, stop bits (DCB fields).
constexpr uint8_t NOPARITY = 0;
constexpr uint8_t ODDPARITY = 1;
constexpr uint8_t EVENPARITY = 2;
constexpr uint8_t MARKPARITY = 3;
constexpr uint8_t SPACEPARITY = 4;
constexpr uint8_t ONESTOPBIT = 0;
constexpr uint8_t ONE5STOPBITS = 1;
constexpr uint8_t TWOSTOPBITS = 2;

// fRtsControl, fDtrControl.
constexpr unsigned RTS_CONTROL_DISABLE = 0;
constexpr unsigned RTS_CONTROL_ENABLE = 1;
constexpr unsigned RTS_CONTROL_HANDSHAKE = 2;
constexpr unsigned RTS_CONTROL_TOGGLE = 3;
constexpr unsigned DTR_CONTROL_DISABLE = 0;
constexpr unsigned DTR_CONTROL_ENABLE = 1;
constexpr unsigned DTR_CONTROL_HANDSHAKE = 2;

// PurgeComm flags.
constexpr uint32_t PURGE_TXABORT = 0x0001;
constexpr uint32_t PURGE_RXABORT = 0x0002;
constexpr uint32_t PURGE_TXCLEAR = 0x0004;
constexpr uint32_t PURGE_RXCLEAR = 0x0008;

// GetCommModemStatus bits.
constexpr uint32_t MS_CTS_ON = 0x0010;
constexpr uint32_t MS_DSR_ON = 0x0020;
constexpr uint32_t MS_RING_ON = 0x0040;
constexpr uint32_t MS_RLSD_ON = 0x0080;

/// A time-out value meaning "none" in ReadIntervalTimeout and the multipliers.
constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

/// The device control block: the line settings of a port.
struct DCB {
    uint32_t BaudRate = 9600; ///< bits per second, any value the device accepts
    unsigned fBinary = 1; ///< always 1: the line is raw
    unsigned fParity = 0; ///< check the parity of received bytes
    unsigned fOutxCtsFlow = 0; ///< output flow control by CTS (with RTS as input flow control)
    unsigned fOutxDsrFlow = 0; ///< kept, not supported by the Linux driver
    unsigned fDtrControl = DTR_CONTROL_ENABLE;
    unsigned fDsrSensitivity = 0;
    unsigned fTXContinueOnXoff = 0;
    unsigned fOutX = 0; ///< XON/XOFF output flow control
    unsigned fInX = 0; ///< XON/XOFF input flow control
    unsigned fErrorChar = 0;
    unsigned fNull = 0;
    unsigned fRtsControl = RTS_CONTROL_ENABLE;
    unsigned fAbortOnError = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8; ///< 5 to 8
    uint8_t Parity = NOPARITY;
    uint8_t StopBits = ONESTOPBIT; ///< ONE5STOPBITS needs 5 data bits, TWOSTOPBITS 6 to 8
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

/// Read and write time-outs in milliseconds. Reading: with ReadIntervalTimeout MAXDWORD and both
/// read totals 0, a read answers at once with what is there; with all three MAXDWORD/MAXDWORD/n
/// (0 < n < MAXDWORD) it waits up to n ms for the first byte; otherwise the total limit is
/// multiplier * count + constant (none when both are 0) and, after the first byte, a gap longer
/// than a non-zero interval ends the read. Writing: multiplier * count + constant, none when 0.
struct COMMTIMEOUTS {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

/// Queue counts of ClearCommError.
struct COMSTAT {
    uint32_t cbInQue = 0; ///< bytes received and not yet read
    uint32_t cbOutQue = 0; ///< bytes written and not yet sent
};

/// The terminal settings as the Linux driver keeps them (the fields of the kernel's termios2,
/// with the flag values of <asm/termbits.h>).
struct TCommLine {
    uint32_t c_iflag = 0;
    uint32_t c_oflag = 0;
    uint32_t c_cflag = 0;
    uint32_t c_lflag = 0;
    uint8_t c_line = 0;
    uint8_t c_cc[19] = {};
    uint32_t c_ispeed = 0;
    uint32_t c_ospeed = 0;
};

/// Puts the DCB's settings into `line` (made raw; other bits kept). False (EINVAL) for a byte
/// size outside 5 to 8, an unknown parity or stop-bit value, a stop-bit count the byte size does
/// not allow, or a speed of 0.
bool DcbToCommLine(const DCB& dcb, TCommLine& line);
/// Fills the DCB's line fields (speed, byte size, parity, stop bits, flow control) from `line`;
/// the other fields are kept.
void CommLineToDcb(const TCommLine& line, DCB& dcb);

/// The device path of a port name (see the top of this file).
AnsiString CommDevicePath(const AnsiString& portName);

/// The system calls a serial device uses for its settings and modem lines. A test replaces them
/// where a pseudo-terminal does not keep or support them. Each answers 0, or -1 with errno set.
class TCommIo {
public:
    virtual ~TCommIo() = default;
    virtual int GetLine(int fd, TCommLine& line);
    virtual int SetLine(int fd, const TCommLine& line);
    /// TIOCM_* bits of the modem lines.
    virtual int GetModemBits(int fd, int& bits);
    virtual int SetModemBits(int fd, int bits);
};

/// One serial device, opened exclusively for reading and writing.
class TCommDevice {
public:
    /// io: borrowed, must outlive the device; null uses the system calls.
    explicit TCommDevice(TCommIo* io = nullptr);
    ~TCommDevice();
    TCommDevice(const TCommDevice&) = delete;
    TCommDevice& operator=(const TCommDevice&) = delete;

    /// Opens the device at `path` (the CreateFile step).
    bool Open(const AnsiString& path);
    /// Closes the device (CloseHandle); false when it was not open.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    bool GetCommState(DCB& dcb);
    bool SetCommState(const DCB& dcb);
    bool SetCommTimeouts(const COMMTIMEOUTS& timeouts);
    bool GetCommTimeouts(COMMTIMEOUTS& timeouts);
    /// Checks the sizes (each above 0); Linux keeps its own queue sizes.
    bool SetupComm(uint32_t inQueue, uint32_t outQueue);
    /// Reads up to `count` bytes within the time-outs; `read` holds the count read, also on failure.
    bool ReadFile(void* buffer, uint32_t count, uint32_t& read);
    /// Writes `count` bytes within the write time-out; `written` holds the count written.
    bool WriteFile(const void* data, uint32_t count, uint32_t& written);
    bool PurgeComm(uint32_t flags);
    /// The queue counts; errors is always 0 (the driver keeps no error state to clear).
    bool ClearCommError(uint32_t& errors, COMSTAT& stat);
    bool GetCommModemStatus(uint32_t& status);

private:
    TCommIo& io();

    TCommIo* m_io;
    int m_fd = -1;
    COMMTIMEOUTS m_timeouts;
    // The RTS and DTR controls last set: a terminal without modem lines (a pseudo-terminal) cannot
    // report them, and unchanged controls are not written again.
    unsigned m_rtsControl = RTS_CONTROL_ENABLE;
    unsigned m_dtrControl = DTR_CONTROL_ENABLE;
};
