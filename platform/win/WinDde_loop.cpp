// The message loop: reading conversations, handling the ready events of a thread's instances.

#include <cerrno>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win/WinDde_core_p.h"

using namespace dde_wire;
using namespace dde_core;

namespace dde_core {

namespace {

// Reads what the socket has and handles complete messages, at most DDE_MAX_BATCH of them.
void ReadConv(uint32_t instId, uintptr_t convId)
{
    TConv* conv = FindConv(instId, convId);
    // A conversation marked broken is not read again; it only waits for ReapBroken to end it.
    if (!conv || conv->dead || conv->broken)
        return;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(conv->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            conv->in.append(buf, size_t(n));
            // Stops once the buffer holds more than the largest message plus one read, so a fast
            // sender cannot grow it without limit. The rest stays in the socket.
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
        // Looked up afresh for every message, because the handler of the previous one may have run
        // a callback that ended or removed the conversation. The broken mark is not tested here:
        // messages that arrived before the peer closed are still handled.
        conv = FindConv(instId, convId);
        if (!conv || conv->dead || conv->in.size() < 4)
            return;
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i)
            len |= uint32_t(uint8_t(conv->in[size_t(i)])) << (8 * i);
        // After a bad length the start of the next message cannot be found, so the whole
        // conversation is given up.
        if (len == 0 || len > DDE_MAX_MESSAGE) {
            conv->broken = true;
            return;
        }
        if (conv->in.size() < 4 + size_t(len))
            return;
        // The message leaves the buffer before it is handled, so a callback that processes
        // messages again cannot meet it twice.
        std::string payload = conv->in.substr(4, len);
        conv->in.erase(0, 4 + size_t(len));
        if (client)
            ClientMessage(instId, convId, payload);
        else
            ServerMessage(instId, convId, payload);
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
    // A length of 10 needs 14 bytes in the buffer. An oversized length counts as backlog at once,
    // so that ReadConv gets to see it and marks the conversation broken.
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
    // Does not wait, since ProcessThread has already done so. Events beyond the 64 taken here are
    // left for a later call.
    const int n = ::epoll_wait(inst->epfd, events, 64, 0);
    for (int i = 0; i < n; ++i) {
        const uintptr_t id = uintptr_t(events[i].data.u64);
        inst = FindInstance(instId);
        if (!inst)
            return;
        // Services and conversations share the event's id field, so the id is first looked for
        // among the services.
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
    // The ids are collected first, because ReadConv can run callbacks that change the map of
    // conversations.
    std::vector<uintptr_t> backlog;
    for (auto& [id, conv] : inst->convs)
        if (HasBacklog(*conv))
            backlog.push_back(id);
    for (uintptr_t id : backlog)
        ReadConv(instId, id);
    ReapBroken(instId);
}

} // namespace

// Waits up to timeoutMs for any instance of the calling thread, then handles them all.
bool ProcessThread(int timeoutMs)
{
    std::vector<std::pair<uint32_t, int>> mine;
    {
        // The lock covers only this copy of ids and descriptors; it is released before any
        // callback can run.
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
    // Messages already in a buffer do not make a descriptor readable, so with a backlog the poll
    // must not sleep.
    do
        rc = ::poll(fds.data(), fds.size(), backlog ? 0 : timeoutMs);
    while (rc < 0 && errno == EINTR);
    for (size_t i = 0; i < mine.size(); ++i)
        if ((rc > 0 && (fds[i].revents & POLLIN)) || InstanceHasBacklog(mine[i].first))
            ProcessInstance(mine[i].first);
    for (auto& [id, fd] : mine)
        ReapBroken(id);
    // True means only that the thread has an instance, even when the wait ran out; WaitUntil
    // therefore tests its own condition and deadline.
    return true;
}

} // namespace dde_core

bool DdeProcessMessages(int timeoutMs) { return ProcessThread(timeoutMs < 0 ? -1 : timeoutMs); }

int DdeWaitHandle(uint32_t idInst)
{
    TInstance* inst = FindInstance(idInst);
    // The descriptor remains the instance's own. An outer loop can poll it for reading and then
    // call DdeProcessMessages.
    return inst ? inst->epfd : -1;
}
