#pragma once
// What a platform gives the links: its loop's timers and the sockets and serial handles served
// by that loop. POSIX implements it over a poll loop, or over the Qt window's own loop; Windows
// over its event loop. Everything above this is written once.
#include "link/datagram_socket.h"
#include "link/serial_handle.h"
#include "link/stream_socket.h"
#include "link/timers.h"
#include "station/sentence_share.h"

#include <functional>
#include <memory>

namespace tolvanic::link {

// The share's readiness, as the loop reports it (SentenceShare's listenerReadable, ...).
struct ShareEvents {
    std::function<void()> listenerReadable;
    std::function<void(int client)> clientReadable;
    std::function<void(int client)> clientWritable;
};

class LinkPlatform {
public:
    virtual ~LinkPlatform() = default;

    virtual Timers &timers() = 0;
    virtual std::unique_ptr<DatagramSocket> newDatagramSocket() = 0;
    virtual std::unique_ptr<StreamSocket> newStreamSocket() = 0;
    virtual std::unique_ptr<SerialHandle> newSerialHandle() = 0;
    // A listening socket and the connections it accepts, for the share.
    virtual std::unique_ptr<ShareTransport> newShareTransport(ShareEvents events) = 0;
};

} // namespace tolvanic::link
