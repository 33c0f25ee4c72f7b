#pragma once
// The receiver shared over TCP on Linux, for the window and the console alike: the share's
// decisions (SentenceShare) on Qt Network's sockets, served by the thread's event loop.
//
//   ReceiverShare share(say);
//   connect(&share, &ReceiverShare::countChanged, ...);   // show share.stateLine()
//   share.start(address);
//   ... for every received line: share.sentence(line);
#include "station/sentence_share.h"

#include <QObject>
#include <QTcpServer>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;

namespace tolvanic {

class ReceiverShare : public QObject, private ShareTransport {
    Q_OBJECT
public:
    // `say`: the share's messages (listening, a client dropped, why it cannot listen).
    explicit ReceiverShare(std::function<void(const std::string &)> say, QObject *parent = nullptr,
                           ShareLimits limits = {});
    ~ReceiverShare() override;

    // See SentenceShare::start; false, with the reason said, when it cannot listen.
    bool start(const ShareAddress &address) { return m_share.start(address); }
    void stop() { m_share.stop(); }
    bool listening() const { return m_share.listening(); }
    void sentence(std::string_view line) { m_share.sentence(line); }

    std::size_t clientCount() const { return m_share.clientCount(); }
    std::string stateText() const { return m_share.stateText(); }
    std::string stateLine() const { return m_share.stateLine(); }
    quint16 localPort() const { return m_server.serverPort(); }

signals:
    // A program connected or went.
    void countChanged();

private:
    std::string listen(const ShareAddress &address) override;
    void closeListener() override;
    std::optional<int> accept() override;
    std::optional<std::size_t> send(int client, std::string_view bytes) override;
    std::optional<std::size_t> drain(int client, std::size_t limit) override;
    void close(int client) override;
    void watchWritable(int client, bool watch) override;

    QTcpServer m_server;
    std::map<int, QTcpSocket *> m_sockets;
    int m_nextId = 1;
    std::size_t m_drainBytes;
    std::vector<char> m_drained; // where what clients send is read, and forgotten
    SentenceShare m_share;
};

} // namespace tolvanic
