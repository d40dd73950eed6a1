#pragma once
// One request to a conversation server, as a host program's client makes it: for the tests whose
// server answers in another thread or process.

#include <cstdint>
#include <string>

#include "platform/win/WinDde.h"

/// Asks `service` on `topic` for `item` from a client instance of its own, made and ended on the
/// calling thread: the answer's text, "" when there is none.
inline std::string DdeRequestText(const char* service, const char* topic, const char* item, uint32_t timeoutMs)
{
    uint32_t inst = 0;
    auto ignore = [](unsigned, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) -> HDDEDATA {
        return nullptr;
    };
    if (DdeInitializeA(&inst, ignore, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return {};
    std::string answer;
    HSZ svc = DdeCreateStringHandleA(inst, service, CP_WINANSI);
    HSZ top = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
    HSZ itm = DdeCreateStringHandleA(inst, item, CP_WINANSI);
    if (HCONV conv = DdeConnect(inst, svc, top, nullptr)) {
        if (HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, itm, CF_TEXT, XTYP_REQUEST, timeoutMs, nullptr)) {
            char buf[64] = {};
            DdeGetData(data, buf, sizeof buf - 1, 0);
            answer = buf;
            DdeFreeDataHandle(data);
        }
        DdeDisconnect(conv);
    }
    DdeUninitialize(inst);
    return answer;
}
