#pragma once
// The station programs' state changes on standard error, for a main thread that must never wait
// for it: that thread serves WSJT-X and JS8Call and takes the stop signal, so a standard error
// that nobody reads (a full pipe) must not stall it. Messages wait in a bounded queue while the
// pipe is full and go out, in order, once it drains.
#include <QSocketNotifier>
#include <QString>

#include <cstddef>
#include <string>

namespace tolvanic::cli {

class PendingStderr {
public:
    // Beyond this much waiting text new messages are dropped: nobody is reading them.
    static constexpr std::size_t kLimit = 64 * 1024;

    PendingStderr();

    // "tolvanic-cli: " and the text, as printMessage writes it.
    void print(const QString &text);

    std::size_t waiting() const { return m_pending.size(); }

private:
    void drain();

    std::string m_pending;
    QSocketNotifier m_writable;
};

} // namespace tolvanic::cli
