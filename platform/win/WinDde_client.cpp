// The client side of a conversation: what the server sends, connecting, transactions.

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/un.h>

#include "platform/win/WinDde_core_p.h"

using namespace dde_wire;
using namespace dde_core;

namespace dde_core {

// Takes one message from the server and decides by the conversation's state what it may be: before
// DdeConnect has finished, only the connect answer; afterwards, a transaction's reply or advise
// data. It does not wake the waiting call directly but stores connectAnswer or reply, which the
// conditions given to WaitUntil look at. A malformed or unexpected message only marks the
// conversation broken; ReapBroken does the ending, so the conversation is not torn down while a
// message of it is being handled.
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
        // Fields are read first and checked once: nothing read is used until Complete() has
        // confirmed the whole message.
        if (type != MsgConnectAck || !r.Complete()) {
            conv->broken = true;
            return;
        }
        // A refusal is stored as false rather than left unset, so DdeConnect stops waiting at once
        // instead of running into its time-out.
        conv->connectAnswer = ok != 0;
        // The server's topic is taken over because a connection asked for without a topic learns
        // its name only here.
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
        // A copy, since the callback may disconnect and free the conversation while the name is
        // still in use.
        const std::string topic = conv->topic;
        // Without data the callback gets a null handle, which tells it that the item changed but
        // not to what.
        HDDEDATA h = has ? NewData(instId, std::move(data), format) : nullptr;
        const HDDEDATA ack = Call(instId, XTYP_ADVDATA, format, convId, &topic, &item, h);
        if (h)
            DdeFreeDataHandle(h);
        // The callback may have called DdeDisconnect or DdeUninitialize, so both pointers are
        // looked up again before use. A conversation that has merely ended is still found, hence
        // the check of `dead`.
        conv = FindConv(instId, convId);
        TInstance* inst = FindInstance(instId);
        if (ackReq && conv && inst && !conv->dead) {
            TWriter w(MsgAdvAck);
            // A null answer from the callback goes out as StNotProcessed.
            w.U32(format).Str(item).U32(StatusOf(ack));
            Send(*inst, *conv, w);
        }
        return;
    }
    conv->broken = true;
}

} // namespace dde_core

// --- conversations ------------------------------------------------------------------------------

HCONV DdeConnect(uint32_t idInst, HSZ service, HSZ topic, const void* /*context*/)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return nullptr;
    const std::optional<std::string> serviceText = StringText(service);
    // A null topic becomes the empty string, which asks for any topic, while an unknown handle
    // gives nullopt and is refused below.
    const std::optional<std::string> topicText = topic ? StringText(topic) : std::string();
    if (!serviceText || !topicText || serviceText->empty() || serviceText->size() > DDE_MAX_NAME
        || topicText->size() > DDE_MAX_NAME) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    // Waiting runs callbacks, and a callback could call back in here. Only one synchronous wait
    // per instance is allowed at a time.
    if (inst->syncDepth > 0) {
        inst->lastError = DMLERR_REENTRANCY;
        return nullptr;
    }
    const TSocketPath path(*serviceText);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The socket may have been opened although the path is unusable, so it is closed on this way
    // out.
    if (!path.Usable() || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        inst->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    const sockaddr_un addr = path.Address();
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    while (rc < 0 && errno == EINTR);
    // Non-blocking mode is set only after connect, which is therefore a plain blocking call; from
    // here on a slow peer cannot stall this thread in a read or write.
    if (rc != 0 || !PeerIsUs(fd) || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        inst->lastError = DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    TConv& conv = AddConv(*inst, fd, true);
    // The id is kept instead of the reference, because the conversation may be removed while
    // waiting.
    const uintptr_t convId = conv.id;
    TWriter w(MsgConnect);
    w.Str(*serviceText).Str(*topicText);
    // The result needs no check: both names are within DDE_MAX_NAME, so a failure here leaves the
    // conversation broken, which the wait condition sees.
    Send(*inst, conv, w);

    ++inst->syncDepth;
    const bool answered = WaitUntil(TClock::now() + std::chrono::milliseconds(DDE_CONNECT_TIMEOUT_MS), [&] {
        TConv* c = FindConv(idInst, convId);
        return !c || c->dead || c->broken || c->connectAnswer.has_value();
    });
    // A callback run during the wait may have uninitialised the instance; its syncDepth is then
    // gone too and must not be touched.
    inst = FindInstance(idInst);
    if (!inst)
        return nullptr;
    --inst->syncDepth;
    TConv* c = FindConv(idInst, convId);
    // Covers the time-out, a lost or broken connection and a server that answered no.
    if (!answered || !c || c->dead || c->broken || !c->connectAnswer.value_or(false)) {
        if (c && !c->dead)
            EndConv(idInst, convId, false);
        // The caller has not received this handle, so no dead entry is kept for a later
        // DdeDisconnect.
        RemoveConv(*inst, convId);
        inst->lastError = DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    // From here ClientMessage accepts replies and advise data instead of the connect answer.
    c->established = true;
    c->service = *serviceText;
    return reinterpret_cast<HCONV>(convId);
}

// Finds the owning instance from the handle alone. It also works on a conversation the other side
// has ended: EndConv then returns early and RemoveConv drops the dead entry. The caller's own
// callback gets no XTYP_DISCONNECT.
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

namespace {

// Numbers run across all instances and skip 0, because awaitTx uses 0 for "nothing awaited": after
// 0xFFFFFFFF comes 1.
uint32_t NextTx()
{
    std::lock_guard lock(g_mutex);
    const uint32_t tx = g_nextTx++;
    if (g_nextTx == 0)
        g_nextTx = 1;
    return tx;
}

// The message of a transaction of `kind` and the error of its time-out; none for a kind a
// client cannot send.
std::optional<TWriter> TransactionMessage(unsigned kind, unsigned type, uint32_t tx, unsigned format,
                                          const std::string& item, std::string_view bytes, unsigned& timeoutError)
{
    std::optional<TWriter> w;
    switch (kind) {
    case XTYP_REQUEST:
        w.emplace(MsgRequest);
        w->U32(tx).U32(format).Str(item);
        timeoutError = DMLERR_DATAACKTIMEOUT;
        break;
    case XTYP_POKE:
        w.emplace(MsgPoke);
        w->U32(tx).U32(format).Str(item).Str(bytes);
        timeoutError = DMLERR_POKEACKTIMEOUT;
        break;
    case XTYP_EXECUTE:
        w.emplace(MsgExecute);
        w->U32(tx).Str(bytes);
        timeoutError = DMLERR_EXECACKTIMEOUT;
        break;
    case XTYP_ADVSTART:
        w.emplace(MsgAdvStart);
        // Only the two advise options travel: XTYP_ADVSTART | XTYPF_NODATA is 0x1034, and 0x0004
        // is sent.
        w->U32(tx).U32(format).Str(item).U32(type & (XTYPF_ACKREQ | XTYPF_NODATA));
        timeoutError = DMLERR_ADVACKTIMEOUT;
        break;
    case XTYP_ADVSTOP:
        w.emplace(MsgAdvStop);
        w->U32(tx).U32(format).Str(item);
        timeoutError = DMLERR_UNADVACKTIMEOUT;
        break;
    default:
        break;
    }
    return w;
}

// Why a client transaction cannot start on `conv` now (a DMLERR_ value); 0 when it can.
unsigned TransactionRefusal(const TInstance& inst, const TConv& conv)
{
    if (!conv.client)
        return DMLERR_INVALIDPARAMETER;
    // A broken conversation that has not been reaped yet is refused like a dead one.
    if (conv.dead || conv.broken)
        return DMLERR_NO_CONV_ESTABLISHED;
    if (inst.syncDepth > 0)
        return DMLERR_REENTRANCY;
    return 0;
}

// True when the item's name and the data fit one message; only an execute goes without an item.
bool ValidTransaction(const std::optional<std::string>& itemText, bool needsItem, const void* data, uint32_t size)
{
    // The size limit keeps room for the longest name and the numeric fields: 1048576 - 64 - 255
    // allows 1048257 bytes of data. A nullopt item comes from an unknown handle.
    return itemText && itemText->size() <= DDE_MAX_NAME && !(needsItem && itemText->empty())
           && !(size > 0 && !data) && size <= DDE_MAX_MESSAGE - 64 - DDE_MAX_NAME;
}

} // namespace

// Sends one numbered message and processes incoming traffic until the reply with that number is
// stored, the conversation dies or the time runs out. Callbacks can run meanwhile, so the instance
// and conversation are looked up again afterwards.
HDDEDATA DdeClientTransaction(const void* data, uint32_t size, HCONV hConv, HSZ item,
                              unsigned format, unsigned type, uint32_t timeoutMs, uint32_t* result)
{
    if (result)
        *result = 0;
    const uint32_t instId = ConvInstance(hConv);
    const uintptr_t convId = reinterpret_cast<uintptr_t>(hConv);
    TInstance* inst = FindInstance(instId);
    TConv* conv = FindConv(instId, convId);
    // An unknown handle leads to no instance, so there is no place to record an error.
    if (!inst || !conv)
        return nullptr;
    if (const unsigned refusal = TransactionRefusal(*inst, *conv)) {
        inst->lastError = refusal;
        return nullptr;
    }
    const std::optional<std::string> itemText = item ? StringText(item) : std::string();
    // Drops the option bits so that the kind can be compared: 0x1038 (XTYP_ADVSTART with
    // XTYPF_ACKREQ) becomes 0x1030.
    const unsigned kind = type & (XTYP_MASK | XCLASS_BOOL | XCLASS_DATA | XCLASS_FLAGS | XCLASS_NOTIFICATION);
    if (!ValidTransaction(itemText, kind != XTYP_EXECUTE, data, size)) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    const uint32_t tx = NextTx();
    const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
    unsigned timeoutError = 0;
    std::optional<TWriter> w = TransactionMessage(kind, type, tx, format, *itemText, bytes, timeoutError);
    if (!w) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    conv->awaitTx = tx;
    // The wait condition tests only whether a reply is present, so a leftover one would be taken
    // for this transaction's answer.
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
    // With nothing awaited, ClientMessage drops a reply that arrives after the time-out.
    conv->awaitTx = 0;
    if (!answered) {
        inst->lastError = timeoutError;
        return nullptr;
    }
    // This copies the reply, so `status` and `answer` outlive the reset on the next line.
    const auto [status, answer] = *conv->reply;
    conv->reply.reset();
    if (result)
        *result = uint32_t(AckOf(status));
    if (status != StOk) {
        inst->lastError = status == StBusy ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
        return nullptr;
    }
    // A successful request without data answers a handle to an empty block, not null, since null
    // means failure.
    if (kind == XTYP_REQUEST)
        return NewData(instId, answer.value_or(std::string()), format);
    // The other kinds bring no data back; a bare non-null value reports success.
    return reinterpret_cast<HDDEDATA>(uintptr_t(1));
}
