// The Windows side of the link seam under Wine, on the EventLoop the programs run: a source that
// is always ready leaves the others, the timers, posted work and the window's messages their
// turn; sockets that flood are read a bounded amount per turn; a multicast group is heard and
// the port's other traffic is not; a connection is made to a name's second address, ends with
// the system's reason, and tells nothing after close(); a COM port that floods (COM1, fed by
// the test's script) is read a bounded amount per turn.
//   link-seam.exe CASE...   (loop, datagram, group, stream, serial); prints "FAIL ..." and
//   exits 1 on the first failure.
#include "core/errors.h"
#include "link/win32/event_loop.h"
#include "link/win32/win32_links.h"
#include "link/win32/winsock.h"
#include "link/win32/winsock_datagram_socket.h"
#include "link/win32/winsock_stream_socket.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

using tolvanic::link::Datagram;
using tolvanic::link::DatagramPeer;
using tolvanic::link::SerialHandle;
using tolvanic::link::SerialOpening;
using tolvanic::link::StreamSocket;
using tolvanic::link::win32::Win32Links;
using tolvanic::link::win32::WinsockDatagramSocket;
using tolvanic::link::win32::WinsockStreamSocket;
using tolvanic::win32::EventLoop;

namespace {

// wmain sets this before each case runs, so the FAIL line of check() can name the case it happened
// in.
std::string g_case;

// Returns only when `ok` holds, so the lines after a check may rely on what it tested. `what` is
// built by the caller even when the check passes, so the message must be valid to build in both
// outcomes.
void check(bool ok, const std::string &what)
{
    if (ok)
        return;
    std::printf("FAIL %s: %s\n", g_case.c_str(), what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

// A plain blocking socket of the test's own, the far side of what the links open.
struct PeerSocket {
    SOCKET s = INVALID_SOCKET;
    // socket() fails until Winsock has been started, so wmain starts it before the first case.
    PeerSocket(int type, int protocol) : s(::socket(AF_INET, type, protocol)) { check(s != INVALID_SOCKET, "peer socket"); }
    // The handle may already be closed: Server closes its listener early and leaves INVALID_SOCKET
    // here, which keeps this from closing the same handle twice.
    ~PeerSocket()
    {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
    }
};

// Takes the port in host order and stores it in network order. The address has to be numeric, as
// inet_pton looks no names up; port 0, when bound, lets the system choose one.
sockaddr_in ipv4(const char *address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// Asks the system which port a socket bound to port 0 was given, and returns it in host order. On
// a socket that is not bound the zeroed address stays as it is and the result is 0.
std::uint16_t boundPort(SOCKET s)
{
    sockaddr_in a{};
    int length = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length);
    return ntohs(a.sin_port);
}

// Runs the loop at most `ms`, or until quit(): whether it ended before the limit.
bool runFor(EventLoop &loop, int ms, bool withMessages = false)
{
    std::atomic<bool> late = false;
    // The limit is itself a timer on the loop under test. It sets `late` before it quits, and that
    // flag is all that tells a timeout from a quit() by the case's own handlers.
    const int limit = loop.after(ms, [&] {
        late = true;
        loop.quit();
    });
    loop.run(nullptr, withMessages);
    // When the case quit early the limit is still pending. Its callback refers to `late` in this
    // frame, so left in place it would fire during a later run of the same loop and write to a
    // variable that is gone.
    loop.cancel(limit);
    return !late;
}

LRESULT CALLBACK countMessages(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // Only WM_APP reads the counter's address from the window's user data. The messages sent while
    // the window is being created arrive before that address is set, and they go to
    // DefWindowProcW.
    if (message == WM_APP) {
        ++*reinterpret_cast<int *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

void loopCase()
{
    EventLoop loop;
    // Always signalled, as a socket under a flood is.
    const HANDLE flood = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // Auto-reset and not signalled: one SetEvent releases one wait and the event then clears
    // itself. That is why `otherTurns` can be checked for exactly 1, where `flood`, a manual-reset
    // event, stays signalled throughout.
    const HANDLE other = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int floodTurns = 0;
    int otherTurns = 0;
    int messages = 0;
    bool posted = false;
    bool timer = false;
    // The busy handle is registered before the other one. WaitForMultipleObjects reports the
    // lowest signalled index, so a loop that served only that one each turn could starve whatever
    // was registered later.
    loop.watch(flood, [&] { ++floodTurns; });
    loop.watch(other, [&] { ++otherTurns; });

    WNDCLASSW kind{};
    kind.lpfnWndProc = countMessages;
    kind.hInstance = ::GetModuleHandleW(nullptr);
    kind.lpszClassName = L"LinkSeamMessages";
    ::RegisterClassW(&kind);
    // A message-only window is never shown and gets no broadcasts, but posted messages reach it
    // through the thread's queue, which is the path tested here.
    const HWND window = ::CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          kind.hInstance, nullptr);
    check(window != nullptr, "a message window");
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&messages));

    // Ends the run once all four sources have had a turn. If one of them starves, the 3000 ms
    // limit ends it instead, and the checks afterwards say which one.
    const auto done = [&] {
        if (otherTurns > 0 && messages > 0 && posted && timer)
            loop.quit();
    };
    loop.every(5, done);
    loop.after(20, [&] {
        timer = true;
        ::SetEvent(other);
        ::PostMessageW(window, WM_APP, 0, 0);
        // join() blocks the loop's own thread until post() has returned, so a post() that waited
        // for its work to run would hang here. The work can only run in a later step, after this
        // timer callback is over.
        std::thread([&loop, &posted] { loop.post([&posted] { posted = true; }); }).join();
    });
    const bool inTime = runFor(loop, 3000, true);
    check(timer, "a timer ran beside a handle signalled at every turn");
    check(otherTurns == 1, "another handle was served once, not " + std::to_string(otherTurns) + " times");
    check(posted, "work posted from another thread ran");
    check(messages == 1, "the window's message was dispatched");
    check(inTime && floodTurns > 0, "the busy handle was served too");
    ::DestroyWindow(window);
    ::CloseHandle(flood);
    ::CloseHandle(other);
}

void datagramCase()
{
    EventLoop loop;
    Win32Links links(loop);
    const auto socket = links.newDatagramSocket();
    // bind() returns the reason for a refusal, and an empty string means success. Port 0 leaves
    // the choice to the system, and localPort() then tells it.
    check(socket->bind("127.0.0.1", 0).empty(), "bind to the loopback");
    const std::uint16_t port = socket->localPort();
    check(port != 0, "a port was given");

    int turns = 0;
    int heard = 0;
    int mostInATurn = 0;
    DatagramPeer sender;
    socket->onReadable([&] {
        ++turns;
        int n = 0;
        // Reads until receive() gives nothing. The sender never pauses, so it is the socket's own
        // limit per turn that has to end this loop and hand control back to the event loop.
        while (const std::optional<Datagram> d = socket->receive()) {
            ++n;
            sender = d->from;
        }
        heard += n;
        mostInATurn = std::max(mostInATurn, n);
    });
    int ticks = 0;
    loop.every(20, [&] { ++ticks; });

    // Shared with the flooding thread, hence atomic. It is set before the join, as the thread has
    // no other way out of its sending loop.
    std::atomic<bool> stop = false;
    std::thread flood([&] {
        PeerSocket out(SOCK_DGRAM, IPPROTO_UDP);
        const sockaddr_in to = ipv4("127.0.0.1", port);
        while (!stop)
            ::sendto(out.s, "flood", 5, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    });
    // Nothing in this case calls quit(), so the run lasts its full 1500 ms and the result has no
    // use.
    runFor(loop, 1500);
    stop = true;
    flood.join();
    // More than one turn's limit must have been heard in all. This shows that datagrams left over
    // when a turn ends are picked up by a later one, not only that a single turn is bounded.
    check(heard > WinsockDatagramSocket::kDatagramsPerTurn, "the flood was heard (" + std::to_string(heard) + ")");
    check(mostInATurn <= WinsockDatagramSocket::kDatagramsPerTurn,
          "a turn took " + std::to_string(mostInATurn) + " datagrams");
    // 75 ticks were due; a loop held by the socket gives none.
    check(ticks >= 10, "the timer ticked " + std::to_string(ticks) + " times under the flood");
    check(sender.address == "127.0.0.1" && sender.port != 0, "the sender is " + sender.address);

    // Answers go out without blocking, to the address heard.
    PeerSocket peer(SOCK_DGRAM, IPPROTO_UDP);
    // The peer is bound before the answer is sent, so the system queues the datagram for it and
    // the blocking recv() below finds it even if it arrived first.
    const sockaddr_in own = ipv4("127.0.0.1", 0);
    ::bind(peer.s, reinterpret_cast<const sockaddr *>(&own), sizeof own);
    socket->send({"127.0.0.1", boundPort(peer.s)}, "answer");
    char got[16] = {};
    const int n = ::recv(peer.s, got, sizeof got, 0);
    check(n == 6 && std::string(got, 6) == "answer", "the answer arrived");

    const auto second = links.newDatagramSocket();
    const std::string refusal = second->bind("127.0.0.1", port);
    // A single address is not shared between sockets, unlike a multicast group, whose second
    // listener is let in by the group case.
    check(!refusal.empty() && !second->isOpen(), "a port in use is refused, with the reason: '" + refusal + "'");
    check(!links.newDatagramSocket()->bind("localhost", 0).empty(), "only a numeric address is bound");
}

void groupCase()
{
    EventLoop loop;
    Win32Links links(loop);
    const auto socket = links.newDatagramSocket();
    const std::string group = "239.255.77.1";
    // A free port of the system's choosing, then the group on it.
    std::uint16_t port = 0;
    {
        PeerSocket probe(SOCK_DGRAM, IPPROTO_UDP);
        const sockaddr_in any = ipv4("0.0.0.0", 0);
        ::bind(probe.s, reinterpret_cast<const sockaddr *>(&any), sizeof any);
        // The probe closes at the end of this block, which frees the port before the group is
        // bound to it.
        port = boundPort(probe.s);
    }
    const std::string refusal = socket->bind(group, port);
    check(refusal.empty(), "the group is listened to: " + refusal);
    // A second listener of the group shares the port.
    const auto beside = links.newDatagramSocket();
    // `beside` stays open to the end of the case, so the first listener must hear the group while
    // sharing the port.
    check(beside->bind(group, port).empty(), "a second listener of the group shares its port");

    std::vector<std::string> heard;
    socket->onReadable([&] {
        while (const std::optional<Datagram> d = socket->receive())
            heard.push_back(d->bytes);
    });
    PeerSocket out(SOCK_DGRAM, IPPROTO_UDP);
    // Sends the group's datagram out through the loopback interface, so the case does not depend
    // on a network card or a route for multicast.
    const in_addr loopback = ipv4("127.0.0.1", 0).sin_addr;
    ::setsockopt(out.s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&loopback), sizeof loopback);
    // Same port as the group but a unicast address. It is sent first, so if the socket let it
    // through it would stand ahead of "group" in `heard`.
    const sockaddr_in direct = ipv4("127.0.0.1", port);
    const sockaddr_in toGroup = ipv4(group.c_str(), port);
    ::sendto(out.s, "direct", 6, 0, reinterpret_cast<const sockaddr *>(&direct), sizeof direct);
    const bool sent = ::sendto(out.s, "group", 5, 0, reinterpret_cast<const sockaddr *>(&toGroup), sizeof toGroup) == 5;
    check(sent, "a datagram to the group can be sent here");
    loop.every(10, [&] {
        if (!heard.empty())
            loop.quit();
    });
    runFor(loop, 2000);
    loop.after(200, [&] { loop.quit(); }); // what else may come
    loop.run(nullptr, false);
    // Compares the whole list, so a stray datagram, a second copy of the group's or none at all
    // each fail.
    check(heard == std::vector<std::string>{"group"},
          "only the group's datagram is heard (" + std::to_string(heard.size()) + " heard)");
}

// A listener of the test's own on 127.0.0.1: what each connection gets is `serve`'s.
struct Server {
    PeerSocket listener{SOCK_STREAM, IPPROTO_TCP};
    std::thread thread;
    std::uint16_t port = 0;

    // Binds and listens before the thread starts, so `port` is valid as soon as the constructor
    // returns and a client may connect before accept() is reached. One connection is served, then
    // the thread ends.
    template <typename Serve> explicit Server(Serve serve)
    {
        const sockaddr_in a = ipv4("127.0.0.1", 0);
        ::bind(listener.s, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        ::listen(listener.s, 4);
        port = boundPort(listener.s);
        thread = std::thread([this, serve] {
            // Closing the listener in the destructor makes a waiting accept() return
            // INVALID_SOCKET, which is how the thread ends when nobody has connected.
            const SOCKET c = ::accept(listener.s, nullptr, nullptr);
            if (c == INVALID_SOCKET)
                return;
            serve(c);
            ::closesocket(c);
        });
    }
    ~Server()
    {
        ::closesocket(listener.s);
        // Stops the PeerSocket destructor, which runs after this one, from closing the handle
        // again.
        listener.s = INVALID_SOCKET;
        // The listener has to be closed first, or this could wait for ever on accept(). It also
        // waits for `serve` to return, so `serve` must be able to end by itself.
        thread.join();
    }
};

void streamCase()
{
    EventLoop loop;
    Win32Links links(loop);

    // A peer that sends without end: read a bounded amount per turn, the timers served.
    std::atomic<bool> stop = false;
    {
        // The sending stops when `stop` is set or when send() fails because the client has closed.
        // `stop` is declared outside this block because the thread reads it until the Server's
        // destructor has joined it.
        Server garbage([&stop](SOCKET c) {
            const std::string chunk(64 * 1024, 'x');
            while (!stop && ::send(c, chunk.data(), static_cast<int>(chunk.size()), 0) > 0) {
            }
        });
        const auto socket = links.newStreamSocket();
        std::size_t total = 0;
        std::size_t mostInATurn = 0;
        bool connected = false;
        int events = 0;
        int ticks = 0;
        loop.every(20, [&] { ++ticks; });
        StreamSocket::Events on;
        on.connected = [&] { connected = true; };
        on.readable = [&] {
            char buffer[4096];
            std::size_t turn = 0;
            while (const std::size_t n = socket->read(buffer, sizeof buffer))
                turn += n;
            total += turn;
            mostInATurn = std::max(mostInATurn, turn);
            // 32 MiB is 33554432 bytes. The socket is closed from inside its own readable handler,
            // so close() is also tested while the socket is still delivering an event.
            if (total >= 32u * 1024 * 1024) {
                socket->close();
                loop.quit();
            }
        };
        on.closed = [&](const std::string &) { ++events; };
        socket->setEvents(on);
        // "localhost" may name ::1 first, where nothing listens: the next address is tried.
        socket->connect("localhost", garbage.port);
        // connect() returns before the connection is made: the socket counts as open while it is
        // connecting, and isConnected() turns true later, from the loop.
        check(socket->isOpen() && !socket->isConnected(), "connecting, not yet connected");
        runFor(loop, 20000);
        stop = true;
        check(connected, "connected through the name's addresses");
        check(total >= 32u * 1024 * 1024, "read " + std::to_string(total) + " bytes");
        check(mostInATurn <= WinsockStreamSocket::kBytesPerTurn, "a turn read " + std::to_string(mostInATurn) + " bytes");
        // This run ends when the bytes are in, not at a set time, so only three ticks of 20 ms,
        // about 60 ms of running, are asked for.
        check(ticks >= 3, "the timer ticked " + std::to_string(ticks) + " times under the flood");
        // Runs the loop a little longer so that a closed event still queued when close() was
        // called would show up in `events`.
        loop.after(100, [&] { loop.quit(); });
        loop.run(nullptr, false);
        check(events == 0, "nothing is told after close()");
    }

    // The peer's end comes after what it sent; then the socket is closed.
    {
        // `serve` returns right after the send and Server then closes the connection, so the three
        // bytes and the end follow each other closely.
        Server bye([](SOCKET c) { ::send(c, "bye", 3, 0); });
        const auto socket = links.newStreamSocket();
        std::string got;
        std::string reason;
        StreamSocket::Events on;
        on.readable = [&] {
            char buffer[16];
            // Appends, because a stream may hand over "bye" in more than one piece.
            while (const std::size_t n = socket->read(buffer, sizeof buffer))
                got.append(buffer, n);
        };
        // Quitting here makes runFor() return true only if the end was told within the limit.
        // Nothing is read afterwards, so `got` must be complete by now.
        on.closed = [&](const std::string &why) {
            reason = why;
            loop.quit();
        };
        socket->setEvents(on);
        socket->connect("127.0.0.1", bye.port);
        check(runFor(loop, 5000), "the end was told");
        check(got == "bye", "read '" + got + "' before the end");
        check(reason == "the peer closed the connection", "the end's reason: " + reason);
        check(!socket->isOpen(), "closed at the end");
    }

    // Nobody listens: the system's reason, once.
    {
        std::uint16_t port = 0;
        {
            // A port the system gave and took back: nothing listens there.
            PeerSocket taken(SOCK_STREAM, IPPROTO_TCP);
            const sockaddr_in a = ipv4("127.0.0.1", 0);
            ::bind(taken.s, reinterpret_cast<const sockaddr *>(&a), sizeof a);
            port = boundPort(taken.s);
        }
        const auto socket = links.newStreamSocket();
        // A list, not a single string, so that a second report of the same failure is seen.
        std::vector<std::string> reasons;
        StreamSocket::Events on;
        on.closed = [&](const std::string &why) {
            reasons.push_back(why);
            // Goes on for 300 ms after the refusal to give a repeated report time to arrive.
            loop.after(300, [&] { loop.quit(); });
        };
        socket->setEvents(on);
        socket->connect("127.0.0.1", port);
        runFor(loop, 10000);
        // The message is built even when the check passes, and an empty list has no front(), so
        // "none" stands in for it.
        check(reasons == std::vector<std::string>{"Connection refused"},
              "refused once, with the reason (" + (reasons.empty() ? std::string("none") : reasons.front()) + ")");
    }

    // Closed while the name is looked up: its answer is dropped.
    {
        const auto socket = links.newStreamSocket();
        int events = 0;
        StreamSocket::Events on;
        on.connected = [&] { ++events; };
        on.closed = [&](const std::string &) { ++events; };
        socket->setEvents(on);
        socket->connect("localhost", 9);
        // The loop has not run since connect(), so no result of the lookup can have been delivered
        // yet. The 500 ms run below gives the late answer its chance to cause an event.
        socket->close();
        check(!socket->isOpen(), "closed during the lookup");
        runFor(loop, 500);
        check(events == 0, "nothing is told of a lookup after close()");
    }
}

// COM1 is fed as fast as it is read by the test's script.
void serialCase()
{
    EventLoop loop;
    Win32Links links(loop);
    const auto port = links.newSerialHandle();
    SerialOpening missing;
    missing.comNumber = 9;
    try {
        port->open(missing);
        // check() ends the process rather than throwing, so an opening that wrongly succeeds
        // cannot be taken for the refusal caught below.
        check(false, "COM9 opened");
    } catch (const tolvanic::SerialError &e) {
        check(std::string(e.what()).find("COM9") != std::string::npos, std::string("the refusal names the port: ") + e.what());
    }

    SerialOpening com1;
    // Unescaped this is \\.\COM1, the Win32 device name. Here the port is given by its path, where
    // the missing one above was given by its number.
    com1.path = "\\\\.\\COM1";
    com1.baud = 115200;
    port->open(com1);
    check(port->isOpen(), "COM1 opened");
    std::size_t total = 0;
    std::size_t mostInATurn = 0;
    int ticks = 0;
    port->onReadable([&] {
        // A new string for each turn. Its size after the loop is the turn's total, which relies on
        // read() appending to it.
        std::string bytes;
        while (port->read(bytes) == SerialHandle::Read::Bytes) {
        }
        total += bytes.size();
        mostInATurn = std::max(mostInATurn, bytes.size());
    });
    loop.every(20, [&] { ++ticks; });
    runFor(loop, 3000);
    std::printf("serial: %zu bytes in 3 s, most %zu a turn\n", total, mostInATurn);
    // At no more than 4096 bytes a turn, passing 65536 takes at least 17 turns, so the port must
    // be served again and again under the flood.
    check(total > 64 * 1024, "read " + std::to_string(total) + " bytes of the flood");
    check(mostInATurn <= 4096, "a turn read " + std::to_string(mostInATurn) + " bytes");
    // 150 ticks fall due in the 3000 ms; ten are enough to show that the port does not hold the
    // loop.
    check(ticks >= 10, "the timer ticked " + std::to_string(ticks) + " times under the flood");
    // The script goes on feeding after the loop has stopped, so there should be unread bytes at
    // this point. After close() the same question must answer no.
    check(port->bytesWaiting(), "bytes wait under the flood");
    port->close();
    check(!port->isOpen() && !port->bytesWaiting(), "closed");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    tolvanic::win32::startWinsock();
    // Cases run in the order given, each with an event loop of its own. With no arguments nothing
    // runs and the exit status is 0.
    for (int i = 1; i < argc; ++i) {
        const std::wstring wide = argv[i];
        // Copies the wide characters one by one, which keeps the case names intact because they
        // are plain ASCII.
        g_case.assign(wide.begin(), wide.end());
        if (g_case == "loop")
            loopCase();
        else if (g_case == "datagram")
            datagramCase();
        else if (g_case == "group")
            groupCase();
        else if (g_case == "stream")
            streamCase();
        else if (g_case == "serial")
            serialCase();
        else
            check(false, "no such case");
        // Reached only when the case returned, since a failed check has already ended the process
        // with status 1.
        std::printf("ok %s\n", g_case.c_str());
        std::fflush(stdout);
    }
    return 0;
}
