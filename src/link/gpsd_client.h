#pragma once
// gpsd as a byte source: a connection that asks gpsd to relay the receiver's raw NMEA and hands
// on the NMEA lines only; gpsd's own JSON reports are not receiver data and never reach the line
// assembly. The connection is made in the background: the source counts as open from the start,
// and ready or lost follows. A gpsd that hangs, or a connection that its host's reboot left half
// open, says nothing at all: a silence is answered with a question, and a question left
// unanswered is a loss.
#include "link/stream_socket.h"
#include "link/timers.h"
#include "serial/byte_source.h"
#include "serial/gpsd_endpoint.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvanic::link {

class GpsdClient final : public ByteSource {
public:
    // The request that turns on the relay of the receiver's sentences as they come.
    static constexpr const char *kWatchRequest = "?WATCH={\"enable\":true,\"nmea\":true}\n";
    // The question put to a silent gpsd; any gpsd answers it with its DEVICES list.
    static constexpr const char *kDevicesRequest = "?DEVICES;\n";
    // A line longer than this is no NMEA: it is dropped whole, and memory stays bounded.
    static constexpr std::size_t kMaxLineLength = 4096;
    // A receiver reports every second or so: a silence this long makes us ask gpsd.
    static constexpr int kQuietLimitMs = 10000;
    // How long gpsd has to answer the question, and a new connection to send gpsd's greeting.
    static constexpr int kAnswerLimitMs = 5000;

    GpsdClient(std::unique_ptr<StreamSocket> socket, Timers &timers);
    ~GpsdClient() override;
    GpsdClient(const GpsdClient &) = delete;
    GpsdClient &operator=(const GpsdClient &) = delete;

    // Where the next opening connects.
    void setEndpoint(const GpsdEndpoint &endpoint) { m_endpoint = endpoint; }
    const GpsdEndpoint &endpoint() const { return m_endpoint; }
    // Tests shorten the two limits above; they apply from the next silence on.
    void setSilenceLimits(int quietMs, int answerMs);

    void open() override;
    void close() override;
    bool isOpen() const override { return m_active; }
    bool isConnected() const { return m_socket->isConnected(); }
    void setSpeed(std::int32_t) override {} // gpsd sets the receiver's speed itself
    std::string name() const override;      // "gpsd at host:port"
    bool bytesWaiting() const override { return !m_pending.empty(); }

private:
    void onConnected();
    void onReadable();
    void onClosed(const std::string &reason);
    void onSilence();
    void take(const char *begin, const char *end, std::string &out);
    void appendNmea(std::string &out, const char *begin, const char *end);
    void takeReport(const char *begin, const char *end);
    void deliver(std::string lines);
    void send(const char *request);
    void flush();
    void startSilence(int ms);
    void stopSilence();
    // Closes and says the loss, once.
    void lose(const std::string &message);

    std::unique_ptr<StreamSocket> m_socket;
    Timers &m_timers;
    Timers::Id m_silence = 0; // the quiet limit, or the answer limit while an answer is awaited
    GpsdEndpoint m_endpoint{std::string(), kGpsdDefaultPort};
    GpsdEndpoint m_openEndpoint;
    std::string m_partial;     // the start of a line whose end has not come yet
    std::string m_outbox;      // what the socket has not taken yet
    std::string m_pending;     // lines that came while a delivery was under way
    bool m_discarding = false; // inside an over-long line, until its line feed
    bool m_wasConnected = false;
    bool m_active = false; // between open() and close() or the loss
    bool m_heard = false;  // gpsd has sent something on this connection
    bool m_awaitingAnswer = false;  // the greeting, or the answer to our question
    bool m_awaitingDevices = false; // our question's DEVICES list has not come yet
    bool m_saidNoReceiver = false;
    bool m_noReceiverNews = false; // found in the read under way, said at its end
    bool m_delivering = false;
    int m_quietLimitMs = kQuietLimitMs;
    int m_answerLimitMs = kAnswerLimitMs;
    // Counts openings and closings: a handler may close and open again in the middle of a read.
    std::uint64_t m_generation = 0;
};

} // namespace tolvanic::link
