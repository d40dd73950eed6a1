// The server side of a conversation: what a client sends, advise updates, new connections.

#include <optional>
#include <string>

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

} // namespace dde_core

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
