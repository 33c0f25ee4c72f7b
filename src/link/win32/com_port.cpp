#include "link/win32/com_port.h"

#include "core/clock.h"

#include <string>

#include <windows.h>

namespace tolvanic::win32 {

namespace {

constexpr DWORD kReadBytes = 4096;
// The read timeouts end an empty read after this long. A read of no bytes that ends much
// sooner, again and again, is a device that has gone: a pseudo-terminal whose writer closed
// under Wine, or a driver that completes every read at once after its device was pulled.
constexpr DWORD kReadTimeoutMs = 1000;
constexpr std::int64_t kEarlyEmptyReadMs = kReadTimeoutMs / 2;
constexpr int kEarlyEmptyReadsForLoss = 3;

} // namespace

struct ComPort::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr; // manual reset, one for the life of the ComPort
    OVERLAPPED overlapped{};
    bool pending = false;     // a read is under way, or finished and not yet collected
    DWORD startError = 0;     // the read could not even be started
    std::int64_t readStartMs = 0;
    int earlyEmptyReads = 0;
    DWORD lastError = 0;
    char buffer[kReadBytes];
};

ComPort::ComPort() : m_state(new State) {}

ComPort::~ComPort()
{
    close();
    if (m_state->event)
        ::CloseHandle(m_state->event);
    delete m_state;
}

namespace {

// 8N1, no flow control of any kind, DTR and RTS raised: what a receiver on a USB serial
// converter or a plain UART expects.
DWORD applyLineSettings(HANDLE h, int baud)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return ::GetLastError();
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return ::SetCommState(h, &dcb) ? 0 : ::GetLastError();
}

// How much the next read asks for: what has come already, or one byte when nothing has. Windows
// ends a read with these timeouts at once with whatever is there, but Wine ends an overlapped
// read only when it is full: a larger read would hold the bytes of a burst until the next bursts
// have filled it, and the last ones before a silence for ever. A read of what is there, or of the
// first byte to come, ends as soon as there is anything on both.
DWORD readSize(HANDLE h)
{
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(h, &errors, &status) && status.cbInQue > 0)
        return status.cbInQue < kReadBytes ? status.cbInQue : kReadBytes;
    return 1;
}

} // namespace

unsigned long ComPort::open(int comNumber, int baud)
{
    close();
    State &s = *m_state;
    s.lastError = 0;
    const std::wstring path = L"\\\\.\\COM" + std::to_wstring(comNumber);
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    DWORD error = applyLineSettings(h, baud);
    // Return at once with what has come; with nothing, wait for the first byte, at most a second.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, kReadTimeoutMs, 0, 0};
    if (!error && !::SetCommTimeouts(h, &timeouts))
        error = ::GetLastError();
    if (!error && !s.event && !(s.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)))
        error = ::GetLastError();
    if (error) {
        ::CloseHandle(h);
        return error;
    }
    s.handle = h;
    s.earlyEmptyReads = 0;
    startRead();
    return 0;
}

unsigned long ComPort::setBaud(int baud)
{
    if (!isOpen())
        return 0;
    return applyLineSettings(m_state->handle, baud);
}

void ComPort::startRead()
{
    State &s = *m_state;
    ::ResetEvent(s.event);
    s.overlapped = OVERLAPPED{};
    s.overlapped.hEvent = s.event;
    s.readStartMs = monotonicMilliseconds();
    s.startError = 0;
    s.pending = true;
    if (::ReadFile(s.handle, s.buffer, readSize(s.handle), nullptr, &s.overlapped)) {
        // Done already: collect() takes the result. The system sets the event for it as well;
        // the owner's wait must not depend on that.
        ::SetEvent(s.event);
        return;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING)
        return;
    // The owner learns of it through the event, as of any other end of a read.
    s.pending = false;
    s.startError = error;
    ::SetEvent(s.event);
}

void ComPort::close()
{
    State &s = *m_state;
    if (s.handle == INVALID_HANDLE_VALUE)
        return;
    if (s.pending) {
        // The read writes into our buffer until it has ended: wait for the cancellation.
        DWORD n = 0;
        ::CancelIoEx(s.handle, &s.overlapped);
        ::GetOverlappedResult(s.handle, &s.overlapped, &n, TRUE);
        s.pending = false;
    }
    ::CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
    ::ResetEvent(s.event);
}

bool ComPort::isOpen() const
{
    return m_state->handle != INVALID_HANDLE_VALUE;
}

void *ComPort::readEvent() const
{
    return isOpen() ? m_state->event : nullptr;
}

unsigned long ComPort::lastError() const
{
    return m_state->lastError;
}

ComPort::Read ComPort::lost(unsigned long error)
{
    close();
    m_state->lastError = error;
    return Read::Lost;
}

ComPort::Read ComPort::collect(std::string &bytes)
{
    State &s = *m_state;
    if (!isOpen())
        return Read::Nothing;
    if (!s.pending)
        return lost(s.startError);
    DWORD n = 0;
    if (!::GetOverlappedResult(s.handle, &s.overlapped, &n, FALSE)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return Read::Nothing; // not ours: the read is still under way
        s.pending = false;
        // A read timeout ends the read with no bytes; some drivers call it an error.
        // A pulled USB receiver ends the pending read with ERROR_ACCESS_DENIED,
        // ERROR_BAD_COMMAND, ERROR_OPERATION_ABORTED, ERROR_DEVICE_REMOVED or the like.
        if (error != ERROR_SEM_TIMEOUT)
            return lost(error);
        n = 0;
    }
    s.pending = false;
    if (n > 0) {
        bytes.append(s.buffer, n);
        s.earlyEmptyReads = 0;
        startRead();
        return Read::Bytes;
    }
    if (monotonicMilliseconds() - s.readStartMs < kEarlyEmptyReadMs) {
        if (++s.earlyEmptyReads >= kEarlyEmptyReadsForLoss)
            return lost(0);
    } else {
        s.earlyEmptyReads = 0; // the read timed out: the line is quiet
    }
    startRead();
    return Read::Nothing;
}

bool ComPort::bytesWaiting() const
{
    State &s = *m_state;
    if (!isOpen())
        return false;
    DWORD n = 0;
    if (s.pending && ::GetOverlappedResult(s.handle, &s.overlapped, &n, FALSE) && n > 0)
        return true;
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(s.handle, &errors, &status) && status.cbInQue > 0;
}

std::string systemMessage(unsigned long error)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring wide = length ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    // Windows ends its sentences with a full stop and a line end; ours go inside a message.
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    if (wide.empty())
        return "error " + std::to_string(error);
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace tolvanic::win32
