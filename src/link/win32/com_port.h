#pragma once
// One COM port, opened as a receiver is read: unshared, 8N1, no flow control, DTR and RTS raised,
// read with overlapped ReadFile and read timeouts {MAXDWORD, MAXDWORD, 1000}. WaitCommEvent is
// not used: Wine fails it at once on a pseudo-terminal, and a reader on ReadFile alone works on
// Windows and under Wine alike.
#include <string>

namespace tolvanic::win32 {

class ComPort {
public:
    ComPort();
    ~ComPort();
    ComPort(const ComPort &) = delete;
    ComPort &operator=(const ComPort &) = delete;

    // Opens \\.\COM<n> at `baud` and starts the first read. 0, or the Win32 error.
    unsigned long open(int comNumber, int baud);
    // On an open port at once. 0, or the Win32 error.
    unsigned long setBaud(int baud);
    void close();
    bool isOpen() const;

    // A HANDLE, signalled when the pending read has finished; null while closed.
    void *readEvent() const;
    enum class Read { Bytes, Nothing, Lost };
    // Appends what a finished read brought to `bytes` and starts the next one; never blocks.
    // Lost: the device went away (a USB receiver pulled out); the port is closed and
    // lastError() says why: the error that ended the read, or 0 when reads kept ending at once
    // with nothing (the device hung up).
    Read collect(std::string &bytes);
    // Whether bytes wait that collect() has not taken: a finished read, or bytes the driver holds.
    bool bytesWaiting() const;
    unsigned long lastError() const;

private:
    void startRead();
    Read lost(unsigned long error);

    struct State;
    State *m_state;
};

// The system's words for a Win32 error, UTF-8, without the full stop and line end Windows puts
// after them, to go inside a message.
std::string systemMessage(unsigned long error);

} // namespace tolvanic::win32
