/*
 * Makes new link objects, owned by the caller, on the one Reactor held by reference, which must
 * outlive this factory and the datagram sockets.
 */
#include "link/posix/posix_links.h"

#include "link/posix/datagram_socket.h"
#include "link/posix/serial_handle.h"
#include "link/posix/share_transport.h"
#include "link/posix/stream_socket.h"

namespace tolvanic::link::posix {

std::unique_ptr<DatagramSocket> PosixLinks::newDatagramSocket()
{
    // The new socket has no descriptor yet, so isOpen() starts false.
    return std::make_unique<PosixDatagramSocket>(m_reactor);
}

std::unique_ptr<StreamSocket> PosixLinks::newStreamSocket()
{
    return std::make_unique<PosixStreamSocket>(m_reactor);
}

std::unique_ptr<SerialHandle> PosixLinks::newSerialHandle()
{
    return std::make_unique<PosixSerialHandle>(m_reactor);
}

std::unique_ptr<ShareTransport> PosixLinks::newShareTransport(ShareEvents events)
{
    return std::make_unique<PosixShareTransport>(m_reactor, std::move(events));
}

} // namespace tolvanic::link::posix
