#pragma once
// "Station programs...": which programs get the locator (WSJT-X over UDP, JS8Call over TCP),
// where they are, whether the received sentences are shared over TCP, and how they are doing. OK takes the values only when the links can use them.
#include "station/station_config.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tolvanic {

class StationDialog : public QDialog {
    Q_OBJECT
public:
    explicit StationDialog(const StationConfig &config, QWidget *parent = nullptr);

    // What the fields say; nullopt, with the reason shown in the dialog, when it cannot be used.
    std::optional<StationConfig> readFields();
    // The values taken by OK.
    const StationConfig &config() const { return m_config; }
    // The links' state lines ("WSJT-X: JO22og ✓").
    void setStates(const QStringList &states);

    void accept() override;

private:
    void enableFields();

    StationConfig m_config;
    QCheckBox *m_wsjtx;
    QLineEdit *m_wsjtxAddress;
    QComboBox *m_gridLength;
    QCheckBox *m_js8call;
    QLineEdit *m_js8callAddress;
    QCheckBox *m_share;
    QLineEdit *m_shareAddress;
    QLabel *m_states;
    QLabel *m_problem;
};

} // namespace tolvanic
