#pragma once
// The serial-port component: line settings, time-outs and blocking reads and writes on one port.
// The port name maps to a device as CommDevicePath (platform/win/WinSerial.h) describes: COM<n>
// through the settings store, default /dev/ttyS<n-1>.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/RtlClasses.h"
#include "platform/win/WinSerial.h"

class TStrings;

enum TMBaudRate {
    br___110,
    br___300,
    br___600,
    br__1200,
    br__2400,
    br__4800,
    br__9600,
    br_14400,
    br_19200,
    br_38400,
    br_56000,
    br_57600,
    br115200,
    br128000,
    br256000
};
enum TMParity { parNone, parOdd, parEven, parMark, parSpace };
enum TMStopBits { sb1_0, sb1_5, sb2_0 };
enum TMByteSize { bs5, bs6, bs7, bs8 };

class TMSerialPort;

/// Called while the port opens, after the component has set the line; the handler may change any
/// field of the DCB before it is applied.
using TMSerialPortDCBChangeEvent = std::function<void(TMSerialPort* Sender, DCB& dcb)>;

/// One serial port, driven synchronously. Every failure raises EMPortError naming the port.
class TMSerialPort : public TComponent {
    RTL_CLASS(TMSerialPort, TComponent)
    explicit TMSerialPort(TComponent* owner);
    /// Closes an open port (queues discarded).
    ~TMSerialPort() override;

    // Settings: each raises EMPortError 401 while the port is open, even for the current value.
    const AnsiString& GetPortName() const { return FPortName; }
    void SetPortName(const AnsiString& value);
    TMBaudRate GetBaudRate() const { return FBaudRate; }
    void SetBaudRate(TMBaudRate value);
    TMParity GetParity() const { return FParity; }
    void SetParity(TMParity value);
    TMStopBits GetStopBits() const { return FStopBits; }
    void SetStopBits(TMStopBits value);
    TMByteSize GetByteSize() const { return FByteSize; }
    void SetByteSize(TMByteSize value);
    /// Time-outs in ms by index: 0 RxInterval, 1 RxMultiplier, 2 RxConstant, 3 TxMultiplier,
    /// any other TxConstant.
    int GetTo(int index) const;
    void SetTo(int index, int value);
    /// Queue sizes by index: 0 InBufSize, any other OutBufSize.
    int GetBufSize(int index) const { return index == 0 ? FInBufSize : FOutBufSize; }
    void SetBufSize(int index, int value);

    int GetRxIntervalTimeout() const { return GetTo(0); }
    int GetRxMultiplierTimeout() const { return GetTo(1); }
    int GetRxConstantTimeout() const { return GetTo(2); }
    int GetTxMultiplierTimeout() const { return GetTo(3); }
    int GetTxConstantTimeout() const { return GetTo(4); }
    void SetRxIntervalTimeout(int v) { SetTo(0, v); }
    void SetRxMultiplierTimeout(int v) { SetTo(1, v); }
    void SetRxConstantTimeout(int v) { SetTo(2, v); }
    void SetTxMultiplierTimeout(int v) { SetTo(3, v); }
    void SetTxConstantTimeout(int v) { SetTo(4, v); }
    int GetInBufSize() const { return FInBufSize; }
    int GetOutBufSize() const { return FOutBufSize; }
    void SetInBufSize(int v) { SetBufSize(0, v); }
    void SetOutBufSize(int v) { SetBufSize(1, v); }

    /// Bytes that the last Receive read / the last Transmit wrote.
    uint32_t ReceivedCount = 0;
    uint32_t TransmittedCount = 0;

    TMSerialPortDCBChangeEvent OnCOMPortDCBChange;

    /// Where the settings and modem-line calls go; borrowed, null for the system. Set it while
    /// the port is closed (it takes effect at the next open).
    TCommIo* CommIo = nullptr;

    bool GetActive() const;
    /// true opens the port and applies every setting (403, 405, 406, 407); a failure after the
    /// device opened leaves it open. false discards both queues and closes. Same state: nothing.
    void SetActive(bool value);

    /// Reads up to count bytes, blocking within the read time-outs (408); ReceivedCount holds the
    /// count read, also when the read fails.
    void Receive(void* buffer, int count);
    /// Writes the bytes within the write time-outs, after discarding the input queue when
    /// purgeInput (409).
    void Transmit(const void* bytes, int count, bool purgeInput);
    /// One byte, or 0 when none arrived in time.
    uint8_t Get();
    void Put(uint8_t byte, bool purgeInput);
    void PurgeInputBuffer(); ///< 410
    uint32_t GetBytesInInBuf(); ///< 404
    uint32_t GetBytesInOutBuf(); ///< 412
    /// The driver's error flags and queue counts; false on failure; raises nothing.
    bool ClearError(uint32_t& errors, COMSTAT& stat);

    void SetRTS(bool high); ///< 405
    void SetRTSLow() { SetRTS(false); }
    void SetRTSHigh() { SetRTS(true); }
    void SetDTR(bool high); ///< 405
    void SetDTRLow() { SetDTR(false); }
    void SetDTRHigh() { SetDTR(true); }
    bool IsCTSHigh(); ///< 411
    bool IsDSRHigh(); ///< 411
    bool IsDCDHigh(); ///< 411

    static AnsiString BaudRate2String(TMBaudRate value);
    static AnsiString Parity2String(TMParity value);
    static AnsiString StopBits2String(TMStopBits value);
    static AnsiString ByteSize2String(TMByteSize value);
    static TMBaudRate String2BaudRate(const AnsiString& text, TMBaudRate defaultValue);
    static TMParity String2Parity(const AnsiString& text, TMParity defaultValue);
    static TMStopBits String2StopBits(const AnsiString& text, TMStopBits defaultValue);
    static TMByteSize String2ByteSize(const AnsiString& text, TMByteSize defaultValue);
    /// Clear `list`, then add every text in enumeration order.
    static void BaudRateStrings(TStrings* list);
    static void ParityStrings(TStrings* list);
    static void StopBitStrings(TStrings* list);
    static void ByteSizeStrings(TStrings* list);

protected:
    void UstawDCB();
    void UstawTimeouty();
    void UstawDlugosciBuforow();

private:
    void CheckClosed(const AnsiString& portName) const;
    uint32_t ModemStatus();

    AnsiString FPortName;
    std::unique_ptr<TCommDevice> FDevice;
    TMBaudRate FBaudRate = br__1200;
    TMParity FParity = parNone;
    TMStopBits FStopBits = sb1_0;
    TMByteSize FByteSize = bs8;
    int FInBufSize = 1200;
    int FOutBufSize = 1200;
    int FTimeouts[5] = {0, 0, 0, 0, 0};
};
