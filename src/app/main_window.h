#pragma once
// The one window: binds its controls to the logic and forwards events; decisions live in the
// classes it holds (GpsState, LineAssembly, PortSelection, RawCapture, the settings).
#include "app/height_limits.h"
#include "app/raw_capture.h"
#include "app/settings_persistence.h"
#include "core/clock.h"
#include "core/gps_state.h"
#include "pipeline/receiver_hint.h"
#include "serial/com_port_map.h"
#include "serial/gpsd_lookup.h"
#include "serial/line_assembly.h"
#include "serial/port_names.h"
#include "serial/port_selection.h"
#include "station/station_config.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
namespace Ui {
class Form1;
}

namespace tolvanic {

class ErrorBox;
class GpsdProbe;
class ReopenOnLoss;
class SerialComponent;
class StationDialog;
class StationLinks;

struct WindowStartup {
    std::vector<std::string> parameters; // the command line after the program
    QString settingsPath;
    QString programFile;
    // How long the receiver hint waits for its evidence; tests shorten it.
    std::int64_t hintHoldMs = ReceiverHint::kDefaultHoldMs;
    // Where the ports' stable names are looked up for their tool-tips; tests give their own.
    std::string byIdFolder = kByIdFolder;
    // How gpsd's host name is looked up; tests give their own. Unset: the system's resolver.
    GpsdLookup::Lookup gpsdLookup{};
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // How often the devices of the COM ports are looked for: a stat each, no opening.
    static constexpr int kDeviceWatchIntervalMs = 2000;
    // gpsd on this machine answers at once; one far away or hung is given up after this long
    // (the window goes on meanwhile).
    static constexpr int kGpsdProbeTimeoutMs = 500;

    explicit MainWindow(WindowStartup startup, QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::Form1 &form() { return *m_ui; }
    GpsState &state() { return m_state; }
    LineAssembly &lines() { return m_lines; }
    RawCapture &capture() { return m_capture; }
    ReceiverHint &hint() { return m_hint; }
    PortSelection *ports() { return m_ports.get(); }
    SerialComponent *serial() { return m_serial; }
    ErrorBox &errors() { return *m_errors; }
    const std::string &appDir() const { return m_appDir; }
    HeightLimits heightLimits() const { return m_limits; }
    // Timer1 (capture seconds) and Timer2 (activity colour), so that tests can run them faster.
    QTimer &timer1() { return m_timer1; }
    QTimer &timer2() { return m_timer2; }
    QTimer &deviceWatch() { return m_deviceWatch; }
    StationLinks &station() { return *m_station; }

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
    void FormCreate();
    void FormActivate();
    void FormClose();
    void ApplyDisplayMode(bool expanded);
    void CheckBox1Click(bool ticked);
    void CheckBox3Click(bool ticked);
    void CheckBox4Click(bool ticked);
    void Button1Click();
    void Button2Click();
    void afterLineEvent(std::exception_ptr error);
    void Timer1Timer();
    void Timer2Timer();
    void watchDevices();

    void bindControls();
    void bindSerial();
    void showField(Field field, const std::string &text);
    QLabel *labelFor(Field field) const;
    void showHint();
    void bindStation();
    void applyStation(const StationConfig &config);
    void showStationState();
    void receiverReset();
    void showViewChange(RawCapture::ViewChange change, const std::string &line);
    void refreshLists();
    bool refreshList(QComboBox *box, const DropDownModel &model);
    void userEditedList(DropDownModel &model, const QString &text);
    void setMinimumHeightLimit(int h);
    void setMaximumHeightLimit(int h);
    void applyHeightLimits();
    SavedWindowState savedState() const;

    // The loaded settings onto the window, in the order they were stored. Setting a box runs
    // its handler only when its state changes; setting a list's text runs nothing.
    void applyStoredSettings(const StoredSettings &stored);
    void keepOnScreen();
    void anchorPositionToFrame();

    std::unique_ptr<Ui::Form1> m_ui;
    WindowStartup m_startup;
    SystemClock m_clock;
    GpsState m_state;
    LineAssembly m_lines;
    RawCapture m_capture;
    ReceiverHint m_hint;
    QElapsedTimer m_monotonic; // the hint's time
    bool m_hintShown = false;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PositionLogFile> m_log;
    ComPortMap m_portMap;
    SerialComponent *m_serial = nullptr; // a child; released on close
    GpsdLookup *m_gpsdLookup = nullptr;  // a child
    GpsdProbe *m_gpsdProbe = nullptr;    // a child; asks gpsd for the port list
    ReopenOnLoss *m_reopen = nullptr;    // lives as long as m_serial
    QString m_lossMessage;               // the box of the loss under way, closed when it is back
    QString m_noticeMessage;             // the box that says gpsd has no receiver, closed when one is heard
    QTimer m_deviceWatch;
    std::vector<bool> m_devicesPresent;
    std::unique_ptr<PortSelection> m_ports;
    ErrorBox *m_errors = nullptr;
    StationLinks *m_station = nullptr;              // a child
    std::unique_ptr<SettingsStore> m_stationSettings; // the [Station] section
    QToolButton *m_stationButton = nullptr;
    QLabel *m_stationState = nullptr;
    QPointer<StationDialog> m_stationDialog; // while it is open
    QTimer m_timer1;
    QTimer m_timer2;
    HeightLimits m_limits;
    std::string m_appDir;
    bool m_activated = false;
    bool m_closed = false;
    bool m_closingBySignal = false;
};

} // namespace tolvanic
