#pragma once
// The one window as Qt draws it: builds the form, draws what the window model tells it
// (WindowView) and hands the controls' events and its timers' ticks to the model, which decides.
#include "app/form_widgets.h"
#include "core/clock.h"
#include "link/link_platform.h"
#include "serial/com_port_map.h"
#include "serial/port_names.h"
#include "window/height_limits.h"
#include "window/window_model.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "window/form_scale.h"
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace tolvanic {

class ErrorBox;
class QtReactor;
class SettingsStorage;
class StationDialog;
namespace link {
class GpsdProbe;
class PortLink;
class StationLinks;
} // namespace link

struct WindowStartup {
    std::vector<std::string> parameters; // the command line after the program
    std::string settingsPath;
    QString programFile;
    // How long the receiver hint waits for its evidence; tests shorten it.
    std::int64_t hintHoldMs = ReceiverHint::kDefaultHoldMs;
    // Where the ports' stable names are looked up for their tool-tips; tests give their own.
    std::string byIdFolder = kByIdFolder;
    // The sockets, serial ports and timers the port and gpsd are read through; tests give their
    // own. Unset: the window's own, served by its Qt loop.
    link::LinkPlatform *links = nullptr;
};

class MainWindow : public QWidget, private WindowView {
    Q_OBJECT
public:
    // gpsd on this machine answers at once; one far away or hung is given up after this long
    // (the window goes on meanwhile).
    static constexpr int kGpsdProbeTimeoutMs = 500;

    explicit MainWindow(WindowStartup startup, QWidget *parent = nullptr);
    ~MainWindow() override;

    FormWidgets &form() { return *m_ui; }
    WindowModel &model() { return *m_model; }
    link::PortLink *serial() { return m_serial.get(); }
    ErrorBox &errors() { return *m_errors; }
    const std::string &appDir() const { return m_model->appDir(); }
    HeightLimits heightLimits() const { return m_limits; }
    // Timer1 (capture seconds) and Timer2 (activity colour), so that tests can run them faster.
    QTimer &timer1() { return m_timer1; }
    QTimer &timer2() { return m_timer2; }
    QTimer &deviceWatch() { return m_deviceWatch; }
    link::StationLinks &station() { return *m_station; }

    // "Station programs...": the dialog, opened window-modal; its OK applies and stores the
    // values. Returns it (it deletes itself when closed).
    StationDialog *openStationDialog();

public slots:
    void Clear1Click();
    void comeForward();
    void closeBySignal();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // WindowView
    void showField(Field field, const std::string &text) override;
    void showLists(const DropDownModel &ports, const DropDownModel &bauds) override;
    void setBox(WindowBox box, bool ticked) override;
    void showStale(bool stale) override;
    void showHint(const std::string &text, int room) override;
    void showError(const std::string &message) override;
    void dismissError(const std::string &message) override;
    void showErrorAndWait(const std::string &message) override;
    void showStationLine(const StationLine &line) override;
    void clearRawData() override;
    void appendRawData(const std::string &line) override;
    void showDataArea(bool expanded) override;
    void setHeightLimits(int minimum, int maximum) override;
    void placeWindow(const WindowPlace &place) override;
    WindowPlace windowPlace() const override;
    std::string portListText() const override;
    std::string baudListText() const override;
    void keepOnScreen() override;
    void setCaption(const std::string &caption) override;
    void openWithViewer(const std::string &path) override;
    void stopTimers() override;
    void endWindow() override;

    void bindTimer(QTimer &timer, WindowTimer which);
    void bindControls();
    void bindSerial();
    void bindStation();
    QLabel *labelFor(Field field) const;
    bool refreshList(QComboBox *box, const DropDownModel &model);
    void setPortToolTips();
    void setMaximumHeightLimit(int h);
    void applyHeightLimits();
    void anchorPositionToFrame();
    // The form at the dpi of `screen`, when it differs from the one laid out.
    void followScreen(QScreen *screen);
    // `design` pixels (at 96 dpi) at the form's scale.
    int px(int design) const { return m_form.scaled(design); }

    std::unique_ptr<FormWidgets> m_ui;
    WindowStartup m_startup;
    SystemClock m_clock;
    std::unique_ptr<SettingsStorage> m_storage;
    QtReactor *m_reactor = nullptr; // a child
    std::unique_ptr<link::LinkPlatform> m_ownLinks;
    link::LinkPlatform *m_links = nullptr; // the startup's, or m_ownLinks
    std::unique_ptr<link::PortLink> m_serial; // released on close
    std::unique_ptr<WindowModel> m_model;
    std::unique_ptr<link::GpsdProbe> m_gpsdProbe; // asks gpsd for the port list
    int m_hintRoom = 0; // design pixels the controls below the hint stand lower
    QTimer m_deviceWatch;
    ErrorBox *m_errors = nullptr;
    std::unique_ptr<link::StationLinks> m_station; // on m_links
    QToolButton *m_stationButton = nullptr;
    QLabel *m_stationState = nullptr;
    QPointer<StationDialog> m_stationDialog; // while it is open
    StationLine m_stationLine;                // as the model last told it
    QTimer m_timer1;
    QTimer m_timer2;
    HeightLimits m_limits;
    ScaledForm m_form{mainForm(), kDesignDpi};
    bool m_activated = false;
    bool m_closed = false;
};

} // namespace tolvanic
