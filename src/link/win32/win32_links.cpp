/*
 * Builds the Windows sockets, serial handles and share transport, each owned by its caller and
 * tied to the one EventLoop given to the constructor, which is kept by reference here and in the
 * timers and so must outlive this object.
 */
#include "link/win32/win32_links.h"

#include "link/win32/com_serial_handle.h"
#include "link/win32/share_transport.h"
#include "link/win32/winsock_datagram_socket.h"
#include "link/win32/winsock_stream_socket.h"

namespace tolvanic::link::win32 {

Win32Links::Win32Links(tolvanic::win32::EventLoop &loop) : m_loop(loop), m_timers(loop) {}

std::unique_ptr<DatagramSocket> Win32Links::newDatagramSocket()
{
    return std::make_unique<WinsockDatagramSocket>(m_loop);
}

std::unique_ptr<StreamSocket> Win32Links::newStreamSocket()
{
    return std::make_unique<WinsockStreamSocket>(m_loop);
}

std::unique_ptr<SerialHandle> Win32Links::newSerialHandle()
{
    return std::make_unique<ComSerialHandle>(m_loop);
}

std::unique_ptr<ShareTransport> Win32Links::newShareTransport(ShareEvents events)
{
    return std::make_unique<tolvanic::win32::ShareTransportWinsock>(m_loop, std::move(events));
}

} // namespace tolvanic::link::win32
