// Tolvanic: the window that turns a GPS receiver's sentences into a Maidenhead locator.
#include "app/display_check.h"
#include "app/main_window.h"
#include "app/signal_close.h"
#include "app/single_instance.h"
#include "config/settings_file.h"
#include "platform/data_folder.h"
#include "window/command_line_help.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>

namespace {

QtMessageHandler qtMessageHandler = nullptr;

// Qt ends with an abort when its platform will not start (a display that does not answer, a
// missing plugin library); its own warnings have said why by then. The window ends with a word
// on what to use instead and status 1.
void endOnPlatformFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (qtMessageHandler)
            qtMessageHandler(type, context, message);
        return;
    }
    std::fputs(tolvanic::cannotOpenDisplayText("the window system did not start").c_str(), stderr);
    std::_Exit(1);
}

bool given(int argc, char *argv[], std::string_view word)
{
    return std::find(argv + 1, argv + argc, word) != argv + argc;
}

} // namespace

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

    const bool platformArgument = given(argc, argv, "-platform") || given(argc, argv, "--platform");
    const std::string noDisplay = tolvanic::displayMissing(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                                           std::getenv("WAYLAND_DISPLAY"), platformArgument);
    if (!noDisplay.empty()) {
        std::fputs(tolvanic::cannotOpenDisplayText(noDisplay).c_str(), stderr);
        return 1;
    }
    qtMessageHandler = qInstallMessageHandler(endOnPlatformFailure);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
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

    // The desktop menu starts the window in the home folder: its files go to a folder of their
    // own. Started from a terminal, they go to the working directory.
    if (given(argc, argv, "--data-folder")) {
        const std::string folder = tolvanic::userDataFolder("tolvanic");
        const std::string why =
            folder.empty() ? std::string("HOME is not an absolute path") : tolvanic::enterFolder(folder);
        if (!why.empty())
            std::fprintf(stderr, "tolvanic: cannot use the data folder: %s; files go to the working directory\n",
                         why.c_str());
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
