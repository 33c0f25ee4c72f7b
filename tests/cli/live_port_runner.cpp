// runLivePort in a process of its own, as the console front end calls it:
// live_port_runner PORT [BAUD]. Prints "line: <sentence>" per line and "error: <what>" for a
// line whose handling threw (a sentence "THROW" throws).
#include "core/errors.h"
#include "cli/live_port.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    tolvanic::LivePortOptions options;
    options.port = QString::fromLocal8Bit(argv[1]);
    if (argc > 2)
        options.baud = std::atoi(argv[2]);
    tolvanic::LineAssembly lines;
    lines.setDecodeHandler([](const std::string &sentence) {
        if (sentence == "THROW")
            throw tolvanic::ConversionError("boom");
        std::printf("line: %s\n", sentence.c_str());
    });
    const int status = tolvanic::runLivePort(options, tolvanic::ComPortMap(), lines, [](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                std::printf("error: %s\n", e.what());
            }
        }
        std::fflush(stdout);
    });
    std::printf("status: %d\n", status);
    return status;
}
