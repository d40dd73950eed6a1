#pragma once
// DDE client and server components on the conversation service of platform/win/WinDde.h. Both
// belong to the thread that creates them; their events run on that thread while it processes
// DDE messages (DdeProcessMessages, or inside a client's own transaction).

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/win/WinDde.h"

/// The answer of an event that acknowledges a transaction: 0 acknowledged, 1 busy, any other
/// value not processed.
using EMDDEResult = int;

class TMDDEClient;
class TMDDEServer;

using TMDDEClientAdviseEvent =
    std::function<void(TMDDEClient* Sender, EMDDEResult& Result, const AnsiString& ItemName,
                       const AnsiString& Data, bool DataReceived)>;

/// One conversation with a DDE server. Failures raise EMDDEError of the client kind.
class TMDDEClient : public TComponent {
    RTL_CLASS(TMDDEClient, TComponent)
    /// Initialises a DDE instance; a failure is kept and reported by CheckInitialized.
    explicit TMDDEClient(TComponent* owner);
    /// Disconnects and ends the instance.
    ~TMDDEClient() override;

    void CheckInitialized() const; ///< 301 with the initialisation error
    bool GetConnected() const { return FConv != nullptr; }
    /// true connects to ServiceName and TopicName (any topic when blank): 301, 302. false
    /// disconnects. OnAfterConnectChange follows either change.
    void SetConnected(bool value);

    AnsiString GetServiceName() const; ///< trimmed
    AnsiString GetTopicName() const; ///< trimmed
    void SetServiceName(const AnsiString& value); ///< 303 while connected
    void SetTopicName(const AnsiString& value); ///< 303 while connected
    /// Timeout held within 100 and 60000 ms.
    int GetTimeout() const;
    int Timeout = 3000;

    /// The item's value (305). Every transaction raises 304 without a conversation, and after a
    /// serious error (the server gone) the client is disconnected when the exception arrives.
    AnsiString Request(const AnsiString& itemName);
    void Execute(const AnsiString& command); ///< 306; sends the text up to its first NUL
    void Poke(const AnsiString& data, const AnsiString& itemName); ///< 307
    void StartAdviseLoop(const AnsiString& itemName, bool acknowledge, bool withData); ///< 308
    void StopAdviseLoop(const AnsiString& itemName); ///< 309
    /// Disconnects for the errors that mean the conversation is gone.
    void DisconnectIfSerious(unsigned ddeError);

    /// Starts a program (args[0], searched on PATH, with the other items as its arguments)
    /// without waiting for it. False when it could not be started.
    static bool RunServer(const std::vector<AnsiString>& args);
    /// The connected client of a conversation, or null.
    static TMDDEClient* Handle2Client(HCONV conv);
    /// The data as text from `offset`, up to its first NUL.
    static AnsiString GetData(HDDEDATA data, uint32_t offset);
    static AnsiString GetString(uint32_t instance, HSZ hsz);

    uint32_t GetInstance() const { return FInstance; }
    HCONV GetHandle() const { return FConv; }
    void SetHandle(HCONV conv);

    TMDDEClientAdviseEvent OnAdvise;
    TNotifyEvent OnAfterConnectChange;

private:
    static HDDEDATA Callback(unsigned type, unsigned format, HCONV conv, HSZ hsz1, HSZ hsz2,
                             HDDEDATA data, uintptr_t d1, uintptr_t d2);
    [[noreturn]] void Fail(int code, const AnsiString& text);
    void CheckConnected() const;
    void Transact(const AnsiString& data, bool sendData, const AnsiString& item, unsigned type,
                  int code, const AnsiString& errorText);

    uint32_t FInitResult = 0;
    uint32_t FInstance = 0;
    HCONV FConv = nullptr;
    AnsiString FServiceName;
    AnsiString FTopicName;
};

using TMDDEServerConnectEvent =
    std::function<void(TMDDEServer* Sender, bool& Result, const AnsiString& TopicName)>;
using TMDDEServerAdvLoopEvent = std::function<void(
    TMDDEServer* Sender, bool& Result, const AnsiString& TopicName, const AnsiString& ItemName)>;
using TMDDEServerRequestEvent =
    std::function<void(TMDDEServer* Sender, bool& Result, AnsiString& Data,
                       const AnsiString& TopicName, const AnsiString& ItemName)>;
using TMDDEServerPokeEvent =
    std::function<void(TMDDEServer* Sender, EMDDEResult& Result, const AnsiString& TopicName,
                       const AnsiString& ItemName, const AnsiString& Data)>;
using TMDDEServerExecuteEvent = std::function<void(
    TMDDEServer* Sender, EMDDEResult& Result, const AnsiString& TopicName, const AnsiString& Data)>;

/// One DDE service of this process. Only one server may be registered at a time. Failures raise
/// EMDDEError of the server kind.
class TMDDEServer : public TComponent {
    RTL_CLASS(TMDDEServer, TComponent)
    explicit TMDDEServer(TComponent* owner);
    /// Unregisters and ends the instance.
    ~TMDDEServer() override;

    void CheckInitialized() const; ///< 301
    bool GetRegistered() const { return FActiveServer == this; }
    /// true registers ServiceName (301, 321 another server is registered, 322); false
    /// unregisters.
    void SetRegistered(bool value);
    AnsiString GetServiceName() const; ///< trimmed
    void SetServiceName(const AnsiString& value); ///< 323 while registered
    static TMDDEServer* ActiveServer() { return FActiveServer; }
    /// Sends the item's new value (asked through OnRequest) to the advise loops on it: 324, 325.
    void PostAdvise(const AnsiString& topicName, const AnsiString& itemName);

    static AnsiString GetData(HDDEDATA data, uint32_t offset) { return TMDDEClient::GetData(data, offset); }
    static AnsiString GetString(uint32_t instance, HSZ hsz) { return TMDDEClient::GetString(instance, hsz); }

    uint32_t GetInstance() const { return FInstance; }

    TMDDEServerConnectEvent OnConnect;
    TMDDEServerAdvLoopEvent OnAdvLoopStart;
    TMDDEServerAdvLoopEvent OnAdvLoopStop;
    TMDDEServerRequestEvent OnRequest;
    TMDDEServerPokeEvent OnPoke;
    TMDDEServerExecuteEvent OnExecute;

private:
    static HDDEDATA Callback(unsigned type, unsigned format, HCONV conv, HSZ hsz1, HSZ hsz2,
                             HDDEDATA data, uintptr_t d1, uintptr_t d2);

    static TMDDEServer* FActiveServer;
    uint32_t FInitResult = 0;
    uint32_t FInstance = 0;
    AnsiString FServiceName;
};
