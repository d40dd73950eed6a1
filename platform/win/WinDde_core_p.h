#pragma once
// Shared by the sources of the conversation service: the instances, conversations and handles,
// the tables that hold them and the helpers every side uses. Each instance is touched only by its
// own thread; the tables are guarded by g_mutex.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "platform/win/WinDde.h"
#include "platform/win/WinDde_p.h"

namespace dde_core {

using dde_wire::TWriter;

// What a server may queue for a slow reader before the conversation is given up.
inline constexpr size_t kMaxOutput = 4 * DDE_MAX_MESSAGE;

struct TLink {
    std::string item;
    unsigned format = CF_TEXT;
    bool ackReq = false;
    bool noData = false;
    bool awaitingAck = false;
    bool pending = false;
};

struct TConv {
    uintptr_t id = 0;
    bool client = false;
    int fd = -1;
    bool dead = false; ///< ended; the handle stays valid until DdeDisconnect
    bool broken = false; ///< to be ended at the next safe point
    bool established = false;
    std::string service;
    std::string topic;
    std::string in;
    std::string out;
    // Client: the connect answer and the reply of the transaction being waited for.
    std::optional<bool> connectAnswer;
    uint32_t awaitTx = 0;
    std::optional<std::pair<uint32_t, std::optional<std::string>>> reply;
    // Server: the advise loops.
    std::vector<TLink> links;
};

struct TService {
    uintptr_t id = 0;
    std::string name;
    dde_wire::TSocketPath socket;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct TInstance {
    uint32_t id = 0;
    DdeCallback callback = nullptr;
    uint32_t flags = 0;
    std::thread::id owner;
    int epfd = -1;
    unsigned lastError = 0;
    std::string lastErrorText;  // DdeGetLastErrorText
    int syncDepth = 0;
    std::map<uintptr_t, std::unique_ptr<TConv>> convs;
    std::vector<TService> services;
};

struct TStringEntry {
    uint32_t inst;
    std::string text;
};

struct TDataEntry {
    uint32_t inst;
    std::string bytes;
    unsigned format;
};

extern std::mutex g_mutex;
extern std::map<uint32_t, std::unique_ptr<TInstance>> g_instances;
extern std::map<uintptr_t, TStringEntry> g_strings;
extern std::map<uintptr_t, TDataEntry> g_data;
extern std::map<uintptr_t, uint32_t> g_convInstance;
extern uint32_t g_nextInstance;
extern uintptr_t g_nextHandle;
extern uint32_t g_nextTx;

using TClock = std::chrono::steady_clock;

int64_t MsLeft(TClock::time_point deadline);
TInstance* FindInstance(uint32_t id);
TConv* FindConv(uint32_t instId, uintptr_t convId);
uint32_t ConvInstance(HCONV h);
uintptr_t NewHandle();
std::optional<std::string> StringText(HSZ hsz);
std::optional<std::string> DataBytes(HDDEDATA h);
HDDEDATA NewData(uint32_t inst, std::string bytes, unsigned format);
void Flush(TInstance& inst, TConv& conv);
/// Queues a message; false when the conversation cannot take it.
bool Send(TInstance& inst, TConv& conv, TWriter& w);
/// Calls the instance's callback with string handles made for the names. Answers 0 when the
/// instance is gone.
HDDEDATA Call(uint32_t instId, unsigned type, unsigned format, uintptr_t convId, const std::string* s1,
              const std::string* s2, HDDEDATA data, uintptr_t d1 = 0, uintptr_t d2 = 0);
/// Ends a conversation: the socket closes, the handle stays (dead) until DdeDisconnect. With
/// notify, the callback hears XTYP_DISCONNECT unless the instance skips it.
void EndConv(uint32_t instId, uintptr_t convId, bool notify);
void ReapBroken(uint32_t instId);
TConv& AddConv(TInstance& inst, int fd, bool client);
void RemoveConv(TInstance& inst, uintptr_t convId);
bool PeerIsUs(int fd);
uintptr_t AckOf(uint32_t status);
uint32_t StatusOf(HDDEDATA answer);
TLink* FindLink(TConv& conv, const std::string& item, unsigned format);

// The server side (WinDde_server.cpp, WinDde_service.cpp).
void ServerMessage(uint32_t instId, uintptr_t convId, const std::string& payload);
/// Server: sends one advise update; the item's value comes from XTYP_ADVREQ.
void SendAdvise(uint32_t instId, uintptr_t convId, const std::string& item, unsigned format);
void Accept(uint32_t instId, int listenFd);
/// Closes the instance's service at `index` and removes its socket file.
void Unregister(TInstance& inst, size_t index);
// The client side (WinDde_client.cpp).
void ClientMessage(uint32_t instId, uintptr_t convId, const std::string& payload);
// The message loop (WinDde_loop.cpp).
/// Waits up to timeoutMs for any instance of the calling thread, then handles them all.
bool ProcessThread(int timeoutMs);

/// Processes the thread's instances until `done` or the deadline. False on the time-out.
template <class Pred>
bool WaitUntil(TClock::time_point deadline, Pred done)
{
    for (;;) {
        if (done())
            return true;
        const int64_t left = MsLeft(deadline);
        if (left <= 0)
            return false;
        ProcessThread(int(left > 1000 ? 1000 : left));
    }
}

} // namespace dde_core
