#include "platform/win/WinDde.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_p.h"

using namespace dde_wire;

namespace {

// What a server may queue for a slow reader before the conversation is given up.
constexpr size_t kMaxOutput = 4 * DDE_MAX_MESSAGE;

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
    std::string path;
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

// The tables are shared by every thread; an instance's contents are touched by its own thread.
std::mutex g_mutex;
std::map<uint32_t, std::unique_ptr<TInstance>> g_instances;
std::map<uintptr_t, TStringEntry> g_strings;
std::map<uintptr_t, TDataEntry> g_data;
std::map<uintptr_t, uint32_t> g_convInstance;
uint32_t g_nextInstance = 1;
uintptr_t g_nextHandle = 1;
uint32_t g_nextTx = 1;

using TClock = std::chrono::steady_clock;

int64_t MsLeft(TClock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
}

TInstance* FindInstance(uint32_t id)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_instances.find(id);
    return it == g_instances.end() ? nullptr : it->second.get();
}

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
    const uintptr_t id = g_nextHandle++;
    g_data.emplace(id, TDataEntry{inst, std::move(bytes), format});
    return reinterpret_cast<HDDEDATA>(id);
}

void WatchOutput(TInstance& inst, TConv& conv, bool on)
{
    epoll_event ev{};
    ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    ev.data.u64 = conv.id;
    ::epoll_ctl(inst.epfd, EPOLL_CTL_MOD, conv.fd, &ev);
}

void Flush(TInstance& inst, TConv& conv)
{
    if (conv.dead || conv.broken)
        return;
    while (!conv.out.empty()) {
        const ssize_t n = ::send(conv.fd, conv.out.data(), conv.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            conv.out.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WatchOutput(inst, conv, true);
            return;
        }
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
    if (w.PayloadSize() > DDE_MAX_MESSAGE)
        return false;
    conv.out += w.Done();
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
              const std::string* s1, const std::string* s2, HDDEDATA data, uintptr_t d1 = 0,
              uintptr_t d2 = 0)
{
    TInstance* inst = FindInstance(instId);
    if (!inst || !inst->callback)
        return nullptr;
    const DdeCallback cb = inst->callback;
    HSZ h1 = s1 ? DdeCreateStringHandleA(instId, s1->c_str(), CP_WINANSI) : nullptr;
    HSZ h2 = s2 ? DdeCreateStringHandleA(instId, s2->c_str(), CP_WINANSI) : nullptr;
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
    conv->dead = true;
    conv->out.clear();
    conv->in.clear();
    const bool wasEstablished = conv->established;
    if (notify && wasEstablished && !(inst->flags & CBF_SKIP_DISCONNECTS))
        Call(instId, XTYP_DISCONNECT, 0, convId, nullptr, nullptr, nullptr);
}

void ReapBroken(uint32_t instId)
{
    TInstance* inst = FindInstance(instId);
    if (!inst)
        return;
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
    TConv& ref = *conv;
    inst.convs.emplace(conv->id, std::move(conv));
    {
        std::lock_guard lock(g_mutex);
        g_convInstance[ref.id] = inst.id;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = ref.id;
    ::epoll_ctl(inst.epfd, EPOLL_CTL_ADD, fd, &ev);
    return ref;
}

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
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

uintptr_t AckOf(uint32_t status)
{
    return status == StOk ? DDE_FACK : status == StBusy ? DDE_FBUSY : DDE_FNOTPROCESSED;
}

uint32_t StatusOf(HDDEDATA answer)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(answer);
    return (v & DDE_FACK) ? StOk : (v & DDE_FBUSY) ? StBusy : StNotProcessed;
}

TLink* FindLink(TConv& conv, const std::string& item, unsigned format)
{
    for (TLink& l : conv.links)
        if (l.format == format && AnsiSameText(l.item, item))
            return &l;
    return nullptr;
}

// Server: sends one advise update; the item's value comes from XTYP_ADVREQ.
void SendAdvise(uint32_t instId, uintptr_t convId, const std::string& item, unsigned format)
{
    TConv* conv = FindConv(instId, convId);
    if (!conv || conv->dead)
        return;
    TLink* link = FindLink(*conv, item, format);
    if (!link)
        return;
    const bool noData = link->noData;
    std::optional<std::string> bytes;
    if (!noData) {
        const std::string topic = conv->topic;
        HDDEDATA h = Call(instId, XTYP_ADVREQ, format, convId, &topic, &item, nullptr, 0);
        if (!h)
            return;
        bytes = DataBytes(h);
        DdeFreeDataHandle(h);
        if (!bytes)
            return;
    }
    conv = FindConv(instId, convId);
    TInstance* inst = FindInstance(instId);
    if (!conv || !inst || conv->dead)
        return;
    link = FindLink(*conv, item, format);
    if (!link)
        return;
    TWriter w(MsgAdvData);
    w.U32(format).Str(item).U8(bytes ? 1 : 0).Str(bytes ? *bytes : std::string()).U8(link->ackReq);
    if (Send(*inst, *conv, w) && link->ackReq)
        link->awaitingAck = true;
    link->pending = false;
}

// --- handling what arrives --------------------------------------------------------------------

void ServerMessage(uint32_t instId, uintptr_t convId, const std::string& payload)
{
    TConv* conv = FindConv(instId, convId);
    if (!conv)
        return;
    TReader r(payload);
    const uint8_t type = r.U8();

    if (!conv->established) {
        if (type != MsgConnect) {
            conv->broken = true;
            return;
        }
        const std::string service = r.Str(DDE_MAX_NAME);
        std::string topic = r.Str(DDE_MAX_NAME);
        if (!r.Complete()) {
            conv->broken = true;
            return;
        }
        bool ok = false;
        if (topic.empty()) {
            HDDEDATA h = Call(instId, XTYP_WILDCONNECT, 0, 0, nullptr, &service, nullptr);
            if (h) {
                const std::optional<std::string> b = DataBytes(h);
                DdeFreeDataHandle(h);
                if (b) {
                    topic = b->substr(0, b->find('\0'));
                    ok = !topic.empty() && topic.size() <= DDE_MAX_NAME;
                }
            }
        } else {
            ok = Call(instId, XTYP_CONNECT, 0, 0, &topic, &service, nullptr) != nullptr;
        }
        conv = FindConv(instId, convId);
        TInstance* inst = FindInstance(instId);
        if (!conv || !inst || conv->dead)
            return;
        TWriter w(MsgConnectAck);
        w.U8(ok).Str(topic);
        Send(*inst, *conv, w);
        if (!ok) {
            conv->broken = true;
            return;
        }
        conv->established = true;
        conv->service = service;
        conv->topic = topic;
        if (!(inst->flags & CBF_SKIP_CONNECT_CONFIRMS))
            Call(instId, XTYP_CONNECT_CONFIRM, 0, convId, &topic, &service, nullptr);
        return;
    }

    const std::string topic = conv->topic;
    uint32_t tx = 0;
    uint32_t status = StNotProcessed;
    std::optional<std::string> answer;
    switch (type) {
    case MsgRequest: {
        tx = r.U32();
        const unsigned format = r.U32();
        const std::string item = r.Str(DDE_MAX_NAME);
        if (!r.Complete())
            break;
        HDDEDATA h = Call(instId, XTYP_REQUEST, format, convId, &topic, &item, nullptr);
        if (h) {
            answer = DataBytes(h);
            DdeFreeDataHandle(h);
            if (answer && answer->size() + 64 + item.size() <= DDE_MAX_MESSAGE)
                status = StOk;
            else
                answer.reset();
        }
        break;
    }
    case MsgPoke:
    case MsgExecute: {
        tx = r.U32();
        unsigned format = CF_TEXT;
        std::string item;
        if (type == MsgPoke) {
            format = r.U32();
            item = r.Str(DDE_MAX_NAME);
        }
        std::string data = r.Str(DDE_MAX_MESSAGE);
        if (!r.Complete())
            break;
        HDDEDATA h = NewData(instId, std::move(data), format);
        const HDDEDATA ack = type == MsgPoke
            ? Call(instId, XTYP_POKE, format, convId, &topic, &item, h)
            : Call(instId, XTYP_EXECUTE, 0, convId, &topic, nullptr, h);
        DdeFreeDataHandle(h);
        status = StatusOf(ack);
        break;
    }
    case MsgAdvStart: {
        tx = r.U32();
        const unsigned format = r.U32();
        const std::string item = r.Str(DDE_MAX_NAME);
        const uint32_t flags = r.U32();
        if (!r.Complete())
            break;
        if (!FindLink(*conv, item, format) && conv->links.size() >= size_t(DDE_MAX_LINKS))
            break;
        if (Call(instId, XTYP_ADVSTART, format, convId, &topic, &item, nullptr)) {
            conv = FindConv(instId, convId);
            if (!conv || conv->dead)
                return;
            TLink* link = FindLink(*conv, item, format);
            if (!link) {
                conv->links.push_back(TLink{});
                link = &conv->links.back();
            }
            link->item = item;
            link->format = format;
            link->ackReq = flags & XTYPF_ACKREQ;
            link->noData = flags & XTYPF_NODATA;
            link->awaitingAck = false;
            link->pending = false;
            status = StOk;
        }
        break;
    }
    case MsgAdvStop: {
        tx = r.U32();
        const unsigned format = r.U32();
        const std::string item = r.Str(DDE_MAX_NAME);
        if (!r.Complete())
            break;
        for (size_t i = 0; i < conv->links.size(); ++i) {
            if (conv->links[i].format == format && AnsiSameText(conv->links[i].item, item)) {
                conv->links.erase(conv->links.begin() + long(i));
                status = StOk;
                break;
            }
        }
        if (status == StOk)
            Call(instId, XTYP_ADVSTOP, format, convId, &topic, &item, nullptr);
        break;
    }
    case MsgAdvAck: {
        const unsigned format = r.U32();
        const std::string item = r.Str(DDE_MAX_NAME);
        r.U32();
        if (!r.Complete()) {
            conv->broken = true;
            return;
        }
        TLink* link = FindLink(*conv, item, format);
        if (link) {
            link->awaitingAck = false;
            if (link->pending)
                SendAdvise(instId, convId, item, format);
        }
        return;
    }
    default:
        conv->broken = true;
        return;
    }
    conv = FindConv(instId, convId);
    TInstance* inst = FindInstance(instId);
    if (!conv || !inst || conv->dead)
        return;
    if (!r.Complete()) {
        conv->broken = true;
        return;
    }
    TWriter w(MsgReply);
    w.U32(tx).U32(status).U8(answer ? 1 : 0).Str(answer ? *answer : std::string());
    Send(*inst, *conv, w);
}

void ClientMessage(uint32_t instId, uintptr_t convId, const std::string& payload)
{
    TConv* conv = FindConv(instId, convId);
    if (!conv)
        return;
    TReader r(payload);
    const uint8_t type = r.U8();
    if (!conv->established) {
        const uint8_t ok = r.U8();
        const std::string topic = r.Str(DDE_MAX_NAME);
        if (type != MsgConnectAck || !r.Complete()) {
            conv->broken = true;
            return;
        }
        conv->connectAnswer = ok != 0;
        if (ok)
            conv->topic = topic;
        return;
    }
    if (type == MsgReply) {
        const uint32_t tx = r.U32();
        const uint32_t status = r.U32();
        const uint8_t has = r.U8();
        std::string data = r.Str(DDE_MAX_MESSAGE);
        if (!r.Complete()) {
            conv->broken = true;
            return;
        }
        // Answers of abandoned (timed-out) transactions are dropped.
        if (tx != 0 && tx == conv->awaitTx)
            conv->reply.emplace(status, has ? std::optional<std::string>(std::move(data)) : std::nullopt);
        return;
    }
    if (type == MsgAdvData) {
        const unsigned format = r.U32();
        const std::string item = r.Str(DDE_MAX_NAME);
        const uint8_t has = r.U8();
        std::string data = r.Str(DDE_MAX_MESSAGE);
        const uint8_t ackReq = r.U8();
        if (!r.Complete()) {
            conv->broken = true;
            return;
        }
        const std::string topic = conv->topic;
        HDDEDATA h = has ? NewData(instId, std::move(data), format) : nullptr;
        const HDDEDATA ack = Call(instId, XTYP_ADVDATA, format, convId, &topic, &item, h);
        if (h)
            DdeFreeDataHandle(h);
        conv = FindConv(instId, convId);
        TInstance* inst = FindInstance(instId);
        if (ackReq && conv && inst && !conv->dead) {
            TWriter w(MsgAdvAck);
            w.U32(format).Str(item).U32(StatusOf(ack));
            Send(*inst, *conv, w);
        }
        return;
    }
    conv->broken = true;
}

// Reads what the socket has and handles complete messages, at most DDE_MAX_BATCH of them.
void ReadConv(uint32_t instId, uintptr_t convId)
{
    TConv* conv = FindConv(instId, convId);
    if (!conv || conv->dead || conv->broken)
        return;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(conv->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            conv->in.append(buf, size_t(n));
            if (conv->in.size() > DDE_MAX_MESSAGE + 4 + sizeof buf)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            conv->broken = true; // the peer ended (or the socket failed) after what it sent
        break;
    }
    const bool client = conv->client;
    for (int handled = 0; handled < DDE_MAX_BATCH; ++handled) {
        conv = FindConv(instId, convId);
        if (!conv || conv->dead || conv->in.size() < 4)
            return;
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i)
            len |= uint32_t(uint8_t(conv->in[size_t(i)])) << (8 * i);
        if (len == 0 || len > DDE_MAX_MESSAGE) {
            conv->broken = true;
            return;
        }
        if (conv->in.size() < 4 + size_t(len))
            return;
        std::string payload = conv->in.substr(4, len);
        conv->in.erase(0, 4 + size_t(len));
        if (client)
            ClientMessage(instId, convId, payload);
        else
            ServerMessage(instId, convId, payload);
    }
}

void Accept(uint32_t instId, int listenFd)
{
    for (int i = 0; i < DDE_MAX_BATCH; ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        TInstance* inst = FindInstance(instId);
        if (!inst) {
            ::close(fd);
            return;
        }
        size_t live = 0;
        for (auto& [id, c] : inst->convs)
            live += c->dead ? 0 : 1;
        if (!PeerIsUs(fd) || live >= size_t(DDE_MAX_CONVERSATIONS)) {
            ::close(fd);
            continue;
        }
        AddConv(*inst, fd, false);
    }
}

// True when a complete message waits in the conversation's buffer (left by the batch limit).
bool HasBacklog(const TConv& conv)
{
    if (conv.dead || conv.in.size() < 4)
        return false;
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i)
        len |= uint32_t(uint8_t(conv.in[size_t(i)])) << (8 * i);
    return conv.in.size() >= 4 + size_t(len) || len > DDE_MAX_MESSAGE;
}

bool InstanceHasBacklog(uint32_t instId)
{
    TInstance* inst = FindInstance(instId);
    if (!inst)
        return false;
    for (auto& [id, conv] : inst->convs)
        if (HasBacklog(*conv))
            return true;
    return false;
}

// Handles the ready events of one instance, then the messages left over from earlier batches.
void ProcessInstance(uint32_t instId)
{
    TInstance* inst = FindInstance(instId);
    if (!inst)
        return;
    epoll_event events[64];
    const int n = ::epoll_wait(inst->epfd, events, 64, 0);
    for (int i = 0; i < n; ++i) {
        const uintptr_t id = uintptr_t(events[i].data.u64);
        inst = FindInstance(instId);
        if (!inst)
            return;
        int listenFd = -1;
        for (const TService& s : inst->services)
            if (s.id == id)
                listenFd = s.fd;
        if (listenFd >= 0) {
            Accept(instId, listenFd);
            continue;
        }
        TConv* conv = FindConv(instId, id);
        if (!conv || conv->dead)
            continue;
        if (events[i].events & EPOLLOUT)
            Flush(*inst, *conv);
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
            ReadConv(instId, id);
    }
    inst = FindInstance(instId);
    if (!inst)
        return;
    std::vector<uintptr_t> backlog;
    for (auto& [id, conv] : inst->convs)
        if (HasBacklog(*conv))
            backlog.push_back(id);
    for (uintptr_t id : backlog)
        ReadConv(instId, id);
    ReapBroken(instId);
}

// Waits up to timeoutMs for any instance of the calling thread, then handles them all.
bool ProcessThread(int timeoutMs)
{
    std::vector<std::pair<uint32_t, int>> mine;
    {
        std::lock_guard lock(g_mutex);
        for (auto& [id, inst] : g_instances)
            if (inst->owner == std::this_thread::get_id())
                mine.emplace_back(id, inst->epfd);
    }
    if (mine.empty())
        return false;
    std::vector<pollfd> fds;
    bool backlog = false;
    for (auto& [id, fd] : mine) {
        fds.push_back(pollfd{fd, POLLIN, 0});
        backlog = backlog || InstanceHasBacklog(id);
    }
    int rc;
    do
        rc = ::poll(fds.data(), fds.size(), backlog ? 0 : timeoutMs);
    while (rc < 0 && errno == EINTR);
    for (size_t i = 0; i < mine.size(); ++i)
        if ((rc > 0 && (fds[i].revents & POLLIN)) || InstanceHasBacklog(mine[i].first))
            ProcessInstance(mine[i].first);
    for (auto& [id, fd] : mine)
        ReapBroken(id);
    return true;
}

// Processes the thread's instances until `done` or the deadline. False on the time-out.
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

void Unregister(TInstance& inst, size_t index)
{
    TService s = inst.services[index];
    inst.services.erase(inst.services.begin() + long(index));
    ::epoll_ctl(inst.epfd, EPOLL_CTL_DEL, s.fd, nullptr);
    ::close(s.fd);
    // Remove the socket file only while it is still the one this service made.
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino)
        ::unlink(s.path.c_str());
}

} // namespace

// --- instances ----------------------------------------------------------------------------------

unsigned DdeInitializeA(uint32_t* idInst, DdeCallback callback, uint32_t cmd, uint32_t /*reserved*/)
{
    if (!idInst || *idInst != 0 || !callback)
        return DMLERR_INVALIDPARAMETER;
    auto inst = std::make_unique<TInstance>();
    inst->callback = callback;
    inst->flags = cmd;
    inst->owner = std::this_thread::get_id();
    inst->epfd = ::epoll_create1(EPOLL_CLOEXEC);
    if (inst->epfd < 0)
        return DMLERR_SYS_ERROR;
    std::lock_guard lock(g_mutex);
    inst->id = g_nextInstance++;
    *idInst = inst->id;
    g_instances.emplace(inst->id, std::move(inst));
    return DMLERR_NO_ERROR;
}

bool DdeUninitialize(uint32_t idInst)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return false;
    while (!inst->services.empty())
        Unregister(*inst, 0);
    for (auto& [id, conv] : inst->convs)
        if (!conv->dead)
            ::close(conv->fd);
    ::close(inst->epfd);
    std::lock_guard lock(g_mutex);
    for (auto& [id, conv] : inst->convs)
        g_convInstance.erase(id);
    std::erase_if(g_strings, [&](const auto& e) { return e.second.inst == idInst; });
    std::erase_if(g_data, [&](const auto& e) { return e.second.inst == idInst; });
    g_instances.erase(idInst);
    return true;
}

unsigned DdeGetLastError(uint32_t idInst)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return DMLERR_DLL_NOT_INITIALIZED;
    const unsigned e = inst->lastError;
    inst->lastError = 0;
    return e;
}

// --- string and data handles ---------------------------------------------------------------------

HSZ DdeCreateStringHandleA(uint32_t idInst, const char* text, int /*codePage*/)
{
    if (!text || !FindInstance(idInst))
        return nullptr;
    std::lock_guard lock(g_mutex);
    const uintptr_t id = g_nextHandle++;
    g_strings.emplace(id, TStringEntry{idInst, text});
    return reinterpret_cast<HSZ>(id);
}

bool DdeFreeStringHandle(uint32_t /*idInst*/, HSZ hsz)
{
    std::lock_guard lock(g_mutex);
    return g_strings.erase(reinterpret_cast<uintptr_t>(hsz)) > 0;
}

uint32_t DdeQueryStringA(uint32_t /*idInst*/, HSZ hsz, char* buffer, uint32_t max, int /*codePage*/)
{
    const std::optional<std::string> text = StringText(hsz);
    if (!text)
        return 0;
    if (!buffer)
        return uint32_t(text->size());
    if (max == 0)
        return 0;
    const uint32_t n = uint32_t(std::min<size_t>(text->size(), max - 1));
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return n;
}

HDDEDATA DdeCreateDataHandle(uint32_t idInst, const void* data, uint32_t size, uint32_t offset,
                             HSZ /*item*/, unsigned format, unsigned /*flags*/)
{
    if (!FindInstance(idInst) || (size > 0 && !data))
        return nullptr;
    std::string bytes(offset, '\0');
    bytes.append(static_cast<const char*>(data), size);
    return NewData(idInst, std::move(bytes), format);
}

uint32_t DdeGetData(HDDEDATA hData, void* buffer, uint32_t max, uint32_t offset)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_data.find(reinterpret_cast<uintptr_t>(hData));
    if (it == g_data.end() || offset > it->second.bytes.size())
        return 0;
    const size_t avail = it->second.bytes.size() - offset;
    if (!buffer)
        return uint32_t(avail);
    const size_t n = std::min<size_t>(avail, max);
    std::memcpy(buffer, it->second.bytes.data() + offset, n);
    return uint32_t(n);
}

bool DdeFreeDataHandle(HDDEDATA hData)
{
    std::lock_guard lock(g_mutex);
    return g_data.erase(reinterpret_cast<uintptr_t>(hData)) > 0;
}

// --- conversations ------------------------------------------------------------------------------

HCONV DdeConnect(uint32_t idInst, HSZ service, HSZ topic, const void* /*context*/)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return nullptr;
    const std::optional<std::string> serviceText = StringText(service);
    const std::optional<std::string> topicText = topic ? StringText(topic) : std::string();
    if (!serviceText || !topicText || serviceText->empty() || serviceText->size() > DDE_MAX_NAME
        || topicText->size() > DDE_MAX_NAME) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (inst->syncDepth > 0) {
        inst->lastError = DMLERR_REENTRANCY;
        return nullptr;
    }
    const std::string path = SocketPath(*serviceText);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (path.empty() || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        inst->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    while (rc < 0 && errno == EINTR);
    if (rc != 0 || !PeerIsUs(fd) || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        inst->lastError = DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    TConv& conv = AddConv(*inst, fd, true);
    const uintptr_t convId = conv.id;
    TWriter w(MsgConnect);
    w.Str(*serviceText).Str(*topicText);
    Send(*inst, conv, w);

    ++inst->syncDepth;
    const bool answered = WaitUntil(TClock::now() + std::chrono::milliseconds(DDE_CONNECT_TIMEOUT_MS), [&] {
        TConv* c = FindConv(idInst, convId);
        return !c || c->dead || c->broken || c->connectAnswer.has_value();
    });
    inst = FindInstance(idInst);
    if (!inst)
        return nullptr;
    --inst->syncDepth;
    TConv* c = FindConv(idInst, convId);
    if (!answered || !c || c->dead || c->broken || !c->connectAnswer.value_or(false)) {
        if (c && !c->dead)
            EndConv(idInst, convId, false);
        RemoveConv(*inst, convId);
        inst->lastError = DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    c->established = true;
    c->service = *serviceText;
    return reinterpret_cast<HCONV>(convId);
}

bool DdeDisconnect(HCONV hConv)
{
    const uint32_t instId = ConvInstance(hConv);
    TInstance* inst = FindInstance(instId);
    const uintptr_t convId = reinterpret_cast<uintptr_t>(hConv);
    if (!inst || !FindConv(instId, convId))
        return false;
    EndConv(instId, convId, false);
    RemoveConv(*inst, convId);
    return true;
}

HDDEDATA DdeClientTransaction(const void* data, uint32_t size, HCONV hConv, HSZ item,
                              unsigned format, unsigned type, uint32_t timeoutMs, uint32_t* result)
{
    if (result)
        *result = 0;
    const uint32_t instId = ConvInstance(hConv);
    const uintptr_t convId = reinterpret_cast<uintptr_t>(hConv);
    TInstance* inst = FindInstance(instId);
    TConv* conv = FindConv(instId, convId);
    if (!inst || !conv)
        return nullptr;
    if (!conv->client) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (conv->dead || conv->broken) {
        inst->lastError = DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    if (inst->syncDepth > 0) {
        inst->lastError = DMLERR_REENTRANCY;
        return nullptr;
    }
    const std::optional<std::string> itemText = item ? StringText(item) : std::string();
    const unsigned kind = type & (XTYP_MASK | XCLASS_BOOL | XCLASS_DATA | XCLASS_FLAGS | XCLASS_NOTIFICATION);
    const bool needsItem = kind != XTYP_EXECUTE;
    if (!itemText || itemText->size() > DDE_MAX_NAME || (needsItem && itemText->empty())
        || (size > 0 && !data) || size > DDE_MAX_MESSAGE - 64 - DDE_MAX_NAME) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    uint32_t tx;
    {
        std::lock_guard lock(g_mutex);
        tx = g_nextTx++;
        if (g_nextTx == 0)
            g_nextTx = 1;
    }
    const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
    unsigned timeoutError;
    std::optional<TWriter> w;
    switch (kind) {
    case XTYP_REQUEST:
        w.emplace(MsgRequest);
        w->U32(tx).U32(format).Str(*itemText);
        timeoutError = DMLERR_DATAACKTIMEOUT;
        break;
    case XTYP_POKE:
        w.emplace(MsgPoke);
        w->U32(tx).U32(format).Str(*itemText).Str(bytes);
        timeoutError = DMLERR_POKEACKTIMEOUT;
        break;
    case XTYP_EXECUTE:
        w.emplace(MsgExecute);
        w->U32(tx).Str(bytes);
        timeoutError = DMLERR_EXECACKTIMEOUT;
        break;
    case XTYP_ADVSTART:
        w.emplace(MsgAdvStart);
        w->U32(tx).U32(format).Str(*itemText).U32(type & (XTYPF_ACKREQ | XTYPF_NODATA));
        timeoutError = DMLERR_ADVACKTIMEOUT;
        break;
    case XTYP_ADVSTOP:
        w.emplace(MsgAdvStop);
        w->U32(tx).U32(format).Str(*itemText);
        timeoutError = DMLERR_UNADVACKTIMEOUT;
        break;
    default:
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    conv->awaitTx = tx;
    conv->reply.reset();
    Send(*inst, *conv, *w);

    ++inst->syncDepth;
    const bool answered = WaitUntil(TClock::now() + std::chrono::milliseconds(timeoutMs), [&] {
        TConv* c = FindConv(instId, convId);
        return !c || c->dead || c->reply.has_value();
    });
    inst = FindInstance(instId);
    if (!inst)
        return nullptr;
    --inst->syncDepth;
    conv = FindConv(instId, convId);
    if (!conv || conv->dead) {
        inst->lastError = DMLERR_SERVER_DIED;
        return nullptr;
    }
    conv->awaitTx = 0;
    if (!answered) {
        inst->lastError = timeoutError;
        return nullptr;
    }
    const auto [status, answer] = *conv->reply;
    conv->reply.reset();
    if (result)
        *result = uint32_t(AckOf(status));
    if (status != StOk) {
        inst->lastError = status == StBusy ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
        return nullptr;
    }
    if (kind == XTYP_REQUEST)
        return NewData(instId, answer.value_or(std::string()), format);
    return reinterpret_cast<HDDEDATA>(uintptr_t(1));
}

// --- services -----------------------------------------------------------------------------------

HDDEDATA DdeNameService(uint32_t idInst, HSZ service, HSZ /*reserved*/, unsigned command)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return nullptr;
    const HDDEDATA ok = reinterpret_cast<HDDEDATA>(uintptr_t(1));
    if (command & DNS_UNREGISTER) {
        if (!service) {
            while (!inst->services.empty())
                Unregister(*inst, 0);
            return ok;
        }
        const std::optional<std::string> name = StringText(service);
        for (size_t i = 0; name && i < inst->services.size(); ++i)
            if (AnsiSameText(inst->services[i].name, *name)) {
                Unregister(*inst, i);
                return ok;
            }
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (!(command & DNS_REGISTER)) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (inst->flags & APPCMD_CLIENTONLY) {
        inst->lastError = DMLERR_DLL_USAGE;
        return nullptr;
    }
    const std::optional<std::string> name = StringText(service);
    if (!name || name->empty() || name->size() > DDE_MAX_NAME) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    for (const TService& s : inst->services)
        if (AnsiSameText(s.name, *name))
            return ok;
    const std::string path = SocketPath(*name);
    if (path.empty()) {
        inst->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }

    // One registrant at a time looks at the socket file and replaces it when nobody answers.
    const std::string lockPath = path.substr(0, path.size() - 5) + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        if (lockFd >= 0)
            ::close(lockFd);
        inst->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    unsigned error = DMLERR_NO_ERROR;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        error = DMLERR_DLL_USAGE; // a live server has the name
    else
        ::unlink(path.c_str());
    if (probe >= 0)
        ::close(probe);
    TService s;
    if (error == DMLERR_NO_ERROR) {
        s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        struct stat st {};
        const mode_t old = ::umask(077);
        const bool bound = s.fd >= 0
            && ::bind(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        ::umask(old);
        if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(s.fd, 16) != 0
            || ::lstat(path.c_str(), &st) != 0) {
            if (bound)
                ::unlink(path.c_str());
            if (s.fd >= 0)
                ::close(s.fd);
            error = DMLERR_SYS_ERROR;
        } else {
            s.dev = st.st_dev;
            s.ino = st.st_ino;
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    if (error != DMLERR_NO_ERROR) {
        inst->lastError = error;
        return nullptr;
    }
    s.id = NewHandle();
    s.name = *name;
    s.path = path;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = s.id;
    ::epoll_ctl(inst->epfd, EPOLL_CTL_ADD, s.fd, &ev);
    inst->services.push_back(std::move(s));
    return ok;
}

bool DdePostAdvise(uint32_t idInst, HSZ topic, HSZ item)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return false;
    const std::optional<std::string> topicText = StringText(topic);
    const std::optional<std::string> itemText = StringText(item);
    if (!topicText || !itemText) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return false;
    }
    std::vector<std::pair<uintptr_t, unsigned>> targets;
    for (auto& [id, conv] : inst->convs) {
        if (conv->client || conv->dead || !conv->established || !AnsiSameText(conv->topic, *topicText))
            continue;
        for (TLink& link : conv->links) {
            if (!AnsiSameText(link.item, *itemText))
                continue;
            // A loop that still waits for the client's acknowledgement gets the newest value
            // once it arrives.
            if (link.awaitingAck)
                link.pending = true;
            else
                targets.emplace_back(id, link.format);
        }
    }
    for (auto& [convId, format] : targets) {
        TConv* conv = FindConv(idInst, convId);
        if (!conv)
            continue;
        std::string name;
        for (const TLink& l : conv->links)
            if (l.format == format && AnsiSameText(l.item, *itemText))
                name = l.item;
        SendAdvise(idInst, convId, name, format);
    }
    ReapBroken(idInst);
    return true;
}

bool DdeProcessMessages(int timeoutMs) { return ProcessThread(timeoutMs < 0 ? -1 : timeoutMs); }

int DdeWaitHandle(uint32_t idInst)
{
    TInstance* inst = FindInstance(idInst);
    return inst ? inst->epfd : -1;
}
