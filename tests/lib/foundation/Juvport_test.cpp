/*
 * Drives the serial port class against a pseudo-terminal on which the test plays the device, so
 * that real bytes, time-outs and queue counts are checked without hardware. For settings that a
 * pty does not keep, a recording object takes the place of the port's line and modem calls, and
 * the tests read the flags it was given. Failures are caught as EMPortError and checked for their
 * code, port name and inner system error. The remaining tests cover the mapping of port names to
 * device paths, with its registry overrides, and the conversion of settings to and from text.
 */
#include "lib/foundation/Juvport.h"

#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/win/WinError.h"

namespace {

using TClock = std::chrono::steady_clock;

// The clock is monotonic, so a change of the system time cannot shorten or stretch the waits
// measured here.
int64_t MsSince(TClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - t).count();
}

// A pseudo-terminal pair: the port opens the slave, the test plays the device on the master.
class Pty {
public:
    // Reports no failure itself. When a step before ptsname fails, path stays empty, and the
    // fixture's SetUp stops the test on that.
    Pty()
    {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process. The
        // slave cannot be opened until grantpt and unlockpt have succeeded.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = ::ptsname(master);
        // Keep the slave from hanging up between the test's opens.
        if (!path.empty())
            keeper = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        // The keeper must not echo or translate what the device sends.
        termios2 t{};
        if (keeper >= 0 && ::ioctl(keeper, TCGETS2, &t) == 0) {
            // With ICANON input would be held back until a newline came, with ECHO the device's
            // own bytes would return to the master and be taken for port output, and with ISIG
            // control bytes could raise signals.
            t.c_lflag &= ~unsigned(ECHO | ICANON | ISIG | IEXTEN);
            // ICRNL would turn CR into LF, and IXON would take the XON and XOFF bytes out of the
            // data.
            t.c_iflag &= ~unsigned(ICRNL | IXON);
            // Output processing could send LF as CR LF, which would break the byte-for-byte
            // comparisons.
            t.c_oflag &= ~unsigned(OPOST);
            ::ioctl(keeper, TCSETS2, &t);
        }
    }
    ~Pty()
    {
        if (keeper >= 0)
            ::close(keeper);
        if (master >= 0)
            ::close(master);
    }
    void Send(const std::string& bytes) const
    {
        // On a short write this ends Send only; the failure is recorded and the calling test goes
        // on.
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the port sent, collected until `n` bytes or 2 s.
    std::string Take(size_t n) const
    {
        std::string got;
        const auto start = TClock::now();
        while (got.size() < n && MsSince(start) < 2000) {
            pollfd p{master, POLLIN, 0};
            // Waiting in steps of 50 ms lets the loop check its 2 s limit even when nothing
            // arrives.
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t r = ::read(master, buf, sizeof buf);
                if (r > 0)
                    got.append(buf, size_t(r));
            }
        }
        // May hold fewer than n bytes after the time limit, or more, since one read takes up to
        // 256. Comparing the whole string therefore also shows surplus bytes from that read.
        return got;
    }

    int master = -1;
    int keeper = -1;
    std::string path;
};

// Waits until the port's input queue holds `n` bytes (the pty moves data asynchronously).
bool WaitInQueue(TMSerialPort& port, uint32_t n)
{
    const auto start = TClock::now();
    while (MsSince(start) < 2000) {
        if (port.GetBytesInInBuf() >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Runs f and hands back the EMPortError it throws, so that a test can check several of its
// properties. An exception of another type is not caught here.
template <class F>
EMPortError CatchPort(F&& f)
{
    try {
        f();
    } catch (const EMPortError& e) {
        return e;
    }
    ADD_FAILURE() << "no EMPortError";
    // ADD_FAILURE does not leave the function, so a value is still needed; code 0 matches none of
    // the codes expected in these tests.
    return EMPortError::Create(0, "");
}

class SerialPortOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // device.
        ASSERT_FALSE(pty.path.empty());
        port.SetPortName(pty.path);
    }
    // Declared before port, so the port is destroyed first, while the device still exists.
    Pty pty;
    TMSerialPort port{nullptr};
};

TEST_F(SerialPortOnPty, TransmitsAndReceivesBytes)
{
    port.SetActive(true);
    ASSERT_TRUE(port.GetActive());

    // The length is given because the text contains a NUL; without it the string would end after
    // "ab".
    const std::string out("ab\0\r\ncd", 7);
    port.Transmit(out.data(), int(out.size()), false);
    EXPECT_EQ(port.TransmittedCount, 7u);
    EXPECT_EQ(pty.Take(7), out); // raw line: no translation of CR, LF or NUL

    pty.Send(std::string("xy\nz", 4));
    char in[4] = {};
    // No time-out is set, so this waits until all four bytes are there.
    port.Receive(in, 4);
    EXPECT_EQ(port.ReceivedCount, 4u);
    EXPECT_EQ(std::string(in, 4), std::string("xy\nz", 4));

    port.Put('Q', false);
    EXPECT_EQ(pty.Take(1), "Q");
    pty.Send("R");
    EXPECT_EQ(port.Get(), 'R');
}

TEST_F(SerialPortOnPty, ReceiveEndsAtTheConstantTimeoutWithWhatArrived)
{
    port.SetRxConstantTimeout(300);
    port.SetActive(true);
    pty.Send("1234");
    char buf[10] = {};
    const auto start = TClock::now();
    port.Receive(buf, 10);
    // 280 instead of 300 leaves some room for rounding and timer slack.
    EXPECT_GE(MsSince(start), 280);
    EXPECT_EQ(port.ReceivedCount, 4u);
    EXPECT_EQ(std::string(buf, 4), "1234");

    // Get with nothing arriving answers 0 after the time-out.
    EXPECT_EQ(port.Get(), 0);
    EXPECT_EQ(port.ReceivedCount, 0u);
}

TEST_F(SerialPortOnPty, ReceiveEndsWhenTheGapBetweenBytesExceedsTheInterval)
{
    // The limit applies to the silence after a byte, not to the whole call: "ab" arrives together,
    // and 100 ms without a third byte end the wait.
    port.SetRxIntervalTimeout(100);
    port.SetActive(true);
    pty.Send("ab");
    char buf[10] = {};
    port.Receive(buf, 10); // without the interval this would wait for 10 bytes forever
    EXPECT_EQ(port.ReceivedCount, 2u);
}

TEST_F(SerialPortOnPty, PurgeDiscardsTheInputQueueAndCountsFollow)
{
    // The last Receive asks for 8 bytes and gets 3, so it needs a time-out to end.
    port.SetRxConstantTimeout(50);
    port.SetActive(true);
    pty.Send("12345");
    ASSERT_TRUE(WaitInQueue(port, 5));
    EXPECT_EQ(port.GetBytesInInBuf(), 5u);
    port.PurgeInputBuffer();
    EXPECT_EQ(port.GetBytesInInBuf(), 0u);

    // Transmit with purge discards what came before it, not what comes after.
    pty.Send("old");
    // "old" must be in the queue before Transmit purges it. If it arrived after the purge, it
    // would be read together with "new".
    ASSERT_TRUE(WaitInQueue(port, 3));
    port.Transmit("?", 1, true);
    pty.Send("new");
    char buf[8] = {};
    port.Receive(buf, 8);
    EXPECT_EQ(std::string(buf, port.ReceivedCount), "new");

    EXPECT_EQ(port.GetBytesInOutBuf(), 0u);
}

TEST_F(SerialPortOnPty, SettersRefuseWhileOpenEvenWithTheCurrentValue)
{
    port.SetActive(true);
    // The values passed are the ones a new port starts with, so nothing but the open state can
    // cause the refusal.
    const std::function<void()> setters[] = {
        [&] { port.SetBaudRate(port.GetBaudRate()); },
        [&] { port.SetParity(parNone); },
        [&] { port.SetStopBits(sb1_0); },
        [&] { port.SetByteSize(bs8); },
        [&] { port.SetTo(2, 0); },
        [&] { port.SetBufSize(0, 1200); },
    };
    for (const auto& set : setters) {
        const EMPortError e = CatchPort(set);
        EXPECT_EQ(e.GetErrorCode(), 401);
        EXPECT_EQ(e.GetPortName(), pty.path);
        // The port itself refuses, with no system call behind it, so there is no inner error.
        EXPECT_EQ(e.Inner, nullptr);
    }
    // SetPortName names the port asked for.
    EXPECT_EQ(CatchPort([&] { port.SetPortName("COM7"); }).GetPortName(), "COM7");
    // The refused name must not have been stored.
    EXPECT_EQ(port.GetPortName(), pty.path);

    port.SetActive(false);
    EXPECT_FALSE(port.GetActive());
    port.SetBaudRate(br__9600);
    EXPECT_EQ(port.GetBaudRate(), br__9600);
}

TEST(SerialPort, DefaultsOfANewPort)
{
    TMSerialPort port(nullptr);
    EXPECT_EQ(port.GetBaudRate(), br__1200);
    EXPECT_EQ(port.GetParity(), parNone);
    EXPECT_EQ(port.GetStopBits(), sb1_0);
    EXPECT_EQ(port.GetByteSize(), bs8);
    EXPECT_EQ(port.GetInBufSize(), 1200);
    EXPECT_EQ(port.GetOutBufSize(), 1200);
    // The five time-outs start at 0. Tests that need Receive to end without its full count set one
    // first.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(port.GetTo(i), 0);
    EXPECT_FALSE(port.GetActive());
}

TEST(SerialPort, OpeningFailuresRaise403WithTheSystemError)
{
    // The file exists but is no terminal, while the other path does not exist at all. Both must
    // end in 403, with the system error inside.
    const std::string file = ::testing::TempDir() + "/not-a-tty";
    { FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    for (const std::string& path : {std::string("/nonexistent/ttyX"), file}) {
        TMSerialPort port(nullptr);
        port.SetPortName(path);
        const EMPortError e = CatchPort([&] { port.SetActive(true); });
        EXPECT_EQ(e.GetErrorCode(), 403) << path;
        ASSERT_NE(e.Inner, nullptr);
        const auto* sys = dynamic_cast<const EMWin32LastError*>(e.Inner.get());
        ASSERT_NE(sys, nullptr);
        // The inner error carries the Windows name of the call, although a POSIX device is opened.
        EXPECT_EQ(sys->GetApiName(), "CreateFile");
        EXPECT_NE(sys->GetErrorCode(), 0);
        EXPECT_FALSE(port.GetActive());
    }
    std::remove(file.c_str());
}

TEST(SerialPort, OperationsOnAClosedPortRaiseTheirOwnCodes)
{
    TMSerialPort port(nullptr);
    port.SetPortName("COM9");
    char buf[1];
    // Pairs each operation with the code it must raise on a port that was never opened.
    const std::pair<int, std::function<void()>> ops[] = {
        {408, [&] { port.Receive(buf, 1); }},
        {409, [&] { port.Transmit("x", 1, false); }},
        {410, [&] { port.PurgeInputBuffer(); }},
        {404, [&] { port.GetBytesInInBuf(); }},
        {412, [&] { port.GetBytesInOutBuf(); }},
        {405, [&] { port.SetRTSHigh(); }},
        {411, [&] { port.IsCTSHigh(); }},
    };
    for (const auto& [code, op] : ops) {
        const EMPortError e = CatchPort(op);
        EXPECT_EQ(e.GetErrorCode(), code);
        EXPECT_EQ(e.GetPortName(), "COM9");
        // Unlike the refused setters, these failures carry an inner error.
        EXPECT_NE(e.Inner, nullptr);
    }
    uint32_t errors = 0;
    COMSTAT stat;
    // ClearError tells of the closed port by returning false, not by raising an exception.
    EXPECT_FALSE(port.ClearError(errors, stat));
}

TEST(SerialPort, TheSecondOpenOfADeviceIsRefused)
{
    Pty pty;
    TMSerialPort a(nullptr), b(nullptr);
    a.SetPortName(pty.path);
    b.SetPortName(pty.path);
    a.SetActive(true);
    // The keeper's descriptor was open before a and did not stop it, so what refuses b is the hold
    // that a has on the device. Closing a must give that up.
    EXPECT_EQ(CatchPort([&] { b.SetActive(true); }).GetErrorCode(), 403);
    a.SetActive(false);
    b.SetActive(true);
    EXPECT_TRUE(b.GetActive());
}

// --- settings through the seam: a pty keeps neither byte size, parity nor modem lines -----------

class RecordingIo : public TCommIo {
public:
    // Returns the line the test prepared or SetLine last stored, so the port's changes build on
    // known flags.
    int GetLine(int, TCommLine& out) override
    {
        out = line;
        return 0;
    }
    int SetLine(int, const TCommLine& in) override
    {
        line = in;
        ++sets;
        return 0;
    }
    int GetModemBits(int, int& bits) override
    {
        bits = modem;
        // The comma expression sets errno and then yields -1, the way a failing system call
        // reports.
        return modemFails ? (errno = ENOTTY, -1) : 0;
    }
    int SetModemBits(int, int bits) override
    {
        // Fails before storing, so modem keeps its earlier bits.
        if (modemFails)
            return errno = ENOTTY, -1;
        modem = bits;
        return 0;
    }
    TCommLine line;
    int modem = 0;
    int sets = 0;
    bool modemFails = false;
};

class SerialPortSettings : public SerialPortOnPty {
protected:
    void SetUp() override
    {
        SerialPortOnPty::SetUp();
        // Starts with flags the port has to change: hardware flow control must go, and B9600 must
        // give way to the rate set on the port.
        io.line.c_cflag = CRTSCTS | CS8 | B9600;
        // Has to be in place before SetActive, since opening applies the line settings through it.
        port.CommIo = &io;
    }
    RecordingIo io;
};

TEST_F(SerialPortSettings, OpeningAppliesTheLineSettings)
{
    port.SetBaudRate(br_14400);
    port.SetByteSize(bs7);
    port.SetParity(parEven);
    port.SetStopBits(sb2_0);
    port.SetActive(true);
    const uint32_t c = io.line.c_cflag;
    EXPECT_EQ(c & CSIZE, unsigned(CS7));
    EXPECT_EQ(c & (PARENB | PARODD | CMSPAR), unsigned(PARENB));
    EXPECT_TRUE(c & CSTOPB);
    // Linux has no speed constant for 14400, so the flag says BOTHER and the number itself goes
    // into c_ospeed. A rate such as 4800 uses its own constant.
    EXPECT_EQ(c & CBAUD, unsigned(BOTHER));
    EXPECT_EQ(io.line.c_ospeed, 14400u);
    EXPECT_FALSE(c & CRTSCTS); // CTS output flow control is cleared
    EXPECT_TRUE(c & CLOCAL);
    EXPECT_FALSE(io.line.c_lflag & (ICANON | ECHO));
}

TEST_F(SerialPortSettings, TheDcbHandlerRunsLastAndMayChangeAnything)
{
    DCB seen;
    port.OnCOMPortDCBChange = [&](TMSerialPort* sender, DCB& dcb) {
        EXPECT_EQ(sender, &port);
        // Copied before the changes below, so seen holds what the port had filled in: 1200 baud
        // and no CTS flow control.
        seen = dcb;
        dcb.fOutxCtsFlow = 1;
        dcb.BaudRate = 4800;
    };
    port.SetActive(true);
    EXPECT_EQ(seen.BaudRate, 1200u);
    EXPECT_EQ(seen.fOutxCtsFlow, 0u);
    EXPECT_TRUE(io.line.c_cflag & CRTSCTS);
    EXPECT_EQ(io.line.c_cflag & CBAUD, unsigned(B4800));
}

TEST_F(SerialPortSettings, AStopBitCountTheByteSizeDoesNotAllowFailsTheDcb)
{
    port.SetStopBits(sb1_5); // 1.5 stop bits exist only with 5 data bits
    const EMPortError e = CatchPort([&] { port.SetActive(true); });
    // The device did open, so the code is 405 for the settings and not 403 for the opening.
    EXPECT_EQ(e.GetErrorCode(), 405);
    EXPECT_EQ(dynamic_cast<const EMWin32LastError&>(*e.Inner).GetApiName(), "SetCommState");
    EXPECT_TRUE(port.GetActive()); // left open for the caller to close
    port.SetActive(false);
    port.SetByteSize(bs5);
    port.SetActive(true);
    // CSTOPB also stands for two stop bits; together with CS5 it means 1.5.
    EXPECT_EQ(io.line.c_cflag & (CSIZE | CSTOPB), unsigned(CS5 | CSTOPB));
}

TEST_F(SerialPortSettings, ModemLines)
{
    port.SetActive(true);
    port.SetRTSLow();
    port.SetDTRLow();
    EXPECT_EQ(io.modem & (TIOCM_RTS | TIOCM_DTR), 0);
    port.SetRTSHigh();
    // Raising RTS must leave DTR low, so each setter may touch its own line only.
    EXPECT_EQ(io.modem & (TIOCM_RTS | TIOCM_DTR), TIOCM_RTS);
    port.SetDTR(true);
    EXPECT_EQ(io.modem & (TIOCM_RTS | TIOCM_DTR), TIOCM_RTS | TIOCM_DTR);

    // Replaces the outputs with inputs: CTS and carrier are on and DSR is off, so the three
    // queries cannot all give the same answer.
    io.modem = TIOCM_CTS | TIOCM_CD;
    EXPECT_TRUE(port.IsCTSHigh());
    EXPECT_FALSE(port.IsDSRHigh());
    EXPECT_TRUE(port.IsDCDHigh());

    io.modemFails = true;
    EXPECT_EQ(CatchPort([&] { port.IsDSRHigh(); }).GetErrorCode(), 411);
    const EMPortError e = CatchPort([&] { port.SetRTSLow(); });
    EXPECT_EQ(e.GetErrorCode(), 405);
    // The errno set by the failing call must reach the inner error unchanged.
    EXPECT_EQ(dynamic_cast<const EMWin32LastError&>(*e.Inner).GetErrorCode(), ENOTTY);
}

struct ParityRow {
    uint8_t parity;
    uint32_t bits;
};

TEST(CommLine, ParityBitsAndBack)
{
    // CMSPAR turns odd into mark and even into space, so these two differ only in PARODD.
    const ParityRow rows[] = {{NOPARITY, 0},
                              {ODDPARITY, PARENB | PARODD},
                              {EVENPARITY, PARENB},
                              {MARKPARITY, PARENB | PARODD | CMSPAR},
                              {SPACEPARITY, PARENB | CMSPAR}};
    for (const ParityRow& r : rows) {
        DCB dcb;
        dcb.Parity = r.parity;
        TCommLine line;
        // Starts with all the parity bits set, so a conversion that only adds bits fails; the
        // NOPARITY row must end at 0.
        line.c_cflag = PARENB | PARODD | CMSPAR;
        ASSERT_TRUE(DcbToCommLine(dcb, line));
        EXPECT_EQ(line.c_cflag & (PARENB | PARODD | CMSPAR), r.bits) << int(r.parity);
        DCB back;
        CommLineToDcb(line, back);
        EXPECT_EQ(back.Parity, r.parity);
    }
    DCB bad;
    // Byte sizes run from 5 to 8. The refusal returns false and leaves EINVAL as the last error.
    bad.ByteSize = 9;
    TCommLine line;
    EXPECT_FALSE(DcbToCommLine(bad, line));
    EXPECT_EQ(GetLastError(), uint32_t(EINVAL));
}

// --- port names ---------------------------------------------------------------------------------

TEST(CommDevicePath, MapsNamesToDevices)
{
    const std::string dir = ::testing::TempDir() + "/portdde-cfg";
    std::filesystem::create_directories(dir);
    ::setenv("TAVREL_CONFIG_DIR", dir.c_str(), 1);
    // An override left by an earlier run would change the first expectations, so the file goes
    // before they are checked.
    std::filesystem::remove(dir + "/registry-hkcu.ini");

    // COM numbers start at 1 and ttyS numbers at 0, so COM3 is ttyS2. COM0 has no counterpart and
    // is treated as a plain device name.
    EXPECT_EQ(CommDevicePath("COM3"), "/dev/ttyS2");
    EXPECT_EQ(CommDevicePath("\\\\.\\COM3"), "/dev/ttyS2");
    EXPECT_EQ(CommDevicePath("com1"), "/dev/ttyS0");
    EXPECT_EQ(CommDevicePath("/dev/pts/4"), "/dev/pts/4");
    EXPECT_EQ(CommDevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(CommDevicePath("COM0"), "/dev/COM0");

    {
        // The inner block ends the life of reg before the look-ups that follow.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Tavrel\\SerialPorts", true));
        reg.WriteString("COM3", "/dev/ttyUSB1");
        reg.WriteInteger("COM4", 5); // a value of the wrong type counts as none
    }
    EXPECT_EQ(CommDevicePath("COM3"), "/dev/ttyUSB1");
    // The override was stored under COM3, so the prefix is removed and case is ignored before the
    // registry is asked.
    EXPECT_EQ(CommDevicePath("\\\\.\\com3"), "/dev/ttyUSB1");
    EXPECT_EQ(CommDevicePath("COM4"), "/dev/ttyS3");
    ::unsetenv("TAVREL_CONFIG_DIR");
    std::filesystem::remove_all(dir);
}

// --- texts --------------------------------------------------------------------------------------

TEST(SerialPortTexts, TextToValue)
{
    // The second argument is returned when the text matches nothing. "9601" gives that default and
    // not the nearest rate.
    EXPECT_EQ(TMSerialPort::String2BaudRate(" 9600 ", br___110), br__9600);
    EXPECT_EQ(TMSerialPort::String2BaudRate("9601", br___110), br___110);
    EXPECT_EQ(TMSerialPort::String2BaudRate("256000", br___110), br256000);
    EXPECT_EQ(TMSerialPort::String2BaudRate("", br_57600), br_57600);

    EXPECT_EQ(TMSerialPort::String2StopBits("1.5", sb2_0), sb1_5);
    EXPECT_EQ(TMSerialPort::String2StopBits("1,5", sb2_0), sb1_5);
    // Without a separator this reads as 1.0 and does not fall back to the sb2_0 passed in.
    EXPECT_EQ(TMSerialPort::String2StopBits("15", sb2_0), sb1_0);
    EXPECT_EQ(TMSerialPort::String2StopBits(" 2 ", sb1_0), sb2_0);
    EXPECT_EQ(TMSerialPort::String2StopBits("", sb1_5), sb1_5);

    EXPECT_EQ(TMSerialPort::String2Parity("even", parNone), parEven);
    EXPECT_EQ(TMSerialPort::String2Parity("E", parNone), parEven);
    EXPECT_EQ(TMSerialPort::String2Parity(" mark", parNone), parMark);
    EXPECT_EQ(TMSerialPort::String2Parity("space", parNone), parSpace);
    EXPECT_EQ(TMSerialPort::String2Parity("o", parNone), parOdd);
    EXPECT_EQ(TMSerialPort::String2Parity("X", parOdd), parOdd);
    EXPECT_EQ(TMSerialPort::String2Parity("", parMark), parMark);

    EXPECT_EQ(TMSerialPort::String2ByteSize(" 7", bs8), bs7);
    EXPECT_EQ(TMSerialPort::String2ByteSize("4", bs6), bs6);
    EXPECT_EQ(TMSerialPort::String2ByteSize("9", bs6), bs6);
}

TEST(SerialPortTexts, ValueToTextAndLists)
{
    EXPECT_EQ(TMSerialPort::BaudRate2String(br_56000), "56000");
    // A value outside the enumeration gives the text of a new port's default, here and in the
    // lines below.
    EXPECT_EQ(TMSerialPort::BaudRate2String(TMBaudRate(99)), "1200");
    EXPECT_EQ(TMSerialPort::Parity2String(parSpace), "Space");
    EXPECT_EQ(TMSerialPort::Parity2String(TMParity(7)), "None");
    EXPECT_EQ(TMSerialPort::StopBits2String(TMStopBits(-1)), "1.0");
    EXPECT_EQ(TMSerialPort::ByteSize2String(TMByteSize(4)), "8");

    TStringList list;
    // A line that must vanish, since the exact counts below hold only if each call empties the
    // list first.
    list.Add("old line");
    TMSerialPort::StopBitStrings(&list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), "1.0");
    EXPECT_EQ(list.Strings(1), "1.5");
    EXPECT_EQ(list.Strings(2), "2.0");
    TMSerialPort::BaudRateStrings(&list);
    ASSERT_EQ(list.Count(), 15);
    EXPECT_EQ(list.Strings(14), "256000");
    TMSerialPort::ParityStrings(&list);
    EXPECT_EQ(list.Count(), 5);
    TMSerialPort::ByteSizeStrings(&list);
    EXPECT_EQ(list.Strings(0), "5");
}

} // namespace
