// The server side of a conversation: what a client sends, advise updates, new connections.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_core_p.h"

using namespace dde_wire;
using namespace dde_core;

namespace dde_core {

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
        // A copy, since the callback may remove the conversation that holds the original.
        const std::string topic = conv->topic;
        HDDEDATA h = Call(instId, XTYP_ADVREQ, format, convId, &topic, &item, nullptr, 0);
        if (!h)
            return;
        bytes = DataBytes(h);
        DdeFreeDataHandle(h);
        if (!bytes)
            return;
    }
    // The callback may have ended the conversation, the instance or this loop, so all three are
    // looked up again before use.
    conv = FindConv(instId, convId);
    TInstance* inst = FindInstance(instId);
    if (!conv || !inst || conv->dead)
        return;
    link = FindLink(*conv, item, format);
    if (!link)
        return;
    TWriter w(MsgAdvData);
    w.U32(format).Str(item).U8(bytes ? 1 : 0).Str(bytes ? *bytes : std::string()).U8(link->ackReq);
    // Only an update that was really queued makes the loop wait. Until ServerAdvAck clears the
    // mark, DdePostAdvise just sets pending instead of sending.
    if (Send(*inst, *conv, w) && link->ackReq)
        link->awaitingAck = true;
    link->pending = false;
}

namespace {

// What a transaction's reply carries.
struct TReply {
    uint32_t tx = 0;
    uint32_t status = StNotProcessed;
    std::optional<std::string> answer;
};

// The first message of a conversation: the client's service and topic, answered with the
// topic the server takes (asked with XTYP_WILDCONNECT for an empty one).
void ServerConnect(uint32_t instId, uintptr_t convId, uint8_t type, TReader& r)
{
    TConv* conv = FindConv(instId, convId);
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
                // The server's answer counts up to its first zero byte: the bytes of "abc", a zero
                // and anything after it give the topic "abc". An empty or overlong topic refuses
                // the connection.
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
    // A refusal is sent too, before the conversation is marked broken, so that the client gets an
    // answer.
    TWriter w(MsgConnectAck);
    w.U8(ok).Str(topic);
    Send(*inst, *conv, w);
    if (!ok) {
        conv->broken = true;
        return;
    }
    // From here on ServerMessage passes messages to the transaction handlers, and DdePostAdvise
    // takes the conversation into account. This is set before the confirm callback, which may
    // already post updates.
    conv->established = true;
    conv->service = service;
    conv->topic = topic;
    if (!(inst->flags & CBF_SKIP_CONNECT_CONFIRMS))
        Call(instId, XTYP_CONNECT_CONFIRM, 0, convId, &topic, &service, nullptr);
}

// The head of a request or advise message: the transaction (into the reply), the format and the
// item, read in this order.
std::pair<unsigned, std::string> ReadItemHead(TReader& r, TReply& reply)
{
    // Stored in the reply straight away, so that a refusal also names its transaction.
    reply.tx = r.U32();
    const unsigned format = r.U32();
    return {format, r.Str(DDE_MAX_NAME)};
}

// Asks the callback for the item's value. The reply starts as not processed, so each early return
// is a refusal; for a malformed message SendReply drops the reply and marks the conversation
// broken instead.
TReply ServerRequest(uint32_t instId, uintptr_t convId, const std::string& topic, TReader& r)
{
    TReply reply;
    const auto [format, item] = ReadItemHead(r, reply);
    if (!r.Complete())
        return reply;
    HDDEDATA h = Call(instId, XTYP_REQUEST, format, convId, &topic, &item, nullptr);
    if (h) {
        reply.answer = DataBytes(h);
        DdeFreeDataHandle(h);
        // The margin leaves room for the reply's own fields: type 1, transaction 4, status 4, data
        // mark 1 and length 4 make 14 bytes. A value too large to fit is answered as not
        // processed, without data.
        if (reply.answer && reply.answer->size() + 64 + item.size() <= DDE_MAX_MESSAGE)
            reply.status = StOk;
        else
            reply.answer.reset();
    }
    return reply;
}

// Hands the client's data to the callback and turns its answer into a status. An execute message
// carries no format or item, so its data handle keeps CF_TEXT while the callback gets format 0.
TReply ServerPokeOrExecute(uint32_t instId, uintptr_t convId, const std::string& topic, uint8_t type, TReader& r)
{
    TReply reply;
    reply.tx = r.U32();
    unsigned format = CF_TEXT;
    std::string item;
    if (type == MsgPoke) {
        format = r.U32();
        item = r.Str(DDE_MAX_NAME);
    }
    std::string data = r.Str(DDE_MAX_MESSAGE);
    if (!r.Complete())
        return reply;
    HDDEDATA h = NewData(instId, std::move(data), format);
    const HDDEDATA ack = type == MsgPoke ? Call(instId, XTYP_POKE, format, convId, &topic, &item, h)
                                         : Call(instId, XTYP_EXECUTE, 0, convId, &topic, nullptr, h);
    // The handle is made for this one call and freed here, after the callback has returned.
    DdeFreeDataHandle(h);
    reply.status = StatusOf(ack);
    return reply;
}

// Starts (or restarts) an advise loop; nothing to reply when the conversation went away while
// the callback ran.
std::optional<TReply> ServerAdvStart(uint32_t instId, uintptr_t convId, const std::string& topic, TReader& r)
{
    TReply reply;
    const auto [format, item] = ReadItemHead(r, reply);
    const uint32_t flags = r.U32();
    if (!r.Complete())
        return reply;
    TConv* conv = FindConv(instId, convId);
    // The limit applies to new loops only; restarting an existing one adds no entry. The
    // conversation needs no check here, because ServerMessage has just found it and no callback
    // has run since.
    if (!FindLink(*conv, item, format) && conv->links.size() >= size_t(DDE_MAX_LINKS))
        return reply;
    if (!Call(instId, XTYP_ADVSTART, format, convId, &topic, &item, nullptr))
        return reply;
    conv = FindConv(instId, convId);
    if (!conv || conv->dead)
        return std::nullopt;
    // Searched again, as the callback may have changed the list of loops and left an earlier
    // pointer invalid.
    TLink* link = FindLink(*conv, item, format);
    if (!link) {
        conv->links.push_back(TLink{});
        link = &conv->links.back();
    }
    link->item = item;
    link->format = format;
    link->ackReq = flags & XTYPF_ACKREQ;
    link->noData = flags & XTYPF_NODATA;
    // A restarted loop begins afresh: it waits for no acknowledgement and owes no update from its
    // earlier run.
    link->awaitingAck = false;
    link->pending = false;
    reply.status = StOk;
    return reply;
}

// Removes the loop first and tells the callback afterwards, so that an update posted from the
// callback no longer finds it. When no loop matches, the callback is not called and the reply
// stays not processed.
TReply ServerAdvStop(uint32_t instId, uintptr_t convId, const std::string& topic, TReader& r)
{
    TReply reply;
    const auto [format, item] = ReadItemHead(r, reply);
    if (!r.Complete())
        return reply;
    std::vector<TLink>& links = FindConv(instId, convId)->links;
    for (size_t i = 0; i < links.size(); ++i) {
        if (links[i].format == format && AnsiSameText(links[i].item, item)) {
            links.erase(links.begin() + long(i));
            reply.status = StOk;
            break;
        }
    }
    if (reply.status == StOk)
        Call(instId, XTYP_ADVSTOP, format, convId, &topic, &item, nullptr);
    return reply;
}

// The client took an advise update: a value that came meanwhile is sent now.
void ServerAdvAck(uint32_t instId, uintptr_t convId, TReader& r)
{
    TConv* conv = FindConv(instId, convId);
    const unsigned format = r.U32();
    const std::string item = r.Str(DDE_MAX_NAME);
    // The status is read only so that Complete() can judge the whole message; its value is not
    // used.
    r.U32();
    if (!r.Complete()) {
        conv->broken = true;
        return;
    }
    TLink* link = FindLink(*conv, item, format);
    // No matching loop is no error: it may have been stopped while the acknowledgement was on its
    // way.
    if (link) {
        link->awaitingAck = false;
        // The value is asked for now, so three posts made during the wait result in one update
        // with the current value.
        if (link->pending)
            SendAdvise(instId, convId, item, format);
    }
}

// Common end of the transactions. The completeness check for their messages is made here, so the
// handlers can simply return when a message is malformed.
void SendReply(uint32_t instId, uintptr_t convId, const TReader& r, const TReply& reply)
{
    TConv* conv = FindConv(instId, convId);
    TInstance* inst = FindInstance(instId);
    if (!conv || !inst || conv->dead)
        return;
    if (!r.Complete()) {
        conv->broken = true;
        return;
    }
    TWriter w(MsgReply);
    w.U32(reply.tx).U32(reply.status).U8(reply.answer ? 1 : 0).Str(reply.answer ? *reply.answer : std::string());
    Send(*inst, *conv, w);
}

} // namespace

// Handles one payload from a client: the connect message until the conversation is established,
// transactions and acknowledgements after that. An unknown type breaks the conversation.
void ServerMessage(uint32_t instId, uintptr_t convId, const std::string& payload)
{
    TConv* conv = FindConv(instId, convId);
    if (!conv)
        return;
    // The reader only views the payload, which ReadConv keeps as its own string, so it stays valid
    // even if a callback removes the conversation.
    TReader r(payload);
    const uint8_t type = r.U8();
    if (!conv->established)
        return ServerConnect(instId, convId, type, r);

    const std::string topic = conv->topic;
    std::optional<TReply> reply;
    switch (type) {
    case MsgRequest:
        reply = ServerRequest(instId, convId, topic, r);
        break;
    case MsgPoke:
    case MsgExecute:
        reply = ServerPokeOrExecute(instId, convId, topic, type, r);
        break;
    case MsgAdvStart:
        reply = ServerAdvStart(instId, convId, topic, r);
        break;
    case MsgAdvStop:
        reply = ServerAdvStop(instId, convId, topic, r);
        break;
    case MsgAdvAck:
        return ServerAdvAck(instId, convId, r);
    default:
        conv->broken = true;
        return;
    }
    // Empty only when the conversation went away during an advise start.
    if (reply)
        SendReply(instId, convId, r, *reply);
}

// Takes waiting connections, at most DDE_MAX_BATCH in one call, so that a flood of them cannot
// hold up the other events. Each accepted one is a conversation that still has to send its connect
// message.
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
        // Dead conversations stay in the map until DdeDisconnect, but do not count towards the
        // limit.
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

} // namespace dde_core

// Sends the item's new value to every established server conversation on the topic with a loop for
// it. True means the names were valid, even when no loop matched.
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
    // Targets are kept as ids and formats, not pointers, because SendAdvise runs callbacks that
    // may change the conversations and their loops.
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
        // A copy of the loop's own spelling of the item; a reference into the list could dangle
        // once the callback runs.
        std::string name;
        for (const TLink& l : conv->links)
            if (l.format == format && AnsiSameText(l.item, *itemText))
                name = l.item;
        SendAdvise(idInst, convId, name, format);
    }
    // Done after the loops above, so that no conversation is ended while they walk the map.
    ReapBroken(idInst);
    return true;
}
