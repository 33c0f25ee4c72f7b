#pragma once
// The port link as the window has it: the POSIX links served by a Qt loop, every read into a
// line assembly.
#include "app/qt_reactor.h"
#include "link/port_link.h"
#include "link/posix/posix_links.h"
#include "serial/line_assembly.h"

#include <exception>
#include <functional>
#include <utility>

namespace tolvanic::test {

struct QtLinks {
    QtReactor reactor;
    link::posix::PosixLinks links{reactor};
};

// Every read of the opening under way into `lines`; `afterLine`, when given, after each line with
// the exception that escaped it.
class LinesSink final : public link::PortSink {
public:
    explicit LinesSink(LineAssembly &lines, std::function<void(std::exception_ptr)> afterLine = {})
        : m_lines(lines), m_afterLine(std::move(afterLine))
    {
    }
    void portBytes(const std::optional<PortRead> &, std::string_view bytes, const std::function<bool()> &stillCurrent) override
    {
        m_lines.appendBytes(bytes, {m_afterLine, {}, stillCurrent});
    }

private:
    LineAssembly &m_lines;
    std::function<void(std::exception_ptr)> m_afterLine;
};

} // namespace tolvanic::test
