/*
 * Lets the user edit the settings of the station links and hands them over only when they pass the
 * links' check. The constructor fills the widgets from the given configuration and keeps a copy of
 * it in m_config. OK runs accept(), which has readFields() turn the widgets into a checked
 * configuration: on success that replaces m_config and the dialog closes, on failure the reason
 * appears and the dialog stays open. Cancel leaves m_config as it was, and the state lines set
 * through setStates() take no part in this.
 */
#include "app/station_dialog.h"

#include "app/address_text.h"
#include "link/station_links.h"
#include "window/station_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvanic {

namespace {

// Returns the widget it was given, so that a member can be created and named in one initializer.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

StationDialog::StationDialog(const StationConfig &config, QWidget *parent)
    : QDialog(parent), m_config(config),
      m_wsjtx(named(new QCheckBox(tr("WSJT-X"), this), "WsjtxEnabled")),
      m_wsjtxAddress(named(new QLineEdit(addressText(config.wsjtxAddress), this), "WsjtxAddress")),
      m_gridLength(named(new QComboBox(this), "WsjtxGridLength")),
      m_js8call(named(new QCheckBox(tr("JS8Call"), this), "Js8callEnabled")),
      m_js8callAddress(named(new QLineEdit(addressText(config.js8callAddress), this), "Js8callAddress")),
      m_share(named(new QCheckBox(tr("Share the receiver on"), this), "ShareEnabled")),
      m_shareAddress(named(new QLineEdit(QString::fromStdString(shareAddressText(config.shareAddress)), this), "ShareAddress")),
      m_states(named(new QLabel(this), "StationStates")), m_problem(named(new QLabel(this), "StationProblem"))
{
    setObjectName(QStringLiteral("StationDialog"));
    setWindowTitle(tr("Station programs"));
    // The boxes are set before their signals are connected, so none of this runs enableFields();
    // the constructor calls it once itself at the end.
    m_wsjtx->setChecked(config.wsjtx);
    m_wsjtx->setToolTip(tr("WSJT-X and programs that speak its UDP protocol. In WSJT-X tick "
                           "\"Accept UDP requests\" (Settings, Reporting) and \"AutoGrid\" (Settings, General)."));
    m_wsjtxAddress->setToolTip(tr("Its \"UDP Server\" and port (Settings, Reporting); a multicast group "
                                  "such as 224.0.0.1 is shared with other listeners"));
    m_gridLength->addItems({QStringLiteral("4"), QStringLiteral("6")});
    // The list is not editable, so this picks the entry with the same text and has to follow
    // addItems(): 6 selects "6", while a length that is not listed would leave the first entry,
    // "4".
    m_gridLength->setCurrentText(QString::number(config.gridLength));
    m_gridLength->setToolTip(tr("Characters of the locator that WSJT-X gets (JS8Call gets 6)"));
    m_js8call->setChecked(config.js8call);
    m_js8call->setToolTip(tr("JS8Call with \"Enable TCP Server API\" and \"Allow setting station information (Grid, "
                             "Info, Status, etc) from the APIs\" ticked (File, Settings, Reporting)"));
    m_share->setChecked(config.share);
    m_share->setToolTip(tr("Every sentence received, as it comes, to the programs that connect over TCP (NMEA 0183 "
                           "over IP): gpsd (tcp://host:port as its device), a chart program, an APRS client, an NMEA "
                           "clock tool"));
    m_shareAddress->setToolTip(tr("[address:]port: 127.0.0.1 is this computer only; 0.0.0.0 (or one of its own "
                                  "addresses) lets other computers connect"));

    auto *grid = new QGridLayout;
    grid->addWidget(m_wsjtx, 0, 0);
    grid->addWidget(new QLabel(tr("address:port"), this), 0, 1);
    grid->addWidget(m_wsjtxAddress, 0, 2);
    grid->addWidget(new QLabel(tr("grid"), this), 0, 3);
    grid->addWidget(m_gridLength, 0, 4);
    grid->addWidget(m_js8call, 1, 0);
    grid->addWidget(new QLabel(tr("host:port"), this), 1, 1);
    grid->addWidget(m_js8callAddress, 1, 2);
    grid->addWidget(m_share, 2, 0, 1, 2);
    grid->addWidget(m_shareAddress, 2, 2);

    // Plain text, so that nothing in the lines shown is taken for markup.
    m_states->setTextFormat(Qt::PlainText);
    m_states->setWordWrap(true); // what to tick in JS8Call is a long line
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setStyleSheet(QStringLiteral("color: #c00000"));
    m_problem->setWordWrap(true);
    m_problem->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to the override below rather than straight to QDialog, which is what lets OK be
    // refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &StationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StationDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_states);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(m_wsjtx, &QCheckBox::toggled, this, &StationDialog::enableFields);
    connect(m_js8call, &QCheckBox::toggled, this, &StationDialog::enableFields);
    connect(m_share, &QCheckBox::toggled, this, &StationDialog::enableFields);
    enableFields();
}

// Greys out the fields of an unticked program. Their text stays and readFields() still reads it,
// so ticking the box again brings back the same address.
void StationDialog::enableFields()
{
    m_wsjtxAddress->setEnabled(m_wsjtx->isChecked());
    m_gridLength->setEnabled(m_wsjtx->isChecked());
    m_js8callAddress->setEnabled(m_js8call->isChecked());
    m_shareAddress->setEnabled(m_share->isChecked());
}

// Replaces all the lines shown before, one state to a line; an empty list hides the label so that
// it takes no room.
void StationDialog::setStates(const QStringList &states)
{
    m_states->setText(states.join(u'\n'));
    m_states->setVisible(!states.isEmpty());
}

// Changes only the problem label, never m_config, so it can be called without committing to the
// values.
std::optional<StationConfig> StationDialog::readFields()
{
    StationFields fields;
    fields.wsjtx = m_wsjtx->isChecked();
    fields.wsjtxAddress = m_wsjtxAddress->text().trimmed().toStdString();
    fields.gridLength = m_gridLength->currentText().toInt();
    fields.js8call = m_js8call->isChecked();
    fields.js8callAddress = m_js8callAddress->text().trimmed().toStdString();
    fields.share = m_share->isChecked();
    fields.shareAddress = m_shareAddress->text().trimmed().toStdString();
    // The present configuration goes in beside the fields, and the links' own check is passed as a
    // callback.
    const StationFieldsRead read =
        readStationFields(fields, m_config, [](const StationConfig &c) { return link::StationLinks::problemWith(c); });
    const QString problem = QString::fromStdString(read.problem);
    // Set on success too: the empty text hides a reason left from an earlier try.
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    return read.config;
}

void StationDialog::accept()
{
    if (const std::optional<StationConfig> c = readFields()) {
        // Stored before the dialog closes, so that whoever is told of the acceptance already finds
        // the new values in config().
        m_config = *c;
        QDialog::accept();
    }
}

} // namespace tolvanic
