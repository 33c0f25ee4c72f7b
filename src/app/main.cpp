// Tolvanic: the window that turns a GPS receiver's sentences into a Maidenhead locator.
#include "app/main_window.h"
#include "app/signal_close.h"
#include "app/single_instance.h"
#include "serial/settings_file.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvanic"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tolvanic"));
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
    tolvanic::SignalClose signals_;
    QObject::connect(&signals_, &tolvanic::SignalClose::closeRequested, &window, &tolvanic::MainWindow::closeBySignal);
    QObject::connect(&instance, &tolvanic::SingleInstance::comeForwardRequested, &window,
                     &tolvanic::MainWindow::comeForward);
    window.show();
    return app.exec();
}
