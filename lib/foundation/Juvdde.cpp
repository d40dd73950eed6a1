/*
 * Wraps the DDEML calls in a client that holds one conversation and a server that offers one
 * service. Client transactions go out through Transact or Request, which share Fail for turning a
 * null answer into an exception and, after a serious error, a disconnect. Traffic from the other
 * side enters through the two static callbacks. These carry no object pointer, so the client is
 * looked up by conversation handle in g_clients and the server is taken from FActiveServer. Both
 * must therefore be kept in step with the real connection and registration state, and cleared
 * before an object dies.
 */
#include "lib/foundation/Juvdde.h"

#include <memory>

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinProcess.h"

namespace {

// The connected clients, for the shared callback; exists while any client is connected.
std::unique_ptr<TList> g_clients;

// Maps 0 to DDE_FACK and 1 to DDE_FBUSY; 2, -1 or another value gives DDE_FNOTPROCESSED, which is
// zero and so equals the null answer of Guard.
uintptr_t AckOf(EMDDEResult result)
{
    return result == 0 ? DDE_FACK : result == 1 ? DDE_FBUSY : DDE_FNOTPROCESSED;
}

// An event handler's exception must not run through the conversation service: it is shown, and
// the transaction is answered as not processed.
template <class F>
HDDEDATA Guard(F&& f)
{
    try {
        return f();
    } catch (const Exception& e) {
        EMException::ShowExceptionNow(&e);
    } catch (...) {
        EMException::ShowExceptionNow(CurrentExceptionAsPlatform().get());
    }
    return nullptr;
}

} // namespace

// --- client -------------------------------------------------------------------------------------

TMDDEClient::TMDDEClient(TComponent* owner)
    : TComponent(owner)
{
    // The constructor does not raise on failure. The result is kept, and SetConnected(true)
    // reports it through CheckInitialized before it uses the instance.
    FInitResult = DdeInitializeA(&FInstance, &TMDDEClient::Callback, APPCMD_CLIENTONLY, 0);
}

TMDDEClient::~TMDDEClient()
{
    // After a failed initialisation there is no instance to end. Otherwise the disconnect comes
    // first, because it needs the instance and takes this object out of g_clients, which would
    // else keep a dangling pointer.
    if (FInitResult == 0) {
        try {
            SetConnected(false);
        } catch (...) {
            // A destructor never raises.
        }
        DdeUninitialize(FInstance);
        FInstance = 0;
    }
}

void TMDDEClient::CheckInitialized() const
{
    if (FInitResult != 0)
        throw EMDDEError::Create(false, 301, FInitResult);
}

AnsiString TMDDEClient::GetServiceName() const { return Trim(FServiceName); }
AnsiString TMDDEClient::GetTopicName() const { return Trim(FTopicName); }

void TMDDEClient::SetServiceName(const AnsiString& value)
{
    if (GetConnected())
        throw EMDDEError::Create(false, 303, 0u);
    FServiceName = value;
}

void TMDDEClient::SetTopicName(const AnsiString& value)
{
    if (GetConnected())
        throw EMDDEError::Create(false, 303, 0u);
    FTopicName = value;
}

// Clamps on reading, so the public field may hold any number: 50 gives 100, 70000 gives 60000. A
// raw -1 cast to unsigned would be TIMEOUT_ASYNC and make the transaction asynchronous.
int TMDDEClient::GetTimeout() const
{
    return Timeout < 100 ? 100 : Timeout > 60000 ? 60000 : Timeout;
}

// Keeps FConv and g_clients in step: a client is listed exactly while SetHandle last stored a
// non-null handle. Setting FConv elsewhere would break the lookup in Handle2Client.
void TMDDEClient::SetHandle(HCONV conv)
{
    FConv = conv;
    if (conv) {
        if (!g_clients)
            g_clients = std::make_unique<TList>();
        // Replacing one handle by another must not list the client twice, since Remove is called
        // once on disconnect.
        if (g_clients->IndexOf(this) < 0)
            g_clients->Add(this);
    } else if (g_clients) {
        g_clients->Remove(this);
        if (g_clients->Count() == 0)
            g_clients.reset();
    }
}

TMDDEClient* TMDDEClient::Handle2Client(HCONV conv)
{
    if (!g_clients || !conv)
        return nullptr;
    for (int i = 0; i < g_clients->Count(); ++i) {
        auto* client = static_cast<TMDDEClient*>(g_clients->Items(i));
        if (client->FConv == conv)
            return client;
    }
    return nullptr;
}

void TMDDEClient::SetConnected(bool value)
{
    // Asking for the present state does nothing and raises no event, so Fail, the callback and the
    // destructor can all ask for a disconnect without checking first.
    if (value == GetConnected())
        return;
    if (value) {
        CheckInitialized();
        const AnsiString service = GetServiceName();
        const AnsiString topic = GetTopicName();
        HSZ hService = DdeCreateStringHandleA(FInstance, service.c_str(), CP_WINANSI);
        // A null topic handle is the DDEML wildcard, so a blank topic name lets the server choose
        // among its topics.
        HSZ hTopic = topic.empty() ? nullptr : DdeCreateStringHandleA(FInstance, topic.c_str(), CP_WINANSI);
        HCONV conv = DdeConnect(FInstance, hService, hTopic, nullptr);
        // The string handles are needed only for the connect call and are released before the
        // failure test, so the throw does not leak them.
        DdeFreeStringHandle(FInstance, hService);
        if (hTopic)
            DdeFreeStringHandle(FInstance, hTopic);
        if (!conv)
            throw EMDDEError::Create(false, 302, DdeGetLastError(FInstance));
        SetHandle(conv);
    } else {
        // The conversation is ended while FConv still holds it; SetHandle then forgets the handle.
        DdeDisconnect(FConv);
        SetHandle(nullptr);
    }
    // Runs after SetHandle, so a handler that calls GetConnected sees the new state.
    if (OnAfterConnectChange)
        OnAfterConnectChange(this);
}

void TMDDEClient::CheckConnected() const
{
    if (!GetConnected())
        throw EMDDEError::Create(false, 304, 0u, nullptr, AnsiString());
}

// Must be called straight after the failed transaction. The error code is fetched first because a
// disconnect makes further DDE calls that could replace it, and the exception leaves last, when
// the client's state is already settled.
void TMDDEClient::Fail(int code, const AnsiString& text)
{
    const unsigned error = DdeGetLastError(FInstance);
    DisconnectIfSerious(error);
    throw EMDDEError::Create(false, code, error, nullptr, text);
}

// Only errors that end the conversation disconnect. Others, such as a busy server or a timeout,
// leave it open so the caller can try again.
void TMDDEClient::DisconnectIfSerious(unsigned ddeError)
{
    switch (ddeError) {
    case DMLERR_DLL_NOT_INITIALIZED:
    case DMLERR_NO_CONV_ESTABLISHED:
    case DMLERR_POSTMSG_FAILED:
    case DMLERR_SERVER_DIED:
    case DMLERR_SYS_ERROR:
    case DMLERR_UNFOUND_QUEUE_ID: SetConnected(false); break;
    default: break;
    }
}

// Common path of execute, poke and the advise calls, which expect no data back. The answer is then
// just a success flag, not a data handle, so it is tested but not freed.
void TMDDEClient::Transact(const AnsiString& data, bool sendData, const AnsiString& item,
                           unsigned type, int code, const AnsiString& errorText)
{
    CheckConnected();
    AnsiString bytes;
    if (sendData) {
        // Text is sent up to its first NUL with one terminator added: "abc" goes out as 4 bytes,
        // an empty string as 1. With sendData false, a null pointer and length 0 are passed.
        bytes = data.substr(0, data.find('\0'));
        bytes.push_back('\0');
    }
    const AnsiString name = Trim(item);
    // An execute transaction has no item; its command travels as the data.
    HSZ hItem = type == XTYP_EXECUTE ? nullptr : DdeCreateStringHandleA(FInstance, name.c_str(), CP_WINANSI);
    HDDEDATA answer = DdeClientTransaction(sendData ? bytes.data() : nullptr, uint32_t(bytes.size()), FConv,
                                           hItem, CF_TEXT, type, uint32_t(GetTimeout()), nullptr);
    if (hItem)
        DdeFreeStringHandle(FInstance, hItem);
    if (!answer)
        Fail(code, errorText);
}

AnsiString TMDDEClient::Request(const AnsiString& itemName)
{
    CheckConnected();
    const AnsiString name = Trim(itemName);
    HSZ hItem = DdeCreateStringHandleA(FInstance, name.c_str(), CP_WINANSI);
    HDDEDATA answer = DdeClientTransaction(nullptr, 0, FConv, hItem, CF_TEXT, XTYP_REQUEST,
                                           uint32_t(GetTimeout()), nullptr);
    // Released before the test, since Fail does not return.
    DdeFreeStringHandle(FInstance, hItem);
    if (!answer)
        Fail(305, itemName);
    // The text is copied out before the handle is freed. Unlike the data passed to a callback, the
    // answer of a synchronous request belongs to the client, which must free it.
    AnsiString text = GetData(answer, 0);
    DdeFreeDataHandle(answer);
    return text;
}

void TMDDEClient::Execute(const AnsiString& command)
{
    Transact(command, true, AnsiString(), XTYP_EXECUTE, 306, command);
}

void TMDDEClient::Poke(const AnsiString& data, const AnsiString& itemName)
{
    Transact(data, true, itemName, XTYP_POKE, 307, itemName);
}

void TMDDEClient::StartAdviseLoop(const AnsiString& itemName, bool acknowledge, bool withData)
{
    // With XTYPF_NODATA the server sends only a notice of change, so OnAdvise gets an empty text
    // and DataReceived false; the value must then be fetched with Request.
    const unsigned type = XTYP_ADVSTART | (acknowledge ? XTYPF_ACKREQ : 0) | (withData ? 0 : XTYPF_NODATA);
    Transact(AnsiString(), false, itemName, type, 308, itemName);
}

void TMDDEClient::StopAdviseLoop(const AnsiString& itemName)
{
    Transact(AnsiString(), false, itemName, XTYP_ADVSTOP, 309, itemName);
}

bool TMDDEClient::RunServer(const std::vector<AnsiString>& args)
{
    // WinExec reports failure with values up to 31. The window opens minimised and does not take
    // the focus.
    return WinExec(args, SW_SHOWMINNOACTIVE) > 31;
}

AnsiString TMDDEClient::GetData(HDDEDATA data, uint32_t offset)
{
    // A null buffer asks only for the number of bytes from the offset on. Zero, whether from an
    // error or from no data, becomes an empty string.
    const uint32_t size = DdeGetData(data, nullptr, 0, offset);
    if (size == 0)
        return AnsiString();
    AnsiString buffer(size_t(size) + 1, '\0');
    uint32_t copied = DdeGetData(data, buffer.data(), size, offset);
    if (copied > size)
        copied = size;
    buffer.resize(copied);
    return buffer.substr(0, buffer.find('\0'));
}

AnsiString TMDDEClient::GetString(uint32_t instance, HSZ hsz)
{
    // The length returned here leaves out the terminator, so the second call is given length + 1
    // for room to write it.
    const uint32_t length = DdeQueryStringA(instance, hsz, nullptr, 0, CP_WINANSI);
    if (length == 0)
        return AnsiString();
    AnsiString buffer(size_t(length) + 1, '\0');
    uint32_t copied = DdeQueryStringA(instance, hsz, buffer.data(), length + 1, CP_WINANSI);
    if (copied > length)
        copied = length;
    buffer.resize(copied);
    return buffer;
}

// Handles pushed advise data and the partner's disconnect; other types get null. The data handle
// belongs to the system and is not freed here.
HDDEDATA TMDDEClient::Callback(unsigned type, unsigned format, HCONV conv, HSZ hsz1, HSZ hsz2,
                               HDDEDATA data, uintptr_t, uintptr_t)
{
    return Guard([&]() -> HDDEDATA {
        if (type == XTYP_ADVDATA) {
            if (format != CF_TEXT)
                return nullptr;
            TMDDEClient* client = Handle2Client(conv);
            if (!client)
                return nullptr;
            const AnsiString topic = Trim(GetString(client->FInstance, hsz1));
            // A client with a blank topic name accepts data of any topic; otherwise the comparison
            // ignores case.
            if (!client->GetTopicName().empty() && !AnsiSameText(client->GetTopicName(), topic))
                return nullptr;
            const AnsiString item = Trim(GetString(client->FInstance, hsz2));
            if (!client->OnAdvise)
                return nullptr;
            // Starts as acknowledged, so a handler that leaves it alone accepts the data. The
            // server's execute and poke start from 2, not processed.
            EMDDEResult result = 0;
            client->OnAdvise(client, result, item, data ? GetData(data, 0) : AnsiString(), data != nullptr);
            return reinterpret_cast<HDDEDATA>(AckOf(result));
        }
        if (type == XTYP_DISCONNECT) {
            // The partner has ended the conversation; this clears FConv, unlists the client and
            // raises the change event.
            if (TMDDEClient* client = Handle2Client(conv))
                client->SetConnected(false);
        }
        return nullptr;
    });
}

// --- server -------------------------------------------------------------------------------------

TMDDEServer* TMDDEServer::FActiveServer = nullptr;

TMDDEServer::TMDDEServer(TComponent* owner)
    : TComponent(owner)
{
    // The flags suppress callbacks for registrations, unregistrations and disconnects, which the
    // server's callback does not handle.
    FInitResult = DdeInitializeA(&FInstance, &TMDDEServer::Callback,
                                 CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS | CBF_SKIP_DISCONNECTS, 0);
}

TMDDEServer::~TMDDEServer()
{
    try {
        SetRegistered(false);
    } catch (...) {
        // A destructor never raises.
    }
    // Covers a raise in the unregistration above: the callback must not find a destroyed server
    // here.
    if (FActiveServer == this)
        FActiveServer = nullptr;
    if (FInitResult == 0) {
        DdeUninitialize(FInstance);
        FInstance = 0;
    }
}

void TMDDEServer::CheckInitialized() const
{
    if (FInitResult != 0)
        throw EMDDEError::Create(true, 301, FInitResult);
}

AnsiString TMDDEServer::GetServiceName() const { return Trim(FServiceName); }

void TMDDEServer::SetServiceName(const AnsiString& value)
{
    if (GetRegistered())
        throw EMDDEError::Create(true, 323, 0u);
    FServiceName = value;
}

void TMDDEServer::SetRegistered(bool value)
{
    if (value == GetRegistered())
        return;
    const AnsiString name = GetServiceName();
    if (value) {
        CheckInitialized();
        // The callback finds its server only through FActiveServer, so a second registration would
        // have no way to be told apart.
        if (FActiveServer)
            throw EMDDEError::Create(true, 321, 0u);
        HSZ hService = DdeCreateStringHandleA(FInstance, name.c_str(), CP_WINANSI);
        HDDEDATA ok = DdeNameService(FInstance, hService, nullptr, DNS_REGISTER);
        DdeFreeStringHandle(FInstance, hService);
        // The text is read before the code, because DdeGetLastError resets the stored error when
        // it is called.
        if (!ok) {
            // The file that held the registration up, when the layer can name it.
            const AnsiString why = DdeGetLastErrorText(FInstance);
            const unsigned error = DdeGetLastError(FInstance);
            if (!why.empty()) {
                const Exception cause(why);
                throw EMDDEError::Create(true, 322, error, &cause);
            }
            throw EMDDEError::Create(true, 322, error);
        }
        // Set only after the service is registered; until then the callback answers null.
        FActiveServer = this;
    } else {
        // The name is the one registered, because SetServiceName refuses changes in between.
        HSZ hService = DdeCreateStringHandleA(FInstance, name.c_str(), CP_WINANSI);
        DdeNameService(FInstance, hService, nullptr, DNS_UNREGISTER);
        DdeFreeStringHandle(FInstance, hService);
        if (FActiveServer == this)
            FActiveServer = nullptr;
    }
}

void TMDDEServer::PostAdvise(const AnsiString& topicName, const AnsiString& itemName)
{
    if (!GetRegistered())
        throw EMDDEError::Create(true, 324, 0u);
    const AnsiString topic = Trim(topicName);
    const AnsiString item = Trim(itemName);
    HSZ hTopic = DdeCreateStringHandleA(FInstance, topic.c_str(), CP_WINANSI);
    HSZ hItem = DdeCreateStringHandleA(FInstance, item.c_str(), CP_WINANSI);
    // Carries no value itself: it makes the system send XTYP_ADVREQ to the callback for the
    // matching advise loops, and OnRequest supplies the text there.
    const bool ok = DdePostAdvise(FInstance, hTopic, hItem);
    DdeFreeStringHandle(FInstance, hTopic);
    DdeFreeStringHandle(FInstance, hItem);
    if (!ok)
        throw EMDDEError::Create(true, 325, DdeGetLastError(FInstance), nullptr, itemName);
}

// Turns each transaction into one event. hsz1 is the topic and hsz2 the item, except on connect.
// Without a handler the preset result stands, so connects, advise loops and requests are refused
// and commands and pokes go unprocessed.
HDDEDATA TMDDEServer::Callback(unsigned type, unsigned format, HCONV, HSZ hsz1, HSZ hsz2,
                               HDDEDATA data, uintptr_t, uintptr_t)
{
    (void)format; // every answer is CF_TEXT, whatever was asked
    TMDDEServer* server = FActiveServer;
    if (!server)
        return nullptr;
    return Guard([&]() -> HDDEDATA {
        const uint32_t inst = server->FInstance;
        const AnsiString topic = Trim(GetString(inst, hsz1));
        const AnsiString item = Trim(GetString(inst, hsz2));
        const auto yes = reinterpret_cast<HDDEDATA>(uintptr_t(1));
        switch (type) {
        case XTYP_CONNECT: {
            // hsz2 is the service asked for.
            if (!AnsiSameText(item, server->GetServiceName()))
                return nullptr;
            bool result = false;
            if (server->OnConnect)
                server->OnConnect(server, result, topic);
            return result ? yes : nullptr;
        }
        case XTYP_ADVSTART: {
            bool result = false;
            if (server->OnAdvLoopStart)
                server->OnAdvLoopStart(server, result, topic, item);
            return result ? yes : nullptr;
        }
        case XTYP_ADVSTOP: {
            bool result = false;
            if (server->OnAdvLoopStop)
                server->OnAdvLoopStop(server, result, topic, item);
            return result ? yes : nullptr;
        }
        case XTYP_REQUEST:
        case XTYP_ADVREQ: {
            bool result = false;
            AnsiString text;
            if (server->OnRequest)
                server->OnRequest(server, result, text, topic, item);
            if (!result)
                return nullptr;
            // The size counts the terminator, so "abc" makes 4 bytes. The handle is given to the
            // system by returning it and must not be freed here.
            return DdeCreateDataHandle(inst, text.c_str(), uint32_t(text.size() + 1), 0, hsz2, CF_TEXT, 0);
        }
        case XTYP_EXECUTE: {
            EMDDEResult result = 2;
            if (server->OnExecute)
                server->OnExecute(server, result, topic, GetData(data, 0));
            return reinterpret_cast<HDDEDATA>(AckOf(result));
        }
        case XTYP_POKE: {
            EMDDEResult result = 2;
            if (server->OnPoke)
                server->OnPoke(server, result, topic, item, GetData(data, 0));
            return reinterpret_cast<HDDEDATA>(AckOf(result));
        }
        default: return nullptr;
        }
    });
}
