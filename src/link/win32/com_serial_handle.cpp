#include "link/win32/com_serial_handle.h"

#include "core/errors.h"
#include "link/win32/com_port_texts.h"
#include "serial/com_port_map.h"

#include <optional>

namespace tolvanic::link::win32 {

namespace {

// "\\.\COM3" and "COM3" give 3.
std::optional<int> comNumberOfPath(const std::string &path)
{
    const std::string prefix = "\\\\.\\";
    return comNumberOf(path.starts_with(prefix) ? std::string_view(path).substr(prefix.size()) : std::string_view(path));
}

} // namespace

ComSerialHandle::~ComSerialHandle()
{
    close();
}

void ComSerialHandle::open(const SerialOpening &opening)
{
    close();
    const int comNumber = opening.comNumber ? opening.comNumber : comNumberOfPath(opening.path).value_or(0);
    m_path = ComPortMap::defaultDevicePath(comNumber);
    if (m_path.empty())
        throw SerialError((opening.path.empty() ? "COM" + std::to_string(comNumber) : opening.path) + " names no device");
    if (const unsigned long error = m_port.open(comNumber, opening.baud))
        throw SerialError(opening.explainRefusal ? tolvanic::win32::comPortRefusal(comNumber, error) : "Cannot open " + m_path);
    m_lossMessage.clear();
    // A new opening is read at once, also from inside a handler of the one before.
    m_readThisTurn = false;
    watch();
}

void ComSerialHandle::close()
{
    unwatch();
    m_port.close();
}

void ComSerialHandle::setSpeed(std::int32_t baud)
{
    if (const unsigned long error = m_port.setBaud(baud))
        throw SerialError(tolvanic::win32::comPortSpeedRefusal(m_path, baud, error));
}

void ComSerialHandle::onReadable(std::function<void()> readable)
{
    m_readable = std::move(readable);
}

SerialHandle::Read ComSerialHandle::read(std::string &bytes)
{
    // One finished read per turn: the next one may have finished at once, and a handler that
    // reads until Nothing would otherwise never hand the loop back under a flood.
    if (m_readThisTurn || !m_port.isOpen())
        return Read::Nothing;
    switch (m_port.collect(bytes)) {
    case tolvanic::win32::ComPort::Read::Bytes:
        m_readThisTurn = true;
        return Read::Bytes;
    case tolvanic::win32::ComPort::Read::Nothing:
        return Read::Nothing;
    case tolvanic::win32::ComPort::Read::Lost:
        break;
    }
    m_lossMessage = tolvanic::win32::comPortLoss(m_path, m_port.lastError());
    unwatch();
    return Read::Lost;
}

void ComSerialHandle::watch()
{
    m_watched = m_port.readEvent();
    if (m_watched)
        m_loop.watch(m_watched, [this] { ready(); });
}

void ComSerialHandle::unwatch()
{
    if (m_watched)
        m_loop.unwatch(m_watched);
    m_watched = nullptr;
}

void ComSerialHandle::ready()
{
    m_readThisTurn = false;
    if (m_readable) {
        m_readable();
        return;
    }
    // Nobody reads: the finished read is taken and dropped, or its event would wake every turn.
    std::string dropped;
    read(dropped);
}

} // namespace tolvanic::link::win32
