#pragma once
// Shared by the sources of the conversation service: the wire format and the rendezvous folder.
//
// A message on the socket is a 32-bit little-endian payload length, then the payload: a type
// byte and the fields of that type (32-bit little-endian numbers, texts as a length and bytes).

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>

namespace dde_wire {

enum TMsg : uint8_t {
    MsgConnect = 1, ///< client: service, topic ("" for any)
    MsgConnectAck = 2, ///< server: ok (u8), topic
    MsgRequest = 3, ///< client: tx, format, item
    MsgPoke = 4, ///< client: tx, format, item, data
    MsgExecute = 5, ///< client: tx, data
    MsgAdvStart = 6, ///< client: tx, format, item, flags (XTYPF_ACKREQ | XTYPF_NODATA)
    MsgAdvStop = 7, ///< client: tx, format, item
    MsgReply = 8, ///< server: tx, status, has data (u8), data
    MsgAdvData = 9, ///< server: format, item, has data (u8), data, ack wanted (u8)
    MsgAdvAck = 10, ///< client: format, item, status
};

/// Reply status.
enum TStatus : uint32_t { StNotProcessed = 0, StOk = 1, StBusy = 2 };

class TWriter {
public:
    explicit TWriter(TMsg type) : m_b(4, '\0') { m_b.push_back(char(type)); }
    TWriter& U8(uint8_t v)
    {
        m_b.push_back(char(v));
        return *this;
    }
    TWriter& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    TWriter& Str(std::string_view s)
    {
        U32(uint32_t(s.size()));
        m_b.append(s);
        return *this;
    }
    /// The whole message, length first.
    std::string Done()
    {
        const uint32_t n = uint32_t(m_b.size() - 4);
        for (int i = 0; i < 4; ++i)
            m_b[size_t(i)] = char((n >> (8 * i)) & 0xFF);
        return std::move(m_b);
    }
    size_t PayloadSize() const { return m_b.size() - 4; }

private:
    std::string m_b;
};

/// Reads a payload; any short or oversized field clears ok.
class TReader {
public:
    explicit TReader(std::string_view payload) : m_p(payload) {}
    uint8_t U8()
    {
        if (m_p.empty()) {
            ok = false;
            return 0;
        }
        const uint8_t v = uint8_t(m_p[0]);
        m_p.remove_prefix(1);
        return v;
    }
    uint32_t U32()
    {
        if (m_p.size() < 4) {
            ok = false;
            m_p = {};
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(m_p[size_t(i)])) << (8 * i);
        m_p.remove_prefix(4);
        return v;
    }
    std::string Str(size_t max)
    {
        const uint32_t n = U32();
        if (!ok || n > max || n > m_p.size()) {
            ok = false;
            m_p = {};
            return {};
        }
        std::string s(m_p.substr(0, n));
        m_p.remove_prefix(n);
        return s;
    }
    /// True when everything was read and nothing is left over.
    bool Complete() const { return ok && m_p.empty(); }

    bool ok = true;

private:
    std::string_view m_p;
};

/// The path of the user's DDE folder (see WinDde.h); it is created and checked when a service's
/// socket path is made.
std::string FolderPath();

/// The socket path of a service name in the user's DDE folder, usable while this lives: a folder
/// whose full path does not fit a socket address is reached through a descriptor of it held here.
class TSocketPath {
public:
    TSocketPath() = default;
    /// Creates and checks the folder; Usable() is false, with errno set, when the folder cannot be
    /// used.
    explicit TSocketPath(std::string_view service);
    TSocketPath(TSocketPath&& other) noexcept;
    TSocketPath& operator=(TSocketPath&& other) noexcept;
    TSocketPath(const TSocketPath&) = delete;
    TSocketPath& operator=(const TSocketPath&) = delete;
    ~TSocketPath();

    bool Usable() const { return !m_path.empty(); }
    /// The socket's path for bind, connect and the file calls.
    const std::string& Path() const { return m_path; }
    /// The file beside the socket that registrants of the name lock.
    std::string LockPath() const;
    /// The socket address of Path().
    sockaddr_un Address() const;

private:
    int m_folder = -1;
    std::string m_path;
};

} // namespace dde_wire
