#pragma once
// A conversation service in the shape of the DDE management library, between processes of one
// user, over Unix-domain sockets.
//
// Rendezvous: every registered service listens on a socket in the user's DDE folder,
// $XDG_RUNTIME_DIR/tavrel-dde when that variable is set, else /tmp/tavrel-dde-<uid>. The folder
// is created with mode 0700 and refused unless it is a real folder owned by the user with no
// group or other access; sockets are user-only. A folder whose path is too long for a socket
// address is reached through a descriptor of it (/proc/self/fd/N). Both ends check the peer's
// user id (SO_PEERCRED). A socket's file name is a hash of the upper-cased service name; the
// server still compares the name it is asked for. One process at a time may register a service
// name; a socket left behind by a dead process is replaced.
//
// Threads: an instance belongs to the thread that initialised it, and its callback runs only on
// that thread, inside DdeProcessMessages or while a synchronous call (DdeConnect,
// DdeClientTransaction) of that thread waits. Both process every instance of the calling
// thread, so a client and a server in one thread can talk. A host with its own event loop
// watches DdeWaitHandle (readable when there is something to process) and then calls
// DdeProcessMessages(0). A child made with fork() must not use the instances it inherited.
//
// Limits: a message is at most DDE_MAX_MESSAGE bytes and a name at most DDE_MAX_NAME bytes; a
// peer that sends more, or breaks the protocol, loses the conversation. A server takes at most
// DDE_MAX_CONVERSATIONS conversations and DDE_MAX_LINKS advise loops per conversation. One
// processing step handles at most DDE_MAX_BATCH incoming messages per conversation.
//
// Data is passed as bytes; the text conversions of code pages do not apply (CP_WINANSI only).

#include <cstddef>
#include <cstdint>
#include <string>

using HCONV = struct TDdeConvTag*;
using HSZ = struct TDdeStringTag*;
using HDDEDATA = struct TDdeDataTag*;

using DdeCallback = HDDEDATA (*)(unsigned uType, unsigned uFmt, HCONV hconv, HSZ hsz1, HSZ hsz2,
                                 HDDEDATA hdata, uintptr_t dwData1, uintptr_t dwData2);

constexpr size_t DDE_MAX_MESSAGE = 1u << 20;
constexpr size_t DDE_MAX_NAME = 255;
constexpr int DDE_MAX_CONVERSATIONS = 64;
constexpr int DDE_MAX_LINKS = 256;
constexpr int DDE_MAX_BATCH = 64;
/// How long DdeConnect waits for the server's answer.
constexpr int DDE_CONNECT_TIMEOUT_MS = 5000;

constexpr unsigned CF_TEXT = 1;
constexpr int CP_WINANSI = 1004;

// Transaction classes and flags.
constexpr unsigned XCLASS_BOOL = 0x1000;
constexpr unsigned XCLASS_DATA = 0x2000;
constexpr unsigned XCLASS_FLAGS = 0x4000;
constexpr unsigned XCLASS_NOTIFICATION = 0x8000;
constexpr unsigned XTYPF_NOBLOCK = 0x0002;
constexpr unsigned XTYPF_NODATA = 0x0004;
constexpr unsigned XTYPF_ACKREQ = 0x0008;
constexpr unsigned XTYP_MASK = 0x00F0;

constexpr unsigned XTYP_ERROR = 0x0000 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
constexpr unsigned XTYP_ADVDATA = 0x0010 | XCLASS_FLAGS;
constexpr unsigned XTYP_ADVREQ = 0x0020 | XCLASS_DATA | XTYPF_NOBLOCK;
constexpr unsigned XTYP_ADVSTART = 0x0030 | XCLASS_BOOL;
constexpr unsigned XTYP_ADVSTOP = 0x0040 | XCLASS_NOTIFICATION;
constexpr unsigned XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS;
constexpr unsigned XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
constexpr unsigned XTYP_CONNECT_CONFIRM = 0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
constexpr unsigned XTYP_POKE = 0x0090 | XCLASS_FLAGS;
constexpr unsigned XTYP_REQUEST = 0x00B0 | XCLASS_DATA;
constexpr unsigned XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
constexpr unsigned XTYP_WILDCONNECT = 0x00E0 | XCLASS_DATA | XTYPF_NOBLOCK;

// Answers of XCLASS_FLAGS transactions.
constexpr uintptr_t DDE_FACK = 0x8000;
constexpr uintptr_t DDE_FBUSY = 0x4000;
constexpr uintptr_t DDE_FNOTPROCESSED = 0x0000;

// DdeInitializeA flags.
constexpr uint32_t APPCMD_CLIENTONLY = 0x00000010;
constexpr uint32_t CBF_SKIP_CONNECT_CONFIRMS = 0x00040000;
constexpr uint32_t CBF_SKIP_REGISTRATIONS = 0x00080000;
constexpr uint32_t CBF_SKIP_UNREGISTRATIONS = 0x00100000;
constexpr uint32_t CBF_SKIP_DISCONNECTS = 0x00200000;

// DdeNameService commands.
constexpr unsigned DNS_REGISTER = 0x0001;
constexpr unsigned DNS_UNREGISTER = 0x0002;

// Errors (DdeGetLastError, DdeInitializeA).
constexpr unsigned DMLERR_NO_ERROR = 0;
constexpr unsigned DMLERR_ADVACKTIMEOUT = 0x4000;
constexpr unsigned DMLERR_BUSY = 0x4001;
constexpr unsigned DMLERR_DATAACKTIMEOUT = 0x4002;
constexpr unsigned DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr unsigned DMLERR_DLL_USAGE = 0x4004;
constexpr unsigned DMLERR_EXECACKTIMEOUT = 0x4005;
constexpr unsigned DMLERR_INVALIDPARAMETER = 0x4006;
constexpr unsigned DMLERR_LOW_MEMORY = 0x4007;
constexpr unsigned DMLERR_MEMORY_ERROR = 0x4008;
constexpr unsigned DMLERR_NOTPROCESSED = 0x4009;
constexpr unsigned DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr unsigned DMLERR_POKEACKTIMEOUT = 0x400B;
constexpr unsigned DMLERR_POSTMSG_FAILED = 0x400C;
constexpr unsigned DMLERR_REENTRANCY = 0x400D;
constexpr unsigned DMLERR_SERVER_DIED = 0x400E;
constexpr unsigned DMLERR_SYS_ERROR = 0x400F;
constexpr unsigned DMLERR_UNADVACKTIMEOUT = 0x4010;
constexpr unsigned DMLERR_UNFOUND_QUEUE_ID = 0x4011;

/// Creates an instance owned by the calling thread; *idInst receives its id (must be 0 on entry).
/// Answers DMLERR_NO_ERROR or DMLERR_INVALIDPARAMETER / DMLERR_SYS_ERROR.
unsigned DdeInitializeA(uint32_t* idInst, DdeCallback callback, uint32_t cmd, uint32_t reserved);
/// Ends every conversation and registration of the instance and frees it.
bool DdeUninitialize(uint32_t idInst);
/// The last error of the instance (and clears it).
unsigned DdeGetLastError(uint32_t idInst);
/// What the instance's last failed DdeNameService met beyond its code, naming the file (the
/// service's lock file that another process held too long: "FILE: another process holds its
/// lock (waited 10 s): process ..."); "" when nothing more is known. This layer's own addition.
std::string DdeGetLastErrorText(uint32_t idInst);

/// String handles: case-insensitive names; one reference per create, freed by DdeFreeStringHandle.
HSZ DdeCreateStringHandleA(uint32_t idInst, const char* text, int codePage);
bool DdeFreeStringHandle(uint32_t idInst, HSZ hsz);
/// Copies the text (closed by a NUL, cut to max - 1 bytes) and answers its length; with a null
/// buffer answers the length only. 0 for an unknown handle.
uint32_t DdeQueryStringA(uint32_t idInst, HSZ hsz, char* buffer, uint32_t max, int codePage);

/// Data handles. A handle that a callback answers belongs to the system, which frees it once
/// sent; one that DdeClientTransaction answers belongs to the caller; one that a callback receives
/// is valid during the call only.
HDDEDATA DdeCreateDataHandle(uint32_t idInst, const void* data, uint32_t size, uint32_t offset,
                             HSZ item, unsigned format, unsigned flags);
/// With a null buffer answers the size from `offset`; otherwise copies up to `max` bytes and
/// answers the count copied.
uint32_t DdeGetData(HDDEDATA hData, void* buffer, uint32_t max, uint32_t offset);
bool DdeFreeDataHandle(HDDEDATA hData);

/// Opens a conversation with a service on a topic; a null topic asks the server for any of its
/// topics (XTYP_WILDCONNECT, whose answer's data is the topic name). Null on failure.
HCONV DdeConnect(uint32_t idInst, HSZ service, HSZ topic, const void* context);
bool DdeDisconnect(HCONV hConv);
/// Runs a transaction and waits for its answer for at most timeoutMs. XTYP_REQUEST answers the
/// data (caller frees it); the others answer a non-null handle on success. Null on failure, with
/// the instance's last error set: a time-out error of the transaction's kind, DMLERR_BUSY,
/// DMLERR_NOTPROCESSED, DMLERR_NO_CONV_ESTABLISHED (the conversation is gone),
/// DMLERR_SERVER_DIED (it ended while waiting), DMLERR_REENTRANCY, DMLERR_INVALIDPARAMETER.
HDDEDATA DdeClientTransaction(const void* data, uint32_t size, HCONV hConv, HSZ item,
                              unsigned format, unsigned type, uint32_t timeoutMs,
                              uint32_t* result);
/// Registers or unregisters the service name of a server instance.
HDDEDATA DdeNameService(uint32_t idInst, HSZ service, HSZ reserved, unsigned command);
/// Sends the item's new value (asked with XTYP_ADVREQ) to every advise loop on topic and item.
bool DdePostAdvise(uint32_t idInst, HSZ topic, HSZ item);

/// Handles what has arrived for the calling thread's instances, waiting up to timeoutMs for
/// something (0: only what is there). Answers false when the thread has no instance.
bool DdeProcessMessages(int timeoutMs);
/// A descriptor that becomes readable when the instance has something to process; -1 for an
/// unknown instance. Owned by the instance.
int DdeWaitHandle(uint32_t idInst);
