#pragma once
// The Epel automation server (the epeldll scale server) and its simulated scales.
//
// The server reaches a scale named by the configuration line given to Configure. Here that
// scale is a simulated one of the kind "epelsa" in the scales folder (ScaleSim.h). The file name
// is the line with every ':' , '/' and '\\' replaced by '_' (EpelScaleAddress), so
// "192.168.1.20:3001" lives in the file "192.168.1.20_3001" and "205" in "205".
//
// The scale file:
//
//     [scale]
//     kind=epelsa
//     line=192.168.1.20:3001      the configuration line as given when the scale was made
//     plu-capacity=1000           items the scale holds
//     sections=1,2                known section numbers (empty: every section)
//     subsections=0,1             known sub-section numbers (empty: every sub-section)
//     configure-status=7          fault: Configure answers this status
//     refuse-plu=17:44            fault: Send_FullItem of PLU 17 answers status 44
//     fail-call=5                 fault: the 5th call on one server object raises a COM failure
//     delay-ms=20                 fault: every call that reaches the scale takes this long first
//     [plu 17]
//     key=12  price=250  section=1  subsection=0  font=0  label=0  terminw=0
//     name=...  text=...  line1=... line21=...   (cp1250 bytes, escaped)
//
// Every call is appended to the scale's journal. The configuration line is not journalled:
// it may carry the owner's own settings, so the journal keeps only its length.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "platform/devices/ScaleSim.h"

#include "platform/rtl/RtlExceptions.h"

/// A COM failure of a server call; the message is the platform's text.
RTL_EXCEPTION(EEpelComError, Exception)
/// The server class is not registered: raised by the first call of an object when activation
/// fails. Marking the "epelsa" component not registered in the scales folder (tavrel-scalesim
/// unregister epelsa) simulates a machine without the server.
RTL_EXCEPTION(EEpelClassNotRegistered, EEpelComError)

/// The item record of Send_FullItem. Texts are the cp1250 bytes the scale receives, already
/// converted to the scale's letters by the caller.
struct Epel_FullItem {
    int32_t KeyCode = 0;     ///< offset 0
    int32_t PluNo = 0;       ///< 4
    int32_t Section = 0;     ///< 8
    int32_t SubSection = 0;  ///< 12
    int32_t Field16 = 0;     ///< 16 (the driver sets 1)
    int32_t Price = 0;       ///< 20
    int32_t Field24 = 0;     ///< 24 (the driver sets 1)
    int32_t TerminW = 0;     ///< 28
    int32_t Font = 0;        ///< 32
    std::string Name;        ///< 36
    int32_t Field40 = 0;     ///< 40
    int32_t TerminW2 = 0;    ///< 44
    int32_t Label = 0;       ///< 48
    int32_t Field52 = 0;     ///< 52
    std::string Text56;      ///< 56
    std::string Lines[21];   ///< 60-143: description lines, empty where none
};

/// Status codes the server answers (0 is success).
namespace EpelStatus {
// Configure
constexpr int AlreadyConfigured = 1;
constexpr int UnknownMedium = 2;
constexpr int BadTcpParams = 3;
constexpr int BadSerialParams = 4;
constexpr int UnknownScaleType = 6;
constexpr int NoAnswer = 7;
// items and sections
constexpr int Unspecified = 1;
constexpr int NotProvided = 2;
constexpr int NotFound = 4;
constexpr int NoSection = 10;
constexpr int NoSubSection = 11;
constexpr int KeyCodeRepeated = 42;
constexpr int ZeroPrice = 43;
constexpr int OutOfRange = 1002;
constexpr int NotConfigured = 1004;
} // namespace EpelStatus

/// The file name of the simulated scale behind a configuration line.
std::string EpelScaleAddress(const std::string& configLine);

/// The server object. Not shared between threads. Every method raises EEpelComError for a COM
/// failure (EEpelClassNotRegistered when the server is missing; a configured scale that is gone,
/// its file removed); otherwise it returns the status.
class TEpelServer {
public:
    TEpelServer();
    ~TEpelServer();
    TEpelServer(const TEpelServer&) = delete;
    TEpelServer& operator=(const TEpelServer&) = delete;

    /// Communication time-out.
    void Set_Timeout(int32_t lTime);
    /// Opens the scale of `sConfigure` (cp1250 bytes). TypeConf 0 wants "host:port", 1 a serial
    /// line "speed,parity,bits,port" or a port-and-scale number such as "205". 0 configured,
    /// 1 already configured, 2 unknown medium, 3/4 bad line, 6 unknown type, 7 no scale answers.
    int32_t Configure(int32_t MachineID, int32_t TypeConf, const std::string& sConfigure);
    /// Section mode: 0, 10 for an unknown section, 1004 when not configured.
    int32_t Send_Section(int32_t Section, const std::string& sText);
    /// 0 when configured, 1004 otherwise.
    int32_t Get_Status();
    /// Stores an item: 0, or 10/11 unknown section or sub-section, 42 key code used by another
    /// PLU, 43 price 0, 1002 PLU or price out of range or the table full, 1004 not configured.
    int32_t Send_FullItem(const Epel_FullItem& FullItem);
    /// Deletes an item: mode 0 by PLU number (the number modulo 10000; the rest is the scale
    /// number), mode 1 by key code. 0, 4 not found, 2 unknown mode, 1004 not configured.
    int32_t Erase_Item(int32_t Mode, int32_t Item_ID);
    /// Drops the configuration. Raises EEpelComError naming the file when the scale's changes
    /// could not be folded into it (another file took its name, the scale was removed, its lock
    /// was not taken; the configuration is dropped all the same).
    void Reset();

private:
    /// Counts and journals a call and links to the scale for its fault switches; without
    /// `relink` only a link that is open is brought up to date.
    void Call(const std::string& journalLine, bool relink = true);
    void Journal(const std::string& line);
    // Links to the configured scale (or brings the link up to date) and its item index.
    bool Link();
    /// True when configured, with the link up to date; a configured scale that is gone raises
    /// EEpelComError.
    bool Configured();
    [[noreturn]] void Gone();
    /// Rebuilds the item index when the link reloaded.
    void IndexScale();
    /// Checks `item` against the scale and stages it; its status. Runs under the scale's lock.
    int32_t PutItem(const Epel_FullItem& item);
    /// Ends the link; false as TScaleLink::Close.
    bool Unlink();
    // Counts an item section in (+1) or out (-1) of the index.
    void IndexPlu(const std::string& name, long long key, int step);

    /// The scale's file in the scales folder, and its address as the configuration line gives it,
    /// which messages name (as the user wrote it: "10.1.1.1:3001", not "10.1.1.1_3001").
    std::string FAddress, FShownAddress;
    bool FConfigured = false;
    int FCalls = 0;
    int32_t FTimeout = 0;
    std::vector<std::string> FPending;
    // The link to the scale, folded when Reset or the object's end closes it.
    ScaleSim::TScaleLink FLink;
    // Items of the linked scale: how many, and the item sections of each key code.
    std::uint64_t FIndexGeneration = ~0ull;
    long long FPluCount = 0;
    std::map<long long, std::map<std::string, int>> FKeys;
    // The key code of each item the link finds by name.
    std::unordered_map<std::string, long long> FKeyOf;
};

namespace ScaleSim {
/// Registers the kind "epelsa" with tools/tavrel-scalesim: add options --plu-capacity N,
/// --sections LIST, --subsections LIST, --configure-status N, --refuse-plu PLU:CODE,
/// --fail-call N, --delay-ms N; show lists the items by PLU (PLU, key code, price, name; tab-separated).
void RegisterEpelsaKind();
} // namespace ScaleSim
