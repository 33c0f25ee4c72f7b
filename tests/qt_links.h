#pragma once
// The POSIX links served by the test's own Qt event loop, as the window serves them: the links
// under test and the Qt stand-ins for the station programs take turns in one loop, so that
// QTRY_COMPARE and QTest::qWait serve both.
#include "app/qt_reactor.h"
#include "link/posix/posix_links.h"

namespace tolvanic::test {

class QtLinks final : public link::LinkPlatform {
public:
    link::Timers &timers() override { return m_links.timers(); }
    std::unique_ptr<link::DatagramSocket> newDatagramSocket() override { return m_links.newDatagramSocket(); }
    std::unique_ptr<link::StreamSocket> newStreamSocket() override { return m_links.newStreamSocket(); }
    std::unique_ptr<link::SerialHandle> newSerialHandle() override { return m_links.newSerialHandle(); }
    std::unique_ptr<ShareTransport> newShareTransport(link::ShareEvents events) override
    {
        return m_links.newShareTransport(std::move(events));
    }

private:
    QtReactor m_reactor;
    link::posix::PosixLinks m_links{m_reactor};
};

} // namespace tolvanic::test
