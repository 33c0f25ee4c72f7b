#include "app/main_window.h"

#include "app/address_text.h"
#include "app/error_box.h"
#include "app/fitted_label.h"
#include "app/plain_tool_tip.h"
#include "app/station_dialog.h"
#include "app/version_info.h"
#include "app/window_placement.h"
#include "link/station_links.h"
#include "config/ini_storage.h"
#include "config/settings_file.h"
#include "config/settings_store.h"
#include "app/qt_reactor.h"
#include "link/gpsd_probe.h"
#include "link/port_link.h"
#include "link/posix/posix_links.h"
#include "window/text_fit.h"

#include <QCloseEvent>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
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

// Qt names no time separator of its own: it is the first character of the short time format
// that is no field, quote or space.
std::string timeSeparator(const QLocale &locale)
{
    for (QChar c : locale.timeFormat(QLocale::ShortFormat))
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return QString(c).toStdString();
    return ":";
}

QColor qColour(const Colour &c) { return QColor(c.red, c.green, c.blue); }

QColor activityColour(Background b, const QPalette &normal)
{
    return b == Background::Active ? qColour(kActiveListColour) : normal.color(QPalette::Base);
}

QStringList qStrings(const std::vector<std::string> &lines)
{
    QStringList out;
    for (const std::string &line : lines)
        out << QString::fromStdString(line);
    return out;
}

// The screen's text size as dots per inch; the form is drawn at 96.
int screenDpi(const QScreen *screen) { return screen ? qRound(screen->logicalDotsPerInch()) : kDesignDpi; }

} // namespace

MainWindow::MainWindow(WindowStartup startup, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<FormWidgets>()), m_startup(std::move(startup)), m_errors(new ErrorBox(this))
{
    m_form = ScaledForm(mainForm(), screenDpi(screen()));
    *m_ui = buildForm(this, m_form.layout());
    m_limits = {minimumHeight(), maximumHeight()};
    m_storage = std::make_unique<IniStorage>(m_startup.settingsPath);
    WindowSetup setup;
    setup.parameters = m_startup.parameters;
    setup.storage = m_storage.get();
    setup.portMap = portMapFromSettings(m_startup.settingsPath);
    setup.caption = windowCaptionFor(m_startup.programFile).toStdString();
    setup.versionText = VersionText().toStdString();
    const QLocale locale;
    setup.decimalSeparator = locale.decimalPoint().toStdString();
    setup.timeSeparator = timeSeparator(locale);
    setup.hintHoldMs = m_startup.hintHoldMs;
    m_links = m_startup.links;
    if (!m_links) {
        m_reactor = new QtReactor(this);
        m_ownLinks = std::make_unique<link::posix::PosixLinks>(*m_reactor);
        m_links = m_ownLinks.get();
    }
    m_serial = std::make_unique<link::PortLink>(*m_links, setup.portMap);
    m_serial->setGpsdEndpoint(gpsdEndpointFromSettings(m_startup.settingsPath));
    m_model = std::make_unique<WindowModel>(std::move(setup), static_cast<WindowView &>(*this), *m_serial, m_clock);
    m_gpsdProbe = std::make_unique<link::GpsdProbe>(m_links->newStreamSocket(), m_links->timers(), m_serial->gpsdEndpoint(),
                                                    kGpsdProbeTimeoutMs);
    m_model->setGpsdAnswers([this] { return m_gpsdProbe ? m_gpsdProbe->answer() : std::nullopt; });
    bindControls();
    bindSerial();
    bindStation();
    bindTimer(m_timer1, WindowTimer::Seconds);
    bindTimer(m_timer2, WindowTimer::Activity);
    bindTimer(m_deviceWatch, WindowTimer::DeviceWatch);
    m_model->guard([this] { m_model->create(); });
}

MainWindow::~MainWindow()
{
    m_timer1.stop();
    m_timer2.stop();
    // The model drives the serial component: it goes first.
    m_model.reset();
}

void MainWindow::bindControls()
{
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

    const auto box = [this](QCheckBox *control, WindowBox role) {
        connect(control, &QCheckBox::toggled, this, [this, role](bool ticked) { m_model->boxToggled(role, ticked); });
    };
    box(m_ui->CheckBox1, WindowBox::ShowData);
    box(m_ui->CheckBox2, WindowBox::SavePosn);
    box(m_ui->CheckBox3, WindowBox::StartupCapture);
    box(m_ui->CheckBox4, WindowBox::AnyGnss);
    connect(m_ui->Button1, &QPushButton::clicked, this, [this] { m_model->openLog(); });
    connect(m_ui->Button2, &QPushButton::clicked, this, [this] { m_model->forgetGrid(); });
    connect(m_ui->Button3, &QPushButton::clicked, this, [this] { m_model->rescan(); });
    connect(m_ui->ComboBox1, &QComboBox::activated, this, [this](int i) { m_model->portPicked(i); });
    connect(m_ui->ComboBox2, &QComboBox::activated, this, [this](int i) { m_model->baudPicked(i); });
    // textEdited comes from the user only; code that sets the text runs no handler.
    connect(m_ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &t) { m_model->portTyped(t.toStdString()); });
    connect(m_ui->ComboBox2->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &t) { m_model->baudTyped(t.toStdString()); });
    m_gpsdProbe->onAnswerChanged = [this] { m_model->gpsdAnswered(); };
}

void MainWindow::bindTimer(QTimer &timer, WindowTimer which)
{
    connect(&timer, &QTimer::timeout, this, [this, which] { m_model->timerFired(which); });
    for (const TimerPeriod &t : kWindowTimers)
        if (t.timer == which)
            timer.start(t.periodMs);
}

void MainWindow::bindSerial()
{
    // The reads go from the port link to the model; only the light is drawn here.
    m_model->followPort(*m_serial, [this](bool lit) { m_ui->ApdStatusLight2->setLit(lit); });
}

// The station programs' controls sit where the form has room, so that nothing else moves: a
// tiny button right of "PosnLog" (its tool-tip tells the state), and with the GPS data shown
// the state in small print below the raw data, while a program is on. The same dialog is on
// the window's context menu.
void MainWindow::bindStation()
{
    m_station = std::make_unique<link::StationLinks>(*m_links, [this](const std::string &) { m_model->stationStateChanged(); });
    m_station->onShareCountChanged = [this] { m_model->stationStateChanged(); };
    m_model->onLineHandled = [this](const GpsState &state) { m_station->afterLine(state); };
    m_model->configureStation = [this](const StationConfig &config) { return m_station->configure(config); };
    m_model->stationStates = [this] { return m_station->states(); };
    m_model->onSentence = [this](const std::string &line) { m_station->sentence(line); };
    auto *action = new QAction(tr("Station programs..."), this);
    action->setObjectName(QStringLiteral("StationAction"));
    connect(action, &QAction::triggered, this, [this] { openStationDialog(); });
    addAction(action);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    m_stationButton = new QToolButton(this);
    m_stationButton->setObjectName(QStringLiteral("StationButton"));
    m_stationButton->setText(QStringLiteral("\u2026"));
    m_stationButton->setAutoRaise(true);
    m_stationButton->setGeometry(px(kWindowWidth - 18), px(32), px(16), px(16));
    connect(m_stationButton, &QToolButton::clicked, this, [this] { openStationDialog(); });

    m_stationState = new QLabel(this);
    m_stationState->setObjectName(QStringLiteral("StationState"));
    m_stationState->setTextFormat(Qt::PlainText);
    m_stationState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = m_stationState->font();
    if (small.pixelSize() > 0) // a form scaled to the screen sizes its fonts in pixels
        small.setPixelSize(std::max(1, qRound(small.pixelSize() * 0.8)));
    else
        small.setPointSizeF(small.pointSizeF() * 0.8);
    m_stationState->setFont(small);
    const QRect data = m_ui->Memo2->geometry();
    m_stationState->setGeometry(data.left(), data.bottom() + px(3), data.width(), px(14));
    m_stationState->hide();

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
    dialog->setStates(qStrings(m_stationLine.states));
    connect(dialog, &QDialog::accepted, this, [this, dialog] { m_model->stationDialogConfirmed(dialog->config()); });
    dialog->open();
    return dialog;
}

void MainWindow::showStationLine(const StationLine &line)
{
    m_stationLine = line;
    m_stationButton->setToolTip(plainToolTip(QString::fromStdString(line.buttonTip)));
    // The line is as wide as the raw data; a longer state (what to tick in JS8Call) ends in an
    // ellipsis there, and is whole in the tool-tips.
    m_stationState->setText(m_stationState->fontMetrics().elidedText(QString::fromStdString(line.text), Qt::ElideRight,
                                                                     m_stationState->width()));
    m_stationState->setToolTip(plainToolTip(QString::fromStdString(line.tip)));
    m_stationState->setVisible(line.shown);
    if (m_stationDialog)
        m_stationDialog->setStates(qStrings(line.states));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &MainWindow::followScreen);
    m_model->activate();
    // The show event comes before the window is mapped, so this is the last word on where it
    // appears.
    anchorPositionToFrame();
}

// Another screen with another text size: the form is laid out anew at its dpi, the texts fitted
// to their new rooms. Where the window is and how wide stay in the screen's pixels.
void MainWindow::followScreen(QScreen *screen)
{
    const int dpi = std::max(screenDpi(screen), kDesignDpi);
    if (m_closed || dpi == m_form.dpi())
        return;
    m_form = ScaledForm(mainForm(), dpi);
    placeForm(this, m_form.layout());
    // Every control is back in its form place, the hint's room undone.
    m_hintRoom = 0;
    m_stationButton->setGeometry(px(kWindowWidth - 18), px(32), px(16), px(16));
    const QRect data = m_ui->Memo2->geometry();
    m_stationState->setGeometry(data.left(), data.bottom() + px(3), data.width(), px(14));
    m_model->viewLaidOut();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_model->close(CloseCause::User);
    event->accept();
}

void MainWindow::stopTimers()
{
    m_timer1.stop();
    m_timer2.stop();
    m_deviceWatch.stop();
}

void MainWindow::endWindow()
{
    m_closed = true;
    m_storage.reset();
    m_gpsdProbe.reset();
    m_serial.reset();
    QApplication::quit();
}

void MainWindow::closeBySignal()
{
    m_model->close(CloseCause::System);
    // A box that waits for the user while the window closes must not keep the program alive.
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

void MainWindow::Clear1Click() { m_model->clearRawData(); }

void MainWindow::setBox(WindowBox box, bool ticked)
{
    QCheckBox *control = nullptr;
    switch (box) {
    case WindowBox::ShowData: control = m_ui->CheckBox1; break;
    case WindowBox::SavePosn: control = m_ui->CheckBox2; break;
    case WindowBox::StartupCapture: control = m_ui->CheckBox3; break;
    case WindowBox::AnyGnss: control = m_ui->CheckBox4; break;
    }
    control->setChecked(ticked);
}

void MainWindow::showDataArea(bool expanded)
{
    const int height = px(expanded ? kExpandedHeight : kCollapsedHeight);
    setMaximumHeightLimit(height);
    resize(width(), m_limits.bound(height));
    for (const FormControl &c : m_form.layout().controls)
        if (c.dataArea)
            findChild<QWidget *>(QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size())))->setVisible(expanded);
}

void MainWindow::showStale(bool stale)
{
    for (const FormControl &c : m_form.layout().controls) {
        if (!c.greyWhenStale)
            continue;
        const QColor own = c.colour ? qColour(*c.colour) : palette().color(QPalette::WindowText);
        findChild<QWidget *>(QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size())))
            ->setStyleSheet(QStringLiteral("color: %1;").arg((stale ? qColour(kStaleColour) : own).name()));
    }
}

void MainWindow::showHint(const std::string &text, int room)
{
    const QString line = QString::fromStdString(text);
    if (room != m_hintRoom) {
        const int by = px(room) - px(m_hintRoom);
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != m_ui->Label17 && w->y() > m_ui->Label17->y())
                w->move(w->x(), w->y() + by);
        m_hintRoom = room;
    }
    m_ui->Label17->setText(line);
    m_ui->Label17->setVisible(!line.isEmpty());
}

void MainWindow::showError(const std::string &message) { m_errors->show(QString::fromStdString(message)); }

void MainWindow::dismissError(const std::string &message) { m_errors->dismiss(QString::fromStdString(message)); }

void MainWindow::showErrorAndWait(const std::string &message) { m_errors->showAndWait(QString::fromStdString(message)); }

void MainWindow::clearRawData() { m_ui->Memo2->clear(); }

void MainWindow::appendRawData(const std::string &line) { m_ui->Memo2->appendPlainText(QString::fromStdString(line)); }

void MainWindow::openWithViewer(const std::string &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void MainWindow::setCaption(const std::string &caption) { setWindowTitle(QString::fromStdString(caption)); }

void MainWindow::placeWindow(const WindowPlace &place)
{
    move(place.left, place.top);
    resize(place.width, height());
}

WindowPlace MainWindow::windowPlace() const { return {x(), y(), width()}; }

std::string MainWindow::portListText() const { return m_ui->ComboBox1->currentText().toStdString(); }

std::string MainWindow::baudListText() const { return m_ui->ComboBox2->currentText().toStdString(); }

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
    const FormControl *control = m_form.layout().findControl(fieldName(field));
    const QString shown = QString::fromStdString(text);
    if (!control) {
        label->setText(shown);
        label->adjustSize();
        return;
    }
    // Measured as the label sizes itself, so that a text that fits is never clipped.
    const QFontMetrics metrics(label->font());
    const auto width = [&metrics](const std::string &utf8) {
        return metrics.boundingRect(QRect(), Qt::TextSingleLine, QString::fromStdString(utf8)).width();
    };
    const std::string &whole = text;
    const int room = labelRoom(m_form.layout(), *control);
    const FittedText fitted = fitText(whole, room, width);
    label->setText(shown);
    if (auto *fitting = dynamic_cast<FittedLabel *>(label))
        fitting->setShownText(fitted.cut ? QString::fromStdString(fitted.shown) : QString());
    label->setToolTip(QString::fromStdString(fittedToolTip(fitted, whole, control->hint)));
    label->adjustSize();
    // Sized for the whole text: kept to the room, which the text, or what is drawn of it, fits.
    label->resize(std::min(label->width(), room), label->height());
}

void MainWindow::showLists(const DropDownModel &ports, const DropDownModel &bauds)
{
    if (refreshList(m_ui->ComboBox1, ports))
        setPortToolTips();
    refreshList(m_ui->ComboBox2, bauds);
    m_ui->ComboBox2->setEnabled(bauds.enabled);
}

void MainWindow::setPortToolTips()
{
    for (int i = 0; i < m_ui->ComboBox1->count(); ++i) {
        const std::string entry = m_ui->ComboBox1->itemText(i).toStdString();
        QString tip;
        if (entry == kGpsdEntry) {
            tip = QStringLiteral("gpsd at ") + addressText(m_serial->gpsdEndpoint());
        } else {
            const std::string device = m_model->portMap().devicePath(comNumberOf(entry).value_or(0));
            tip = QString::fromLocal8Bit(portToolTip(device, byIdName(device, m_startup.byIdFolder)));
        }
        m_ui->ComboBox1->setItemData(i, plainToolTip(tip), Qt::ToolTipRole);
    }
}

// Only what differs is touched, so a refresh never disturbs an open list or the user's typing.
// Returns whether the entries were replaced.
bool MainWindow::refreshList(QComboBox *box, const DropDownModel &model)
{
    const QSignalBlocker block(box);
    QStringList entries;
    for (const std::string &e : model.entries)
        entries << QString::fromStdString(e);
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
    const QString text = QString::fromStdString(model.text);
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

void MainWindow::setHeightLimits(int minimum, int maximum)
{
    m_limits.setMinimum(px(minimum));
    applyHeightLimits();
    setMaximumHeightLimit(px(maximum));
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
