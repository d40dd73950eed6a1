// The conversation service's tables and the helpers every side uses: look-ups, handles,
// sending, the callback, the end of a conversation.

#include <cerrno>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_core_p.h"

using namespace dde_wire;

namespace dde_core {

// The tables are shared by every thread; an instance's contents are touched by its own thread.
std::mutex g_mutex;
// Instances are held by pointer, so the address FindInstance hands out stays the same when others
// are added or removed.
std::map<uint32_t, std::unique_ptr<TInstance>> g_instances;
std::map<uintptr_t, TStringEntry> g_strings;
std::map<uintptr_t, TDataEntry> g_data;
// Leads from a conversation handle to its instance, for calls that are given only an HCONV.
std::map<uintptr_t, uint32_t> g_convInstance;
// Starting at 1 leaves 0 free to mean "no instance", as ConvInstance answers for an unknown
// handle.
uint32_t g_nextInstance = 1;
// One counter serves strings, data and conversations, so their handles do not share numbers, and 0
// stays the null handle.
uintptr_t g_nextHandle = 1;
uint32_t g_nextTx = 1;

// Whole milliseconds, cut toward zero: 0.9 ms left gives 0, and a deadline 5 ms past gives -5.
int64_t MsLeft(TClock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
}

// The pointer is used after the lock is released. It holds until DdeUninitialize, so code that
// runs a callback must look the instance up again.
TInstance* FindInstance(uint32_t id)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_instances.find(id);
    return it == g_instances.end() ? nullptr : it->second.get();
}

// The lock covers only the instance look-up; `convs` is read without it, which is correct only on
// the instance's own thread.
TConv* FindConv(uint32_t instId, uintptr_t convId)
{
    TInstance* inst = FindInstance(instId);
    if (!inst)
        return nullptr;
    const auto it = inst->convs.find(convId);
    return it == inst->convs.end() ? nullptr : it->second.get();
}

uint32_t ConvInstance(HCONV h)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_convInstance.find(reinterpret_cast<uintptr_t>(h));
    return it == g_convInstance.end() ? 0 : it->second;
}

uintptr_t NewHandle()
{
    std::lock_guard lock(g_mutex);
    return g_nextHandle++;
}

// Answers a copy, as another thread may free the entry once the lock is released. Null is not in
// the table and gives nullopt.
std::optional<std::string> StringText(HSZ hsz)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_strings.find(reinterpret_cast<uintptr_t>(hsz));
    if (it == g_strings.end())
        return std::nullopt;
    return it->second.text;
}

std::optional<std::string> DataBytes(HDDEDATA h)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_data.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_data.end())
        return std::nullopt;
    return it->second.bytes;
}

HDDEDATA NewData(uint32_t inst, std::string bytes, unsigned format)
{
    std::lock_guard lock(g_mutex);
    // Draws the number directly, because NewHandle would lock the mutex already held here and
    // deadlock.
    const uintptr_t id = g_nextHandle++;
    g_data.emplace(id, TDataEntry{inst, std::move(bytes), format});
    return reinterpret_cast<HDDEDATA>(id);
}

void WatchOutput(TInstance& inst, TConv& conv, bool on)
{
    epoll_event ev{};
    // EPOLL_CTL_MOD replaces the whole mask, so EPOLLIN is stated again. EPOLLOUT is on only while
    // output is pending; an idle socket is nearly always writable and would keep waking the wait.
    ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    ev.data.u64 = conv.id;
    ::epoll_ctl(inst.epfd, EPOLL_CTL_MOD, conv.fd, &ev);
}

// Sends as much queued output as the socket takes now. The rest stays in `out`, and the descriptor
// then reports when there is room again.
void Flush(TInstance& inst, TConv& conv)
{
    if (conv.dead || conv.broken)
        return;
    while (!conv.out.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process.
        const ssize_t n = ::send(conv.fd, conv.out.data(), conv.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // A send may take only part: of 100 queued bytes, 60 sent leave 40 at the front for
            // the next round.
            conv.out.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WatchOutput(inst, conv, true);
            return;
        }
        // Only marked here, since callers up the stack still hold a reference to the conversation.
        conv.broken = true;
        return;
    }
    WatchOutput(inst, conv, false);
}

// Queues a message; false when the conversation cannot take it.
bool Send(TInstance& inst, TConv& conv, TWriter& w)
{
    if (conv.dead || conv.broken)
        return false;
    // An oversized message is refused before anything is queued, so the conversation itself stays
    // usable.
    if (w.PayloadSize() > DDE_MAX_MESSAGE)
        return false;
    conv.out += w.Done();
    // Bounds the memory a peer that does not read can tie up; going over it costs the
    // conversation.
    if (conv.out.size() > kMaxOutput) {
        conv.broken = true;
        return false;
    }
    Flush(inst, conv);
    return !conv.broken;
}

// Calls the instance's callback with string handles made for the names. Answers 0 when the
// instance is gone.
HDDEDATA Call(uint32_t instId, unsigned type, unsigned format, uintptr_t convId,
              const std::string* s1, const std::string* s2, HDDEDATA data, uintptr_t d1,
              uintptr_t d2)
{
    TInstance* inst = FindInstance(instId);
    if (!inst || !inst->callback)
        return nullptr;
    const DdeCallback cb = inst->callback;
    HSZ h1 = s1 ? DdeCreateStringHandleA(instId, s1->c_str(), CP_WINANSI) : nullptr;
    HSZ h2 = s2 ? DdeCreateStringHandleA(instId, s2->c_str(), CP_WINANSI) : nullptr;
    // g_mutex is not held here, as the callback may call functions that lock it. `inst` is not
    // used afterwards because the callback may free it; freeing the strings goes by id and finds
    // nothing if they are already gone.
    HDDEDATA answer = cb(type, format, reinterpret_cast<HCONV>(convId), h1, h2, data, d1, d2);
    if (h1)
        DdeFreeStringHandle(instId, h1);
    if (h2)
        DdeFreeStringHandle(instId, h2);
    return answer;
}

// Ends a conversation: the socket closes, the handle stays (dead) until DdeDisconnect. With
// notify, the callback hears XTYP_DISCONNECT unless the instance skips it.
void EndConv(uint32_t instId, uintptr_t convId, bool notify)
{
    TInstance* inst = FindInstance(instId);
    TConv* conv = FindConv(instId, convId);
    if (!inst || !conv || conv->dead)
        return;
    ::epoll_ctl(inst->epfd, EPOLL_CTL_DEL, conv->fd, nullptr);
    ::close(conv->fd);
    conv->fd = -1;
    // Set before the callback runs, so a DdeDisconnect from inside it finds the conversation dead
    // and does not close the socket twice.
    conv->dead = true;
    conv->out.clear();
    conv->in.clear();
    const bool wasEstablished = conv->established;
    // A conversation that was not fully opened ends silently, as the callback has not known it as
    // open.
    if (notify && wasEstablished && !(inst->flags & CBF_SKIP_DISCONNECTS))
        Call(instId, XTYP_DISCONNECT, 0, convId, nullptr, nullptr, nullptr);
}

void ReapBroken(uint32_t instId)
{
    TInstance* inst = FindInstance(instId);
    if (!inst)
        return;
    // Ids are collected first because EndConv runs callbacks, which may change `convs` during the
    // walk. An id removed meanwhile is simply not found.
    std::vector<uintptr_t> broken;
    for (auto& [id, conv] : inst->convs)
        if (conv->broken && !conv->dead)
            broken.push_back(id);
    for (uintptr_t id : broken)
        EndConv(instId, id, true);
}

TConv& AddConv(TInstance& inst, int fd, bool client)
{
    auto conv = std::make_unique<TConv>();
    conv->id = NewHandle();
    conv->fd = fd;
    conv->client = client;
    // Stays valid after the move below: the map takes over the pointer, and the object itself does
    // not move.
    TConv& ref = *conv;
    inst.convs.emplace(conv->id, std::move(conv));
    {
        std::lock_guard lock(g_mutex);
        g_convInstance[ref.id] = inst.id;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    // Events carry the id, not a pointer, so one for a removed conversation fails the look-up
    // instead of reaching freed memory.
    ev.data.u64 = ref.id;
    ::epoll_ctl(inst.epfd, EPOLL_CTL_ADD, fd, &ev);
    return ref;
}

// Frees the conversation, so references to it end here. The socket is not closed by this function;
// DdeConnect and DdeDisconnect run EndConv first for that.
void RemoveConv(TInstance& inst, uintptr_t convId)
{
    inst.convs.erase(convId);
    std::lock_guard lock(g_mutex);
    g_convInstance.erase(convId);
}

bool PeerIsUs(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // Compares the peer's user id as the kernel reports it with this process's effective one; a
    // failed query counts as a stranger.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

uintptr_t AckOf(uint32_t status)
{
    return status == StOk ? DDE_FACK : status == StBusy ? DDE_FBUSY : DDE_FNOTPROCESSED;
}

uint32_t StatusOf(HDDEDATA answer)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(answer);
    // DDE_FACK wins when both bits are set: 0xC000 gives StOk. Null gives StNotProcessed.
    return (v & DDE_FACK) ? StOk : (v & DDE_FBUSY) ? StBusy : StNotProcessed;
}

// Item and format must both match, so one item watched in two formats is two links. Names compare
// without regard to case.
TLink* FindLink(TConv& conv, const std::string& item, unsigned format)
{
    for (TLink& l : conv.links)
        if (l.format == format && AnsiSameText(l.item, item))
            return &l;
    return nullptr;
}

} // namespace dde_core
