#pragma once
// The station programs that get the locator: after each received line the fix goes through
// the hysteresis, and a grid that has held goes to every link that is on. WSJT-X gets the
// length configured; JS8Call always gets 6 characters, so each has a hysteresis of its own.
#include "station/grid_hysteresis.h"
#include "station/station_config.h"
#include "station/station_plan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>

namespace tolvanic {

struct GpsState;
class Js8callLink;
class ReceiverShare;
class WsjtxLink;

class StationLinks : public QObject {
    Q_OBJECT
public:
    explicit StationLinks(QObject *parent = nullptr);
    ~StationLinks() override;

    // Why a configuration cannot be used (a WSJT-X address that is no IP address, a grid length
    // other than 4 or 6); empty when it can.
    static QString problemWith(const StationConfig &config);

    // Starts, stops or moves the links whose part of the configuration changed; the grid that
    // has held stays unless its length changed. Returns problemWith(config), and then changes
    // nothing.
    QString configure(const StationConfig &config);
    const StationConfig &config() const { return m_plan.config(); }

    // Every received line, trimmed as the decoder gets it, for the share.
    void sentence(std::string_view line);
    // After every received line.
    void afterLine(const GpsState &state);
    // The same, with the line's fix taken out already.
    void feed(const StationFix &fix);

    // For fixes that arrive on another thread: a filter of this configuration's lengths, fresh,
    // to run there, and the grids it decided, applied here.
    StationGridFilter newGridFilter() const { return m_plan.newGridFilter(); }
    void applyGrids(const StationGrids &grids);

    // One line per link that is on ("WSJT-X: JO22og ✓", "JS8Call: not reachable"), the share's
    // last ("Shared on 127.0.0.1:10110: 1 program connected").
    QStringList states() const;
    // The grids that have held; empty until one has.
    QString wsjtxGrid() const;
    QString js8callGrid() const;

    WsjtxLink *wsjtx() const { return m_wsjtx.get(); }
    Js8callLink *js8call() const { return m_js8call.get(); }
    ReceiverShare *share() const { return m_share.get(); }

signals:
    // A link's state text changed: the link's new text; or the share said something (a client
    // dropped for not keeping up).
    void stateChanged(const QString &text);
    // A program connected to the share or went: its state line changed, unsaid.
    void shareCountChanged();

private:
    void startWsjtx();
    void startJs8call();
    // Starts the share anew when it was off, failed or moves; stops it when it is switched off.
    void configureShare(const StationConfig &before, const StationConfig &config);
    void giveGrids();

    // Which links run, and the grids they get.
    StationPlan m_plan;
    std::unique_ptr<WsjtxLink> m_wsjtx;
    std::unique_ptr<Js8callLink> m_js8call;
    std::unique_ptr<ReceiverShare> m_share;
};

} // namespace tolvanic
