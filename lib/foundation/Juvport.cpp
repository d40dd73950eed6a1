/*
 * Drives one serial port synchronously through a TCommDevice. Line settings, time-outs and queue
 * sizes are held in fields that can change only while the port is closed; SetActive(true) opens
 * the device and pushes them to it in one pass. Reads, writes, purges and status queries then go
 * through FDevice, or through a never-opened device when there is none, so a call on a closed port
 * takes the same error path as a driver failure. The static text functions need no port and
 * convert between enumerators and display texts.
 */
#include "lib/foundation/Juvport.h"

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"

namespace {

// Enumerators index these tables directly, so each table must keep the order of its enumeration:
// br__9600 is 6, which picks "9600" here and 9600 in kBaudRates. A new rate goes into the
// enumeration and both baud tables at the same position.
constexpr const char* kBaudTexts[] = {"110",   "300",   "600",    "1200",   "2400",
                                      "4800",  "9600",  "14400",  "19200",  "38400",
                                      "56000", "57600", "115200", "128000", "256000"};
constexpr uint32_t kBaudRates[] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                   19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr const char* kParityTexts[] = {"None", "Odd", "Even", "Mark", "Space"};
constexpr const char* kStopBitTexts[] = {"1.0", "1.5", "2.0"};
constexpr const char* kByteSizeTexts[] = {"5", "6", "7", "8"};

template <size_t N>
void FillList(TStrings* list, const char* const (&texts)[N])
{
    list->Clear();
    for (const char* t : texts)
        list->Add(t);
}

// A device that is never opened: operations on a closed port fail on it like on an invalid handle.
TCommDevice& ClosedDevice()
{
    // One object per thread, so threads that use closed ports at the same time do not share its
    // state.
    static thread_local TCommDevice device;
    return device;
}

} // namespace

TMSerialPort::TMSerialPort(TComponent* owner)
    : TComponent(owner)
{
}

TMSerialPort::~TMSerialPort()
{
    try {
        SetActive(false);
    } catch (...) {
        // A destructor never raises; the device is closed below in any case.
    }
}

// The name is a parameter because SetPortName reports the name it was asked to set, while the
// other setters report the current one.
void TMSerialPort::CheckClosed(const AnsiString& portName) const
{
    if (GetActive())
        EMPortError::Generate(401, portName, "");
}

void TMSerialPort::SetPortName(const AnsiString& value)
{
    CheckClosed(value);
    FPortName = value;
}

void TMSerialPort::SetBaudRate(TMBaudRate value)
{
    CheckClosed(FPortName);
    FBaudRate = value;
}

void TMSerialPort::SetParity(TMParity value)
{
    CheckClosed(FPortName);
    FParity = value;
}

void TMSerialPort::SetStopBits(TMStopBits value)
{
    CheckClosed(FPortName);
    FStopBits = value;
}

void TMSerialPort::SetByteSize(TMByteSize value)
{
    CheckClosed(FPortName);
    FByteSize = value;
}

int TMSerialPort::GetTo(int index) const
{
    // Every index outside 0..3, negative ones included, falls on element 4, so the array is never
    // read out of bounds.
    return FTimeouts[index >= 0 && index <= 3 ? index : 4];
}

void TMSerialPort::SetTo(int index, int value)
{
    CheckClosed(FPortName);
    FTimeouts[index >= 0 && index <= 3 ? index : 4] = value;
}

void TMSerialPort::SetBufSize(int index, int value)
{
    CheckClosed(FPortName);
    (index == 0 ? FInBufSize : FOutBufSize) = value;
}

// Both tests are needed: after a failed open FDevice still holds an object, but one that is not
// open.
bool TMSerialPort::GetActive() const { return FDevice && FDevice->IsOpen(); }

void TMSerialPort::SetActive(bool value)
{
    if (value == GetActive())
        return;
    if (value) {
        FDevice = std::make_unique<TCommDevice>(CommIo);
        if (!FDevice->Open(CommDevicePath(FPortName)))
            EMPortError::Generate(403, FPortName, "CreateFile");
        // The device is already open here, so if one of these steps raises, GetActive stays true
        // and the setters keep raising 401 until SetActive(false) is called.
        UstawDCB();
        UstawTimeouty();
        UstawDlugosciBuforow();
    } else {
        FDevice->PurgeComm(PURGE_TXCLEAR | PURGE_RXCLEAR);
        FDevice->Close();
        // Dropping the object sends later calls to ClosedDevice and makes the next open build a
        // new device with the CommIo set by then.
        FDevice.reset();
    }
}

void TMSerialPort::UstawDCB()
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    // The current state is read first so that DCB fields not assigned below keep the values the
    // device reports.
    DCB dcb;
    if (!device.GetCommState(dcb))
        EMPortError::Generate(405, FPortName, "GetCommState");
    dcb.BaudRate = kBaudRates[FBaudRate];
    // Parity and stop bits are cast unchanged because the enumerations number them as Win32 does
    // (even parity 2, two stop bits 2). Byte size is an offset from 5: bs8 is 3, giving 8.
    dcb.Parity = uint8_t(FParity);
    dcb.StopBits = uint8_t(FStopBits);
    dcb.ByteSize = uint8_t(5 + FByteSize);
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    // The handler runs after the assignments and before SetCommState, so its changes override the
    // component's settings.
    if (OnCOMPortDCBChange)
        OnCOMPortDCBChange(this, dcb);
    if (!device.SetCommState(dcb))
        EMPortError::Generate(405, FPortName, "SetCommState");
}

void TMSerialPort::UstawTimeouty()
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    COMMTIMEOUTS to;
    // By the Win32 rules a total read time-out is multiplier times bytes requested plus constant:
    // 2 and 50 give 70 ms for 10 bytes. If both are 0, no total limit applies. The cast turns -1
    // into the largest 32-bit value, which Win32 treats specially as a read interval.
    to.ReadIntervalTimeout = uint32_t(FTimeouts[0]);
    to.ReadTotalTimeoutMultiplier = uint32_t(FTimeouts[1]);
    to.ReadTotalTimeoutConstant = uint32_t(FTimeouts[2]);
    to.WriteTotalTimeoutMultiplier = uint32_t(FTimeouts[3]);
    to.WriteTotalTimeoutConstant = uint32_t(FTimeouts[4]);
    if (!device.SetCommTimeouts(to))
        EMPortError::Generate(406, FPortName, "SetCommTimeouts");
}

void TMSerialPort::UstawDlugosciBuforow()
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    if (!device.SetupComm(uint32_t(FInBufSize), uint32_t(FOutBufSize)))
        EMPortError::Generate(407, FPortName, "SetupComm");
}

void TMSerialPort::Receive(void* buffer, int count)
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    uint32_t read = 0;
    const bool ok = device.ReadFile(buffer, count > 0 ? uint32_t(count) : 0, read);
    // Stored before the check so that a caller catching the exception can still see how many bytes
    // arrived.
    ReceivedCount = read;
    if (!ok)
        EMPortError::Generate(408, FPortName, "ReadFile");
}

void TMSerialPort::Transmit(const void* bytes, int count, bool purgeInput)
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    // A purge failure raises before anything is written and leaves TransmittedCount from the
    // previous call. It shares code 409 with a failed write; the function name tells them apart.
    if (purgeInput && !device.PurgeComm(PURGE_RXCLEAR))
        EMPortError::Generate(409, FPortName, "PurgeComm");
    uint32_t written = 0;
    const bool ok = device.WriteFile(bytes, count > 0 ? uint32_t(count) : 0, written);
    TransmittedCount = written;
    if (!ok)
        EMPortError::Generate(409, FPortName, "WriteFile");
}

uint8_t TMSerialPort::Get()
{
    // Stays 0 on a time-out, which looks like a received zero byte; ReceivedCount distinguishes
    // them, 0 against 1.
    uint8_t byte = 0;
    Receive(&byte, 1);
    return byte;
}

void TMSerialPort::Put(uint8_t byte, bool purgeInput) { Transmit(&byte, 1, purgeInput); }

void TMSerialPort::PurgeInputBuffer()
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    if (!device.PurgeComm(PURGE_RXCLEAR))
        EMPortError::Generate(410, FPortName, "PurgeComm");
}

uint32_t TMSerialPort::GetBytesInInBuf()
{
    // Win32 returns the queue counts only together with the error flags, and the query resets
    // those flags. They are dropped here, so a caller that needs them should call ClearError and
    // read both from it.
    uint32_t errors = 0;
    COMSTAT stat;
    if (!ClearError(errors, stat))
        EMPortError::Generate(404, FPortName, "ClearCommError");
    return stat.cbInQue;
}

uint32_t TMSerialPort::GetBytesInOutBuf()
{
    uint32_t errors = 0;
    COMSTAT stat;
    if (!ClearError(errors, stat))
        EMPortError::Generate(412, FPortName, "ClearCommError");
    return stat.cbOutQue;
}

bool TMSerialPort::ClearError(uint32_t& errors, COMSTAT& stat)
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    return device.ClearCommError(errors, stat);
}

void TMSerialPort::SetRTS(bool high)
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    DCB dcb;
    if (!device.GetCommState(dcb))
        EMPortError::Generate(405, FPortName, "GetCommState");
    // Only this field changes in the state just read back. The level is not stored in the
    // component and UstawDCB does not set it, so it is chosen after opening.
    dcb.fRtsControl = high ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    if (!device.SetCommState(dcb))
        EMPortError::Generate(405, FPortName, "SetCommState");
}

void TMSerialPort::SetDTR(bool high)
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    DCB dcb;
    if (!device.GetCommState(dcb))
        EMPortError::Generate(405, FPortName, "GetCommState");
    dcb.fDtrControl = high ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (!device.SetCommState(dcb))
        EMPortError::Generate(405, FPortName, "SetCommState");
}

// Queries the device on every call, so testing two lines takes two separate samples.
uint32_t TMSerialPort::ModemStatus()
{
    TCommDevice& device = FDevice ? *FDevice : ClosedDevice();
    uint32_t status = 0;
    if (!device.GetCommModemStatus(status))
        EMPortError::Generate(411, FPortName, "GetCommModemStatus");
    return status;
}

bool TMSerialPort::IsCTSHigh() { return (ModemStatus() & MS_CTS_ON) != 0; }
bool TMSerialPort::IsDSRHigh() { return (ModemStatus() & MS_DSR_ON) != 0; }
bool TMSerialPort::IsDCDHigh() { return (ModemStatus() & MS_RLSD_ON) != 0; }

// --- texts --------------------------------------------------------------------------------------

AnsiString TMSerialPort::BaudRate2String(TMBaudRate value)
{
    // The unsigned cast makes negative values large, so one comparison rejects both ends of the
    // range; the fallback equals the initial FBaudRate.
    return unsigned(value) <= unsigned(br256000) ? kBaudTexts[value] : "1200";
}

AnsiString TMSerialPort::Parity2String(TMParity value)
{
    return unsigned(value) <= unsigned(parSpace) ? kParityTexts[value] : "None";
}

AnsiString TMSerialPort::StopBits2String(TMStopBits value)
{
    return unsigned(value) <= unsigned(sb2_0) ? kStopBitTexts[value] : "1.0";
}

AnsiString TMSerialPort::ByteSize2String(TMByteSize value)
{
    return unsigned(value) <= unsigned(bs8) ? kByteSizeTexts[value] : "8";
}

TMBaudRate TMSerialPort::String2BaudRate(const AnsiString& text, TMBaudRate defaultValue)
{
    const AnsiString t = AnsiUpperCase(Trim(text));
    // The whole trimmed text must match: " 9600 " gives br__9600, while "9600 bd" gives the
    // default.
    for (int i = 0; i <= int(br256000); ++i)
        if (t == kBaudTexts[i])
            return TMBaudRate(i);
    return defaultValue;
}

TMParity TMSerialPort::String2Parity(const AnsiString& text, TMParity defaultValue)
{
    const AnsiString t = AnsiUpperCase(Trim(text));
    if (t.empty())
        return defaultValue;
    // Only the first letter counts, in either case, so "even", "E" and "Even" all give parEven.
    switch (t[0]) {
    case 'E': return parEven;
    case 'M': return parMark;
    case 'N': return parNone;
    case 'O': return parOdd;
    case 'S': return parSpace;
    default: return defaultValue;
    }
}

TMStopBits TMSerialPort::String2StopBits(const AnsiString& text, TMStopBits defaultValue)
{
    const AnsiString t = AnsiUpperCase(Trim(text));
    // Tested before the plain '1' case, which would otherwise claim "1.5". The second character is
    // not examined, so "1,5" works too.
    if (t.size() >= 3 && t[0] == '1' && t[2] == '5')
        return sb1_5;
    if (!t.empty() && t[0] == '1')
        return sb1_0;
    if (!t.empty() && t[0] == '2')
        return sb2_0;
    return defaultValue;
}

TMByteSize TMSerialPort::String2ByteSize(const AnsiString& text, TMByteSize defaultValue)
{
    const AnsiString t = Trim(text);
    if (t.empty() || t[0] < '5' || t[0] > '8')
        return defaultValue;
    // The digit's distance from '5' is the enumerator: '7' gives 2, bs7. Characters after the
    // first are ignored.
    return TMByteSize(t[0] - '5');
}

void TMSerialPort::BaudRateStrings(TStrings* list) { FillList(list, kBaudTexts); }
void TMSerialPort::ParityStrings(TStrings* list) { FillList(list, kParityTexts); }
void TMSerialPort::StopBitStrings(TStrings* list) { FillList(list, kStopBitTexts); }
void TMSerialPort::ByteSizeStrings(TStrings* list) { FillList(list, kByteSizeTexts); }
