// Tolvanic: the window that turns a GPS receiver's sentences into a Maidenhead locator.
#include "app/main_window.h"
#include "app/signal_close.h"
#include "app/single_instance.h"
#include "config/settings_file.h"
#include "window/command_line_help.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>
#include <system_error>

int main(int argc, char *argv[])
{
    // Answered before the application exists: no display is needed to ask for help.
    switch (tolvanic::commandLineRequest(std::vector<std::string>(argv + 1, argv + argc))) {
    case tolvanic::CommandLineRequest::ShowHelp:
        std::fputs(tolvanic::windowHelpText().c_str(), stdout);
        return 0;
    case tolvanic::CommandLineRequest::ShowVersion:
        std::fputs(tolvanic::windowVersionText().c_str(), stdout);
        return 0;
    case tolvanic::CommandLineRequest::OpenWindow:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvanic"));
    // No display name: Qt would append it to every window title, and the caption is exact.
    QApplication::setDesktopFileName(QStringLiteral("tolvanic"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tolvanic")));

    // Before any window, port, file or setting: a second start only wakes the first one.
    tolvanic::SingleInstance instance(QApplication::applicationFilePath());
    if (!instance.becomeFirst()) {
        instance.askFirstToComeForward();
        return 0;
    }

    std::vector<std::string> parameters;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        parameters.push_back(args[i].toLatin1().toStdString());

    tolvanic::MainWindow window({parameters, tolvanic::settingsFilePath(), QApplication::applicationFilePath()});
    std::unique_ptr<tolvanic::SignalClose> signalClose;
    try {
        signalClose = std::make_unique<tolvanic::SignalClose>();
        QObject::connect(signalClose.get(), &tolvanic::SignalClose::closeRequested, &window,
                         &tolvanic::MainWindow::closeBySignal);
    } catch (const std::system_error &) {
        // No pipe to be had: the signals keep their default action and end the program at once.
    }
    QObject::connect(&instance, &tolvanic::SingleInstance::comeForwardRequested, &window,
                     &tolvanic::MainWindow::comeForward);
    window.show();
    return app.exec();
}
