// tolvanic.exe: the window on Windows, on the same window model, form and core as on Linux.
#include "link/win32/event_loop.h"
#include "platform/win32/wide_path.h"
#include "win32/command_line_answer.h"
#include "win32/main_window.h"
#include "win32/single_instance.h"
#include "win32/wide_text.h"
#include "window/command_line_help.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The options are 8-bit texts, as the window has always taken them.
std::vector<std::string> commandLineParameters()
{
    std::vector<std::string> parameters;
    int argc = 0;
    if (wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i)
            parameters.push_back(tolvanic::win32::wideToLatin1(argv[i]));
        ::LocalFree(argv);
    }
    return parameters;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    const std::vector<std::string> parameters = commandLineParameters();
    // Answered before the single instance: asking for help neither wakes a running window nor
    // opens one.
    switch (tolvanic::commandLineRequest(parameters)) {
    case tolvanic::CommandLineRequest::ShowHelp:
        tolvanic::win32::showCommandLineAnswer(tolvanic::windowHelpText());
        return 0;
    case tolvanic::CommandLineRequest::ShowVersion:
        tolvanic::win32::showCommandLineAnswer(tolvanic::windowVersionText());
        return 0;
    case tolvanic::CommandLineRequest::OpenWindow:
        break;
    }

    // Before any window, port, file or setting: a second start only wakes the first one.
    tolvanic::win32::SingleInstance instance;
    if (!instance.first()) {
        tolvanic::win32::SingleInstance::wakeFirst();
        return 0;
    }

    tolvanic::win32::EventLoop loop;
    tolvanic::win32::MainWindow window(parameters, loop);
    window.show(showCommand);
    return loop.run(nullptr, true);
}
