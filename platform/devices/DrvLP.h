#pragma once
// The DrvLP label-scale control: properties set and read by dispatch id, verbs without arguments
// that return a result code (0 for success), and errors raised for a failed call. This build's
// control talks to simulated scales (platform/devices/ScaleSim.h): Connect picks the scale file
// named after the link address, the RemoteHost value for a network link (DeviceInterface not 0)
// or "COM" + ComNumber for a serial one. A scale without a file does not answer.
//
// Switches of the simulator:
// - in the scales folder, the "elzab" component marked not registered (tavrel-scalesim
//   unregister elzab): creating a control fails with EDrvLPClassNotRegistered, as on a system
//   where the control's class is missing;
// - in the scale file (see tools/tavrel-scalesim): refuse=PLU:CODE,... makes SetPLUBlockData and
//   DeletePLUData of those PLUs return CODE; delay-ms=N sleeps N ms in every verb;
//   fail-on-call=N makes the N-th verb since Connect (Connect is the 1st) raise EDrvLPError.

#include <memory>
#include <string>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"

/// A failed call of the control (the COM error of a real one).
RTL_EXCEPTION(EDrvLPError, Exception)
/// The control's class is not registered on this system; raised when a control is created.
RTL_EXCEPTION(EDrvLPClassNotRegistered, EDrvLPError)

/// The dispatch ids of the control's properties.
enum TDrvLPId : int {
    dlpBaudRate = 10,
    dlpPortNumber = 11,
    dlpComNumber = 13,
    dlpPassword = 16,
    dlpSynchronize = 23,
    dlpGoodsType = 41,
    dlpPrice = 48,
    dlpDescCapacity = 97,
    dlpTare = 113,
    dlpItemCode = 125,
    dlpNameFirst = 126,
    dlpNameSecond = 127,
    dlpShelfLife = 128,
    dlpMessageNumber = 131,
    dlpPLUNumber = 133,
    dlpLabelFormat = 144,
    dlpPrefixBCType = 145,
    dlpPrefixBCWeightGoods = 147,
    dlpPictureNumber = 159,
    dlpROSTEST = 160,
    dlpMessageLine = 163,
    dlpMessageString = 171,
    dlpPluCapacity = 184,
    dlpConnected = 200,
    dlpBCFormat = 202,
    dlpRemoteHost = 295,
    dlpRemotePort = 296,
    dlpLocalPort = 297,
    dlpTimeoutUDP = 298,
    dlpDeviceInterface = 299,
    dlpBroadcast = 314,
    dlpExpiryDate = 331,
    dlpLoadMode = 339,
};

/// The type of a property's value.
enum class TDrvLPType { Int, Bool, Double, Currency, Text, Date };

/// A currency value: an integer count of ten-thousandths (12.34 is 123400).
struct TDrvLPCurrency {
    long long units = 0;
    /// `value` rounded to four decimals.
    static TDrvLPCurrency FromDouble(double value);
};

/// The control. Created, used and freed on one thread.
class TDrvLP {
public:
    /// Throws EDrvLPClassNotRegistered when the class is not registered.
    TDrvLP();
    ~TDrvLP();
    TDrvLP(const TDrvLP&) = delete;
    TDrvLP& operator=(const TDrvLP&) = delete;

    // Properties by dispatch id. An unknown id, a value of another type than the property's, or
    // a write of a read-only property (97, 184, 200) raises EDrvLPError.
    void SetInt(int id, int value);
    void SetBool(int id, bool value);
    void SetDouble(int id, double value);
    void SetCurrency(int id, TDrvLPCurrency value);
    void SetText(int id, const std::string& value);
    void SetDate(int id, TDateTime value);
    int GetInt(int id) const;
    bool GetBool(int id) const;
    double GetDouble(int id) const;
    TDrvLPCurrency GetCurrency(int id) const;
    std::string GetText(int id) const;
    TDateTime GetDate(int id) const;
    /// The type of property `id`; raises EDrvLPError for an unknown id.
    static TDrvLPType TypeOf(int id);

    // Verbs. Each returns the scale's result code; -1 when no scale is connected. A verb that
    // reaches the scale raises EDrvLPError when the connected scale is gone (its file removed),
    // and the control is disconnected then. Disconnect also raises, naming the file, when the
    // scale's changes could not be folded into its file (another file took the scale's name, the
    // scale was removed, its lock was not taken).
    int Connect();
    int Disconnect();
    int SetLoadMode();
    int ClearBlock();
    int ClearMessageBlock();
    int ClearGoodsDB();
    int SetWeightPrefixBC();
    int SetPrefixBCType();
    int AddPLUToBlock();
    int SetPLUBlockData();
    int AddMessageToBlock();
    int SetMessageBlockData();
    int DeletePLUData();

    /// Lets the scale go, as releasing the control does, without Disconnect: the scale keeps
    /// what it accepted. Raises EDrvLPError naming the file when it could not keep it (what it
    /// accepted could not be folded into its file: another file took the scale's name, or the
    /// scale was removed); the control holds no scale after the call either way.
    void Release();

private:
    struct Private;
    const std::unique_ptr<Private> d;
};
