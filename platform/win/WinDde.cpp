// The conversation service's instances and its string and data handles.

#include "platform/win/WinDde.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win/WinDde_core_p.h"

using namespace dde_core;

// --- instances ----------------------------------------------------------------------------------

unsigned DdeInitializeA(uint32_t* idInst, DdeCallback callback, uint32_t cmd, uint32_t /*reserved*/)
{
    // A non-zero *idInst is refused, so a variable that still holds a live instance's id is not
    // overwritten and that id lost.
    if (!idInst || *idInst != 0 || !callback)
        return DMLERR_INVALIDPARAMETER;
    auto inst = std::make_unique<TInstance>();
    inst->callback = callback;
    inst->flags = cmd;
    // Records the calling thread as owner; the instance's contents are touched without a lock on
    // the strength of this.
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
    // Each Unregister call has to shrink the services list, or this loop would not end.
    while (!inst->services.empty())
        Unregister(*inst, 0);
    // Dead conversations are skipped because EndConv has already closed their sockets and set fd
    // to -1.
    for (auto& [id, conv] : inst->convs)
        if (!conv->dead)
            ::close(conv->fd);
    ::close(inst->epfd);
    // The lock is taken only now because FindInstance locks g_mutex itself and std::mutex is not
    // recursive.
    std::lock_guard lock(g_mutex);
    for (auto& [id, conv] : inst->convs)
        g_convInstance.erase(id);
    std::erase_if(g_strings, [&](const auto& e) { return e.second.inst == idInst; });
    std::erase_if(g_data, [&](const auto& e) { return e.second.inst == idInst; });
    // Frees the instance, so this comes last: the loop above still walks inst->convs. String and
    // data handles the caller forgot to free have gone with it by now.
    g_instances.erase(idInst);
    return true;
}

unsigned DdeGetLastError(uint32_t idInst)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return DMLERR_DLL_NOT_INITIALIZED;
    const unsigned e = inst->lastError;
    // The text goes with the error it explains.
    inst->lastError = 0;
    // Clearing the text here means DdeGetLastErrorText has to be called before this function, not
    // after it.
    inst->lastErrorText.clear();
    return e;
}

std::string DdeGetLastErrorText(uint32_t idInst)
{
    TInstance* inst = FindInstance(idInst);
    return inst ? inst->lastErrorText : std::string();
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
    // StringText answers a copy, so the lock is not held while the text is written to the buffer.
    const std::optional<std::string> text = StringText(hsz);
    if (!text)
        return 0;
    if (!buffer)
        return uint32_t(text->size());
    // Without this check max - 1 would wrap to a huge count and the copy would overrun the buffer.
    if (max == 0)
        return 0;
    // One byte is kept for the NUL: with max 4, "Sheet" becomes "She" and the answer is 3.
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
    // The data lands at `offset` behind zero bytes: size 3 and offset 2 make a 5-byte block, and
    // DdeGetData with offset 2 reads the 3 bytes back.
    std::string bytes(offset, '\0');
    bytes.append(static_cast<const char*>(data), size);
    return NewData(idInst, std::move(bytes), format);
}

uint32_t DdeGetData(HDDEDATA hData, void* buffer, uint32_t max, uint32_t offset)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_data.find(reinterpret_cast<uintptr_t>(hData));
    // An offset past the end answers 0 here, as the subtraction below would wrap. An offset equal
    // to the size passes and leaves 0 bytes available.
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
