// The console's live port in a process of its own, on the loop and links the console runs it on:
// live_port_runner PORT [BAUD]. Prints "line: <sentence>" per line and "error: <what>" for a
// line whose handling threw (a sentence "THROW" throws), and "status: <n>" at the end.
#include "cli/live_port.h"
#include "cli/live_receiver.h"
#include "core/errors.h"
#include "link/posix/poll_loop.h"
#include "link/posix/posix_links.h"
#include "platform/stop_signals.h"
#include "serial/line_assembly.h"

#include <cstdio>
#include <cstdlib>

namespace {

class PrintedLines final : public tolvanic::cli::LiveReceiver {
public:
    PrintedLines()
    {
        m_lines.setDecodeHandler([](const std::string &sentence) {
            if (sentence == "THROW")
                throw tolvanic::ConversionError("boom");
            std::printf("line: %s\n", sentence.c_str());
        });
    }
    void portBytes(const std::optional<tolvanic::PortRead> &, std::string_view bytes,
                   const std::function<bool()> &stillCurrent) override
    {
        m_lines.appendBytes(bytes, {[](std::exception_ptr error) {
                                        if (error) {
                                            try {
                                                std::rethrow_exception(error);
                                            } catch (const std::exception &e) {
                                                std::printf("error: %s\n", e.what());
                                            }
                                        }
                                        std::fflush(stdout);
                                    },
                                    {}, stillCurrent});
    }
    void portOpened() override {}
    void sourceLost() override { m_lines.discardPartialLine(); }
    void secondTick() override {}

private:
    tolvanic::LineAssembly m_lines;
};

int run(int argc, char **argv)
{
    tolvanic::cli::LivePortOptions options;
    options.port = argv[1];
    if (argc > 2)
        options.baud = std::atoi(argv[2]);
    tolvanic::link::posix::PollLoop loop;
    tolvanic::link::posix::PosixLinks links(loop);
    PrintedLines lines;
    tolvanic::cli::LivePort port(links, tolvanic::ComPortMap(), lines, options);
    if (const int status = port.start())
        return status;
    const tolvanic::StopSignals stop;
    loop.watch(stop.readFd(), tolvanic::link::posix::Reactor::Direction::Read, [&loop] { loop.quit(0); });
    return loop.run();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const int status = run(argc, argv);
    std::printf("status: %d\n", status);
    return status;
}
