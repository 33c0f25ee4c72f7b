#include "link/posix/share_transport.h"

#include "link/posix/error_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>


namespace tolvanic::link::posix {

namespace {

// What the kernel holds for one client beyond the share's own queue: a client that stops
// reading costs at most this much more before its queue starts to fill.
constexpr int kSocketBytes = 16 * 1024;
// Connections waiting to be accepted; those past the share's limit are closed at once.
constexpr int kBacklog = 64;
// With no descriptor left to accept with, the listener rests this long instead of being
// reported ready at every turn.
constexpr int kOutOfDescriptorsMs = 200;

} // namespace

PosixShareTransport::~PosixShareTransport()
{
    while (!m_clients.empty())
        close(m_clients.begin()->first);
    closeListener();
}

std::string PosixShareTransport::listen(const ShareAddress &address)
{
    closeListener();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(address.port);
    const std::string host = address.host == "localhost" ? "127.0.0.1" : address.host;
    if (::inet_pton(AF_INET, host.c_str(), &local.sin_addr) != 1)
        return socketErrorText(EADDRNOTAVAIL);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return socketErrorText(errno);
    const int on = 1;
    // A share restarted at once takes its port back although the last one's connections linger.
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0 ||
        ::listen(m_listener, kBacklog) != 0) {
        const int error = errno;
        closeListener();
        return socketErrorText(error);
    }
    watchListener();
    return {};
}

void PosixShareTransport::watchListener()
{
    m_listenerPause = 0;
    if (m_listener >= 0 && !m_listenerWatch)
        m_listenerWatch = m_reactor.watch(m_listener, Reactor::Direction::Read, [this] {
            if (const auto readable = m_events.listenerReadable)
                readable();
        });
}

void PosixShareTransport::closeListener()
{
    if (m_listenerPause)
        m_reactor.cancel(m_listenerPause);
    m_listenerPause = 0;
    if (m_listenerWatch)
        m_reactor.unwatch(m_listenerWatch);
    m_listenerWatch = 0;
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

std::optional<int> PosixShareTransport::accept()
{
    if (m_listener < 0)
        return std::nullopt;
    int fd = -1;
    do
        fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (fd < 0) {
        if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && m_listenerWatch) {
            m_reactor.unwatch(m_listenerWatch);
            m_listenerWatch = 0;
            m_listenerPause = m_reactor.after(kOutOfDescriptorsMs, [this] { watchListener(); });
        }
        return std::nullopt;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBytes, sizeof kSocketBytes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int id = m_nextId++;
    Client client{fd};
    // A close or a failure shows as a drain that finds the client gone.
    client.readWatch = m_reactor.watch(fd, Reactor::Direction::Read, [this, id] {
        if (const auto readable = m_events.clientReadable)
            readable(id);
    });
    m_clients.emplace(id, client);
    return id;
}

std::optional<std::size_t> PosixShareTransport::send(int client, std::string_view bytes)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return std::nullopt;
    if (bytes.empty())
        return std::size_t(0);
    const ssize_t n = ::send(it->second.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return std::size_t(0);
    return std::nullopt;
}

std::optional<std::size_t> PosixShareTransport::drain(int client, std::size_t limit)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return std::nullopt;
    if (limit == 0)
        return std::size_t(0);
    m_drained.resize(limit);
    const ssize_t n = ::recv(it->second.fd, m_drained.data(), limit, MSG_DONTWAIT);
    if (n > 0)
        return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return std::size_t(0);
    return std::nullopt; // closed by the client, or failed
}

void PosixShareTransport::close(int client)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    if (it->second.readWatch)
        m_reactor.unwatch(it->second.readWatch);
    if (it->second.writeWatch)
        m_reactor.unwatch(it->second.writeWatch);
    ::close(it->second.fd);
    m_clients.erase(it);
}

void PosixShareTransport::watchWritable(int client, bool watch)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    Client &c = it->second;
    if (watch && !c.writeWatch) {
        c.writeWatch = m_reactor.watch(c.fd, Reactor::Direction::Write, [this, client] {
            if (const auto writable = m_events.clientWritable)
                writable(client);
        });
    } else if (!watch && c.writeWatch) {
        m_reactor.unwatch(c.writeWatch);
        c.writeWatch = 0;
    }
}

} // namespace tolvanic::link::posix
