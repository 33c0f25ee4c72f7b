#pragma once
// A serial port as a byte source, over the platform's serial handle: every read is stamped with
// the monotonic clock and delivered whole.
#include "link/serial_handle.h"
#include "link/timers.h"
#include "serial/byte_source.h"
#include "serial/gpsd_endpoint.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tolvanic::link {

class SerialSource final : public ByteSource {
public:
    SerialSource(std::unique_ptr<SerialHandle> handle, Timers &timers);
    ~SerialSource() override;
    SerialSource(const SerialSource &) = delete;
    SerialSource &operator=(const SerialSource &) = delete;

    // The device of the next opening, and the COM number it was mapped from (0: given as a path),
    // for the explanation of a refusal.
    void setDevice(const std::string &path, int comNumber);
    // Off, a refused opening says only that: a retry once a second must not scan /proc or wait
    // for gpsd each time.
    void setExplainRefusals(bool on) { m_explainRefusals = on; }
    // Where gpsd is asked whether it holds a refused device.
    void setGpsdEndpoint(const GpsdEndpoint &endpoint) { m_gpsdToAsk = endpoint; }
    // The device of the current opening.
    const std::string &openPath() const { return m_openPath; }

    void open() override;
    void close() override;
    bool isOpen() const override { return m_handle->isOpen(); }
    void setSpeed(std::int32_t baud) override;
    std::string name() const override { return isOpen() ? m_openPath : m_path; }
    bool bytesWaiting() const override { return m_handle->isOpen() && m_handle->bytesWaiting(); }

private:
    void onReadable();
    // The loop's next turn serves the port again: bytes that waited while a handler ran.
    void serveLater();

    std::unique_ptr<SerialHandle> m_handle;
    Timers &m_timers;
    Timers::Id m_later = 0;
    std::string m_path;
    std::string m_openPath;
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_explainRefusals = true;
    GpsdEndpoint m_gpsdToAsk = defaultGpsdEndpoint();
    bool m_firstReadOfOpening = false;
    bool m_delivering = false;
    // Counts openings, closings and losses: a handler that closes the port stops the delivery
    // under way.
    std::uint64_t m_generation = 0;
};

} // namespace tolvanic::link
