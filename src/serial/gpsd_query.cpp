#include "serial/gpsd_query.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvanic {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

std::vector<Address> resolve(const std::string &host, std::uint16_t port, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *list = nullptr;
    std::vector<Address> addresses;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return addresses;
    for (const addrinfo *a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = static_cast<socklen_t>(a->ai_addrlen);
        address.family = a->ai_family;
        addresses.push_back(address);
    }
    ::freeaddrinfo(list);
    return addresses;
}

// The addresses of `host` by the deadline. A numeric address needs no resolver; a name goes to
// the system's resolver, which can take many seconds on an unanswering name server, on a thread
// of its own: a lookup that is late is left to end there by itself, and the question keeps to
// its limit.
std::vector<Address> addressesOf(const std::string &host, std::uint16_t port, Clock::time_point deadline)
{
    if (host.empty())
        return {};
    if (std::vector<Address> numeric = resolve(host, port, AI_NUMERICHOST); !numeric.empty())
        return numeric;
    auto found = std::make_shared<std::promise<std::vector<Address>>>();
    std::future<std::vector<Address>> answer = found->get_future();
    try {
        std::thread([found, host, port] { found->set_value(resolve(host, port, 0)); }).detach();
    } catch (const std::system_error &) {
        return {};
    }
    if (answer.wait_for(std::chrono::milliseconds(remainingMs(deadline))) != std::future_status::ready)
        return {};
    return answer.get();
}

// A descriptor that closes itself.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// Connected within the deadline, without blocking past it.
bool connectTo(Socket &socket, const Address &address, Clock::time_point deadline)
{
    socket.fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket.fd < 0)
        return false;
    if (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address.storage), address.length) == 0)
        return true;
    if (errno != EINPROGRESS || !waitFor(socket.fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

std::optional<std::vector<std::string>> gpsdDevices(const std::string &host, std::uint16_t port, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Socket socket;
    // In turn, as a connection to the name would: localhost may be ::1 first, where gpsd may not
    // listen.
    bool connected = false;
    for (const Address &address : addressesOf(host, port, deadline)) {
        Socket attempt;
        if (connectTo(attempt, address, deadline)) {
            std::swap(socket.fd, attempt.fd);
            connected = true;
            break;
        }
        if (remainingMs(deadline) == 0)
            break;
    }
    if (!connected)
        return std::nullopt;
    const std::string_view question = kGpsdDevicesQuestion;
    if (::send(socket.fd, question.data(), question.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(question.size()))
        return std::nullopt;
    std::string pending;
    char buffer[4096];
    while (waitFor(socket.fd, POLLIN, deadline)) {
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t lineFeed;
        while ((lineFeed = pending.find('\n')) != std::string::npos) {
            // The VERSION banner, or a WATCH report of a gpsd that another client set talking,
            // may come first.
            if (lineFeed < kGpsdMaxReplyLine)
                if (std::optional<std::vector<std::string>> devices = gpsdDevicesReply(std::string_view(pending).substr(0, lineFeed + 1)))
                    return devices;
            pending.erase(0, lineFeed + 1);
        }
        if (pending.size() >= kGpsdMaxReplyLine)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvanic
