#include "link/posix/stream_socket.h"

#include "link/posix/error_text.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tolvanic::link::posix {

// The lookup thread is never waited for: a name server that never answers must hold up neither
// close() nor the program's end. It hands its result to the loop only while the socket still
// wants it; the socket's close() takes the reactor away under the same lock.
struct PosixStreamSocket::Lookup {
    std::mutex lock;
    Reactor *reactor = nullptr;
    PosixStreamSocket *socket = nullptr; // touched on the loop's thread only
};

PosixStreamSocket::~PosixStreamSocket()
{
    close();
    *m_self = nullptr;
}

void PosixStreamSocket::connect(const std::string &host, std::uint16_t port)
{
    close();
    m_phase = Phase::LookingUp;
    m_lastFailure.clear();
    const unsigned generation = ++m_generation;

    // A numeric address needs no name server: no thread for it.
    if (std::optional<SocketAddress> numeric = numericAddress(host, port)) {
        m_reactor.post([self = m_self, generation, address = *numeric] {
            PosixStreamSocket *socket = *self;
            if (socket && generation == socket->m_generation && socket->m_phase == Phase::LookingUp)
                socket->looked({address}, {});
        });
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    lookup->reactor = &m_reactor;
    lookup->socket = this;
    m_lookup = lookup;
    try {
        std::thread([lookup, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo *found = nullptr;
            const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
            std::vector<SocketAddress> addresses;
            for (const addrinfo *a = found; a; a = a->ai_next) {
                SocketAddress address;
                std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
                address.length = a->ai_addrlen;
                addresses.push_back(address);
            }
            if (found)
                ::freeaddrinfo(found);
            std::string failure = status == 0 ? std::string() : lookupErrorText(status);
            if (status == 0 && addresses.empty())
                failure = lookupErrorText(EAI_NONAME);
            const std::lock_guard guard(lookup->lock);
            if (lookup->reactor)
                lookup->reactor->post([lookup, addresses = std::move(addresses), failure = std::move(failure)]() mutable {
                    if (lookup->socket)
                        lookup->socket->looked(std::move(addresses), failure);
                });
        }).detach();
    } catch (const std::system_error &e) {
        // No thread to be had: told from the loop like any other failure.
        m_lookup.reset();
        fail(errorText(e.code().value()));
    }
}

void PosixStreamSocket::looked(std::vector<SocketAddress> addresses, const std::string &failure)
{
    m_lookup.reset();
    if (!failure.empty()) {
        fail(failure);
        return;
    }
    m_addresses = std::move(addresses);
    tryNext();
}

void PosixStreamSocket::tryNext()
{
    closeSocket();
    while (!m_addresses.empty()) {
        const SocketAddress address = m_addresses.front();
        m_addresses.erase(m_addresses.begin());
        m_fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_lastFailure = socketErrorText(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_phase = Phase::Connecting;
        if (::connect(m_fd, address.get(), address.length) == 0 || errno == EINPROGRESS) {
            // Even a connection made at once is reported from the loop, as writable.
            m_writeWatch = m_reactor.watch(m_fd, Reactor::Direction::Write, [this] { connectDone(); });
            return;
        }
        m_lastFailure = socketErrorText(errno);
        closeSocket();
    }
    fail(m_lastFailure.empty() ? socketErrorText(ECONNREFUSED) : m_lastFailure);
}

void PosixStreamSocket::connectDone()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        m_lastFailure = socketErrorText(error);
        tryNext();
        return;
    }
    m_reactor.unwatch(m_writeWatch);
    m_writeWatch = 0;
    m_addresses.clear();
    m_phase = Phase::Connected;
    m_readWatch = m_reactor.watch(m_fd, Reactor::Direction::Read, [this] {
        if (const auto readable = m_events.readable)
            readable();
    });
    watchWritable(m_wantWritable);
    if (const auto connected = m_events.connected)
        connected();
}

void PosixStreamSocket::fail(const std::string &reason)
{
    // Closed now; told from the loop, never from inside the caller's read() or write().
    const unsigned generation = m_generation;
    closeSocket();
    m_phase = Phase::Closed;
    m_addresses.clear();
    m_reactor.post([self = m_self, generation, reason] {
        PosixStreamSocket *socket = *self;
        if (!socket || generation != socket->m_generation)
            return;
        ++socket->m_generation; // once per connect()
        if (const auto closed = socket->m_events.closed)
            closed(reason);
    });
}

void PosixStreamSocket::close()
{
    ++m_generation;
    if (m_lookup) {
        const std::lock_guard guard(m_lookup->lock);
        m_lookup->reactor = nullptr;
        m_lookup->socket = nullptr;
    }
    m_lookup.reset();
    closeSocket();
    m_addresses.clear();
    m_phase = Phase::Closed;
    m_wantWritable = false;
}

void PosixStreamSocket::closeSocket()
{
    if (m_readWatch)
        m_reactor.unwatch(m_readWatch);
    if (m_writeWatch)
        m_reactor.unwatch(m_writeWatch);
    m_readWatch = m_writeWatch = 0;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::size_t PosixStreamSocket::read(char *buffer, std::size_t size)
{
    if (m_phase != Phase::Connected || size == 0)
        return 0;
    const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
    if (n > 0)
        return static_cast<std::size_t>(n);
    if (n == 0)
        fail(kRemoteClosed);
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        fail(socketErrorText(errno));
    return 0;
}

std::optional<std::size_t> PosixStreamSocket::write(std::string_view bytes)
{
    if (m_phase == Phase::Closed)
        return std::nullopt;
    // Not connected yet: nothing is taken, and a writable watch asked for now reports once it is.
    if (m_phase != Phase::Connected || bytes.empty())
        return std::size_t(0);
    const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return std::size_t(0);
    fail(socketErrorText(errno));
    return std::nullopt;
}

void PosixStreamSocket::watchWritable(bool watch)
{
    m_wantWritable = watch;
    if (m_phase != Phase::Connected)
        return;
    if (watch && !m_writeWatch) {
        m_writeWatch = m_reactor.watch(m_fd, Reactor::Direction::Write, [this] {
            if (const auto writable = m_events.writable)
                writable();
        });
    } else if (!watch && m_writeWatch) {
        m_reactor.unwatch(m_writeWatch);
        m_writeWatch = 0;
    }
}

void PosixStreamSocket::shutdownWrite()
{
    // What send() took is queued in the kernel, which sends it before this side's end.
    if (m_phase == Phase::Connected)
        ::shutdown(m_fd, SHUT_WR);
}

} // namespace tolvanic::link::posix
