#include "app/main_window.h"

#include "app/address_text.h"
#include "app/error_box.h"
#include "app/plain_tool_tip.h"
#include "app/station_dialog.h"
#include "app/station_settings.h"
#include "app/version_info.h"
#include "app/window_placement.h"
#include "pipeline/handle_sentence.h"
#include "station/station_links.h"
#include "config/settings_file.h"
#include "serial/gpsd_probe.h"
#include "serial/reopen_on_loss.h"
#include "serial/serial_component.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QLocale>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <array>
#include <functional>
#include <utility>

namespace tolvanic {

namespace {

// The locale's separators as the core's 8-bit texts carry them; anything outside Latin-1 falls
// back to the usual one.
char latin1Char(QStringView s, char fallback)
{
    return (s.size() == 1 && s.front().unicode() < 0x100) ? static_cast<char>(s.front().unicode()) : fallback;
}

char timeSeparator(const QLocale &locale)
{
    for (QChar c : locale.timeFormat(QLocale::ShortFormat))
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return latin1Char(QStringView(&c, 1), ':');
    return ':';
}

QColor activityColour(Background b, const QPalette &normal)
{
    return b == Background::Active ? QColor(0, 255, 64) : normal.color(QPalette::Base);
}

} // namespace

MainWindow::MainWindow(WindowStartup startup, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::Form1>()), m_startup(std::move(startup)),
      m_state(CoreOptions{}, m_clock), m_hint(m_startup.hintHoldMs), m_errors(new ErrorBox(this))
{
    m_monotonic.start();
    m_ui->setupUi(this);
    m_limits = {minimumHeight(), maximumHeight()};
    m_portMap = portMapFromSettings(m_startup.settingsPath);
    m_serial = new SerialComponent(m_portMap, this);
    m_serial->setGpsdEndpoint(gpsdEndpointFromSettings(m_startup.settingsPath));
    m_ports = std::make_unique<PortSelection>(*m_serial, m_lines, m_state.display,
                                              [this](int n) { return PortPresent(m_portMap, n); });
    m_gpsdLookup = new GpsdLookup(m_startup.gpsdLookup ? m_startup.gpsdLookup : GpsdLookup::systemLookup(), this);
    m_gpsdProbe = new GpsdProbe(m_serial->gpsdEndpoint(), *m_gpsdLookup, kGpsdProbeTimeoutMs, this);
    m_ports->gpsdAnswers = [this] { return m_gpsdProbe->answer(); };
    m_reopen = &retryAfterLoss(*m_serial, [this] { m_ports->reopen(); });
    bindControls();
    bindSerial();
    bindStation();
    m_timer1.start(1000);
    m_timer2.start(2000);
    m_devicesPresent = presentDevices(m_portMap);
    m_deviceWatch.start(kDeviceWatchIntervalMs);
    m_errors->guard([this] { FormCreate(); });
}

MainWindow::~MainWindow()
{
    m_timer1.stop();
    m_timer2.stop();
    m_ports.reset();
}

void MainWindow::bindControls()
{
    m_state.display.setChangeHandler([this](Field f, const std::string &t) { showField(f, t); });
    m_capture.setViewHandler([this](RawCapture::ViewChange c, const std::string &l) { showViewChange(c, l); });
    m_ports->onModelChanged = [this] {
        refreshLists();
        showHint();
    };
    m_ports->onReceiverReset = [this] { receiverReset(); };
    m_ui->Label17->hide();
    m_ui->Memo2->setMaximumBlockCount(static_cast<int>(RawCapture::kMaxViewLines));
    // A completer would change the shown text behind the lists' models.
    m_ui->ComboBox1->setCompleter(nullptr);
    m_ui->ComboBox2->setCompleter(nullptr);
    // The hint keeps its box: the longest one wraps to a second line at the Linux font size.
    const QRect hintArea = m_ui->Label17->geometry();
    for (QLabel *l : findChildren<QLabel *>()) {
        // Receiver text is shown as sent: never as rich text that could restyle the window or
        // load an image.
        l->setTextFormat(Qt::PlainText);
        l->adjustSize();
    }
    m_ui->Label17->setGeometry(hintArea);

    connect(m_ui->CheckBox1, &QCheckBox::toggled, this, &MainWindow::CheckBox1Click);
    connect(m_ui->CheckBox3, &QCheckBox::toggled, this, &MainWindow::CheckBox3Click);
    connect(m_ui->CheckBox4, &QCheckBox::toggled, this, &MainWindow::CheckBox4Click);
    connect(m_ui->Button1, &QPushButton::clicked, this, &MainWindow::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &MainWindow::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, [this] { m_errors->guard([this] { m_ports->Button3Click(); }); });
    connect(m_ui->ComboBox1, &QComboBox::activated, this, [this](int i) {
        m_ports->ComboBox1.select(i);
        m_errors->guard([this] { m_ports->ComboBox1Change(); });
    });
    connect(m_ui->ComboBox2, &QComboBox::activated, this, [this](int i) {
        m_ports->ComboBox2.select(i);
        m_errors->guard([this] { m_ports->ComboBox2Change(); });
    });
    // textEdited comes from the user only; code that sets the text runs no handler.
    connect(m_ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        userEditedList(m_ports->ComboBox1, t);
        m_errors->guard([this] { m_ports->ComboBox1Change(); });
    });
    connect(m_ui->ComboBox2->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        userEditedList(m_ports->ComboBox2, t);
        m_errors->guard([this] { m_ports->ComboBox2Change(); });
    });
    connect(&m_timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &MainWindow::Timer2Timer);
    connect(&m_deviceWatch, &QTimer::timeout, this, &MainWindow::watchDevices);
    // gpsd's host was not known when the list was built, or it has moved: built again, as when a
    // device comes or goes.
    connect(m_gpsdLookup, &GpsdLookup::addressChanged, this, [this] { m_errors->guard([this] { m_ports->followDevices(); }); });
    connect(m_gpsdProbe, &GpsdProbe::answerChanged, this, [this] {
        if (m_ports)
            m_errors->guard([this] { m_ports->gpsdAnswered(); });
    });
}

void MainWindow::bindSerial()
{
    // Received bytes into the line assembly, each line's errors to the box; the hint hears of
    // each run of bytes once it has gone in, before the line it ends goes out.
    connectLineAssembly(*m_serial, m_lines, [this](std::exception_ptr error) { afterLineEvent(error); }, &m_state.burst, [this](std::string_view) {
        m_hint.bytesArrived(m_monotonic.elapsed());
        showHint();
        // The receiver is heard again: a box that said it was missing would now mislead.
        if (!m_noticeMessage.isEmpty())
            m_errors->dismiss(std::exchange(m_noticeMessage, {}));
    });
    connect(m_serial, &SerialComponent::deviceNotice, this, [this](const QString &message) {
        m_noticeMessage = message;
        m_errors->show(message);
    });
    connect(m_serial, &SerialComponent::receiveLight, m_ui->ApdStatusLight2, &StatusLight::setLit);
    // The half line the device left behind must not be glued to the first line after it is back.
    connect(m_serial, &SerialComponent::deviceLost, this, [this] { m_lines.discardPartialLine(); });
    m_reopen->onLost = [this](const std::string &message) {
        m_lossMessage = QString::fromStdString(message);
        m_errors->show(m_lossMessage);
    };
    m_reopen->onBack = [this](const std::string &) { m_errors->dismiss(std::exchange(m_lossMessage, {})); };
    m_lines.setRawSentenceHandler([this](const std::string &s) {
        m_capture.RecordRawSentence(s, m_ui->CheckBox1->isChecked(), m_ui->CheckBox3->isChecked());
    });
    m_lines.setCrOnlyHandler([this] {
        m_hint.crOnlyLineEnds();
        showHint();
    });
    m_lines.setDecodeHandler([this](const std::string &s) {
        m_hint.lineArrived(s, m_state.options.anyGnss, m_monotonic.elapsed());
        showHint();
        if (LineResult failure = handleSentence(m_state, s))
            throw TolvanicError(failure->message);
    });
}

// The station programs' controls sit where the form has room, so that nothing else moves: a
// tiny button right of "PosnLog" (its tool-tip tells the state), and with the GPS data shown
// the state in small print below the raw data, while a program is on. The same dialog is on
// the window's context menu.
void MainWindow::bindStation()
{
    m_station = new StationLinks(this);
    auto *action = new QAction(tr("Station programs..."), this);
    action->setObjectName(QStringLiteral("StationAction"));
    connect(action, &QAction::triggered, this, [this] { openStationDialog(); });
    addAction(action);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    m_stationButton = new QToolButton(this);
    m_stationButton->setObjectName(QStringLiteral("StationButton"));
    m_stationButton->setText(QStringLiteral("\u2026"));
    m_stationButton->setAutoRaise(true);
    m_stationButton->setGeometry(kWindowWidth - 18, 32, 16, 16);
    connect(m_stationButton, &QToolButton::clicked, this, [this] { openStationDialog(); });

    m_stationState = new QLabel(this);
    m_stationState->setObjectName(QStringLiteral("StationState"));
    m_stationState->setTextFormat(Qt::PlainText);
    m_stationState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = m_stationState->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_stationState->setFont(small);
    const QRect data = m_ui->Memo2->geometry();
    m_stationState->setGeometry(data.left(), data.bottom() + 3, data.width(), 14);
    m_stationState->hide();

    connect(m_station, &StationLinks::stateChanged, this, &MainWindow::showStationState);
    showStationState();
}

StationDialog *MainWindow::openStationDialog()
{
    if (m_stationDialog && m_stationDialog->isVisible()) {
        m_stationDialog->raise();
        return m_stationDialog;
    }
    auto *dialog = new StationDialog(m_station->config(), this);
    m_stationDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStates(m_station->states());
    connect(m_station, &StationLinks::stateChanged, dialog, [this, dialog] { dialog->setStates(m_station->states()); });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const StationConfig config = dialog->config();
        applyStation(config);
        m_errors->guard([this, &config] {
            if (m_stationSettings)
                SaveStationSettings(*m_stationSettings, config);
        });
    });
    dialog->open();
    return dialog;
}

void MainWindow::applyStation(const StationConfig &config)
{
    const QString problem = m_station->configure(config);
    if (!problem.isEmpty())
        m_errors->show(problem);
    showStationState();
}

void MainWindow::showStationState()
{
    const QStringList states = m_station->states();
    m_stationButton->setToolTip(states.isEmpty() ? tr("Station programs: none") : plainToolTip(states.join(u'\n')));
    // The line is as wide as the raw data; a longer state (what to tick in JS8Call) ends in an
    // ellipsis there, and is whole in the tool-tips.
    const QString line = states.join(QStringLiteral("    "));
    m_stationState->setText(m_stationState->fontMetrics().elidedText(line, Qt::ElideRight, m_stationState->width()));
    m_stationState->setToolTip(plainToolTip(states.join(u'\n')));
    m_stationState->setVisible(!states.isEmpty() && m_ui->CheckBox1->isChecked());
}

void MainWindow::FormCreate()
{
    m_settings = std::make_unique<SettingsStore>(m_startup.settingsPath);
    m_stationSettings = std::make_unique<SettingsStore>(m_startup.settingsPath, QString::fromLatin1(kStationSection));
    const QLocale locale;
    m_state.options = CoreOptions::make(BuildCmdOptions(m_startup.parameters),
                                        latin1Char(locale.decimalPoint(), '.'), timeSeparator(locale));
    m_ui->CheckBox4->setChecked(m_state.options.anyGnss);
    setWindowTitle(windowCaptionFor(m_startup.programFile));
    m_ports->ComboBox1.clear();
    m_ports->ComboBox2.clear();
    refreshLists();
    m_ports->SetUpSerialLink();
    m_ui->CheckBox1->setChecked(true);
    m_ui->Memo2->clear();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
    // The show event comes before the window is mapped, so this is the last word on where it
    // appears.
    anchorPositionToFrame();
}

// Each step reports its own error and the later steps still run: a version file that cannot be
// written must not keep the stored settings from loading, or closing would save the defaults
// over them.
void MainWindow::FormActivate()
{
    const std::array<std::function<void()>, 16> steps = {
        [this] { m_lines.clearDataSeen(); },
        [this] { m_state.avg = AveragingAccumulators{}; },
        [this] {
            move(150, 150);
            resize(kWindowWidth, height());
        },
        [this] { m_ui->CheckBox1->setChecked(false); },
        [this] { m_state.LastGrid.clear(); },
        [this] { m_ui->CheckBox2->setChecked(false); },
        [this] { m_ui->CheckBox3->setChecked(false); },
        [this] {
            m_appDir = QDir::currentPath().toStdString() + '/';
            m_log = std::make_unique<PositionLogFile>(m_appDir);
            m_state.log = m_log.get();
        },
        [this] {
            setMinimumHeightLimit(kCollapsedHeight);
            setMaximumHeightLimit(kExpandedHeight);
        },
        [this] { WriteVersionFile(m_appDir, VersionText().toStdString()); },
        [this] { m_ports->StoredPort = 0; },
        [this] {
            if (!m_state.options.noSettings())
                applyStoredSettings(LoadSettings(*m_settings, [this](const SettingsError &e) {
                    m_errors->show(ErrorBox::messageText(e.what()));
                }));
        },
        [this] {
            if (!m_state.options.noSettings())
                applyStation(LoadStationSettings(*m_stationSettings, [this](const SettingsError &e) {
                    m_errors->show(ErrorBox::messageText(e.what()));
                }));
        },
        [this] { m_ports->ValidateStoredPort(); },
        [this] { ApplyDisplayMode(m_ui->CheckBox1->isChecked()); },
        [this] { m_capture.OpenCaptureFile(m_appDir); },
    };
    for (const auto &step : steps)
        m_errors->guard(step);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        FormClose();
    event->accept();
}

void MainWindow::FormClose()
{
    m_closed = true;
    m_errors->setClosing(!m_closingBySignal);
    m_errors->guard([this] { m_capture.CloseCaptureFile(); });
    if (m_settings)
        m_errors->guard([this] { SaveSettings(*m_settings, savedState()); });
    m_settings.reset();
    m_stationSettings.reset();
    m_timer1.stop();
    m_timer2.stop();
    m_ports.reset();
    delete m_serial;
    m_serial = nullptr;
    QApplication::quit();
}

void MainWindow::closeBySignal()
{
    m_closingBySignal = true;
    // A box that waits for the user while the window closes must not keep the program alive.
    m_errors->setClosing(false);
    if (QWidget *box = QApplication::activeModalWidget())
        box->close();
    close();
}

void MainWindow::comeForward()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

SavedWindowState MainWindow::savedState() const
{
    SavedWindowState s;
    s.left = x();
    s.top = y();
    s.width = width();
    s.portText = m_ui->ComboBox1->currentText();
    s.comNumber = m_serial ? m_serial->comNumber() : 0;
    s.showData = m_ui->CheckBox1->isChecked();
    s.baudText = m_ui->ComboBox2->currentText();
    s.savePosn = m_ui->CheckBox2->isChecked();
    s.lastGrid = m_state.LastGrid;
    s.anyGnss = m_ui->CheckBox4->isChecked();
    return s;
}

void MainWindow::ApplyDisplayMode(bool expanded)
{
    const int height = expanded ? kExpandedHeight : kCollapsedHeight;
    setMaximumHeightLimit(height);
    resize(width(), m_limits.bound(height));
    // The controls of the data area; the strip keeps time, date, locator and the lists.
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->Memo2, m_ui->Label15, m_ui->Label14, m_ui->Label8,
                                                        m_ui->Label10, m_ui->Label11, m_ui->Label12, m_ui->Label13,
                                                        m_ui->Label16, m_ui->Label5, m_ui->Label6})
        w->setVisible(expanded);
    showStationState();
}

void MainWindow::CheckBox1Click(bool ticked) { m_errors->guard([this, ticked] { ApplyDisplayMode(ticked); }); }

void MainWindow::CheckBox3Click(bool ticked)
{
    m_errors->guard([this, ticked] {
        if (m_settings)
            tolvanic::CheckBox3Click(ticked, *m_settings);
    });
}

// From the next line on; what is shown stays.
void MainWindow::CheckBox4Click(bool ticked)
{
    m_state.options.anyGnss = ticked;
    m_hint.anyGnssChanged();
    showHint();
}

void MainWindow::receiverReset()
{
    m_state.combinedTalkerSeen = false;
    m_hint.portChanged();
    showHint();
}

void MainWindow::showHint()
{
    // A port that will not open says why in the same line; with none chosen, the line says
    // what to do first; the receiver's hints need one open.
    const std::string refusal = m_ports ? m_ports->openRefusal() : std::string();
    QString text;
    if (!refusal.empty())
        text = QString::fromLocal8Bit(refusal);
    else if (m_ports && m_serial && !m_serial->isOpen() && m_ports->ComboBox1.selectedIndex < 0 && m_ports->ComboBox1.text.empty())
        text = m_ports->ComboBox1.entries.empty() ? tr("No serial ports found: plug the receiver in, then press ReScan")
                                                  : tr("Choose the receiver's port under Com Port");
    else
        text = QString::fromStdString(hintText(m_hint, m_serial ? m_serial->baud() : 0, HintWording::Window));
    if (text == m_ui->Label17->text())
        return;
    const bool shown = !text.isEmpty();
    if (shown != m_hintShown) {
        // The data area makes room for the hint only while it is there; otherwise every control
        // keeps its usual place.
        constexpr int room = 24; // the hint's two lines less the gap above the data area
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != m_ui->Label17 && w->y() > m_ui->Label17->y())
                w->move(w->x(), w->y() + (shown ? room : -room));
        m_hintShown = shown;
    }
    m_ui->Label17->setText(text);
    m_ui->Label17->setVisible(shown);
}

void MainWindow::Button1Click()
{
    const QString path = QString::fromStdString(pathInFolder(m_appDir, kPositionLogName));
    if (!m_appDir.empty() && QFile::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::Button2Click()
{
    m_errors->guard([this] {
        if (!m_settings)
            return;
        StoredGridSetting grid(*m_settings);
        forgetLastGrid(m_state, grid);
    });
}

void MainWindow::afterLineEvent(std::exception_ptr error)
{
    m_errors->guard([this] { m_station->afterLine(m_state); });
    if (error)
        m_errors->guard([&error] { std::rethrow_exception(error); });
    // Reported after the decoder has had the sentence: a full disk must not stop reception.
    if (std::optional<FileError> e = m_capture.takeWriteError())
        m_errors->show(ErrorBox::messageText(e->what()));
}

void MainWindow::Timer1Timer()
{
    m_errors->guard([this] {
        if (m_capture.Timer1Timer(m_state.display))
            m_ui->CheckBox3->setChecked(false);
    });
}

void MainWindow::Timer2Timer()
{
    m_errors->guard([this] { m_ports->Timer2Timer(); });
}

void MainWindow::Clear1Click() { m_capture.Clear1Click(); }

QLabel *MainWindow::labelFor(Field field) const
{
    switch (field) {
    case Field::Time: return m_ui->Label1;
    case Field::Date: return m_ui->Label2;
    case Field::CaptureSeconds: return m_ui->Label3;
    case Field::Decimal: return m_ui->Label5;
    case Field::Dms: return m_ui->Label6;
    case Field::Locator: return m_ui->Label7;
    case Field::ClockError: return m_ui->Label8;
    case Field::RawLatitude: return m_ui->Label10;
    case Field::RawLongitude: return m_ui->Label11;
    case Field::Satellites: return m_ui->Label12;
    case Field::Altitude: return m_ui->Label13;
    case Field::Mode: return m_ui->Label14;
    case Field::FixStatus: return m_ui->Label15;
    case Field::GeoidHeight: return m_ui->Label16;
    }
    return nullptr;
}

void MainWindow::showField(Field field, const std::string &text)
{
    QLabel *label = labelFor(field);
    label->setText(QString::fromLatin1(text));
    label->adjustSize();
}

void MainWindow::showViewChange(RawCapture::ViewChange change, const std::string &line)
{
    if (change == RawCapture::ViewChange::Cleared)
        m_ui->Memo2->clear();
    else
        m_ui->Memo2->appendPlainText(QString::fromLatin1(line));
}

void MainWindow::watchDevices()
{
    const std::vector<bool> present = presentDevices(m_portMap);
    if (present == m_devicesPresent)
        return;
    m_devicesPresent = present;
    m_errors->guard([this] { m_ports->followDevices(); });
}

void MainWindow::refreshLists()
{
    if (!m_ports)
        return;
    if (refreshList(m_ui->ComboBox1, m_ports->ComboBox1)) {
        for (int i = 0; i < m_ui->ComboBox1->count(); ++i) {
            const std::string entry = m_ui->ComboBox1->itemText(i).toStdString();
            QString tip;
            if (entry == kGpsdEntry) {
                tip = QStringLiteral("gpsd at ") + addressText(m_serial->gpsdEndpoint());
            } else {
                const std::string device = m_portMap.devicePath(comNumberOf(entry).value_or(0));
                tip = QString::fromLocal8Bit(portToolTip(device, byIdName(device, m_startup.byIdFolder)));
            }
            m_ui->ComboBox1->setItemData(i, plainToolTip(tip), Qt::ToolTipRole);
        }
    }
    refreshList(m_ui->ComboBox2, m_ports->ComboBox2);
    m_ui->ComboBox2->setEnabled(m_ports->ComboBox2.enabled);
}

// Only what differs is touched, so a refresh never disturbs an open list or the user's typing.
// Returns whether the entries were replaced.
bool MainWindow::refreshList(QComboBox *box, const DropDownModel &model)
{
    const QSignalBlocker block(box);
    QStringList entries;
    for (const std::string &e : model.entries)
        entries << QString::fromLatin1(e);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
        shown << box->itemText(i);
    const bool replace = shown != entries;
    if (replace) {
        box->clear();
        box->addItems(entries);
    }
    if (box->currentIndex() != model.selectedIndex)
        box->setCurrentIndex(model.selectedIndex);
    const QString text = QString::fromLatin1(model.text);
    if (box->currentText() != text)
        box->setEditText(text);
    QPalette p = box->palette();
    const QColor colour = activityColour(model.background, QPalette());
    if (p.color(QPalette::Base) != colour) {
        p.setColor(QPalette::Base, colour);
        box->setPalette(p);
    }
    return replace;
}

void MainWindow::userEditedList(DropDownModel &model, const QString &text)
{
    model.text = text.toLatin1().toStdString();
    const auto it = std::find(model.entries.begin(), model.entries.end(), model.text);
    model.selectedIndex = it == model.entries.end() ? -1 : static_cast<int>(it - model.entries.begin());
}

void MainWindow::setMinimumHeightLimit(int h)
{
    m_limits.setMinimum(h);
    applyHeightLimits();
}

void MainWindow::setMaximumHeightLimit(int h)
{
    m_limits.setMaximum(h);
    applyHeightLimits();
}

void MainWindow::applyHeightLimits()
{
    setMinimumHeight(0);
    setMaximumHeight(m_limits.maximum == 0 ? QWIDGETSIZE_MAX : m_limits.maximum);
    setMinimumHeight(m_limits.minimum);
}

void MainWindow::applyStoredSettings(const StoredSettings &v)
{
    move(v.left, v.top);
    resize(v.width, height());
    m_ports->ComboBox1.text = v.portText.toLatin1().toStdString();
    refreshLists();
    m_ui->CheckBox1->setChecked(v.showData);
    m_ports->StoredPort = v.storedPort;
    m_ports->StoredPortText = v.portText.toLatin1().toStdString();
    m_ports->ComboBox2.text = v.baudText.toLatin1().toStdString();
    refreshLists();
    m_state.LastGrid = v.lastGrid;
    m_ui->CheckBox2->setChecked(v.savePosn);
    m_ui->CheckBox3->setChecked(v.logStart);
    if (m_ui->CheckBox3->isChecked())
        QFile::remove(QDir::current().filePath(QString::fromLatin1(kCaptureFileName)));
    // /GN ticks the box whatever was stored.
    m_ui->CheckBox4->setChecked(v.anyGnss || m_state.options.has("/GN"));
    keepOnScreen();
    update();
}

// The stored position is the frame's top-left corner, and so is what x() and y() give once a
// window manager has framed the window. Before that the frame's size is unknown: on X11 Qt then
// treats it as zero, so move() puts the client area where the frame belongs, and the window
// manager adds its title bar and borders above and left of it. Under Openbox the frame came out
// 1 px left of and 20 px above the stored corner, x() and y() reported that corner at closing,
// and the window crept that far at every start. Asking for the frame's position instead makes
// Qt map the window with north-west gravity, which tells the window manager that the position
// is the frame's. Without a window manager the frame is the client area and nothing changes; a
// platform that knows its frame already (offscreen) has placed the frame with move().
void MainWindow::anchorPositionToFrame()
{
    if (QWindow *window = windowHandle(); window && window->frameMargins().isNull())
        window->setFramePosition(pos());
}

void MainWindow::keepOnScreen()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    move(placedOnScreens(pos(), frameSize(), areas));
}

} // namespace tolvanic
