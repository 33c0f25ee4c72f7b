#pragma once
// Where a gpsd named by a host name is, found without ever waiting for the resolver: the GUI
// thread asks gpsd whenever the port list is built, and an unanswering name server would
// otherwise freeze the window for as long as the resolver tries (ten seconds and more). The
// lookup runs in the background; the question to gpsd goes to the address it found last.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tolvanic {

class GpsdLookup : public QObject {
    Q_OBJECT
public:
    // Starts looking `host` up; `done` gets its addresses (none for an unknown name) through the
    // event loop later, and never once `context` is gone. It may also never come.
    using Done = std::function<void(const QList<QHostAddress> &addresses)>;
    using Lookup = std::function<void(const QString &host, QObject *context, Done done)>;

    // The system's resolver, on Qt's threads.
    static Lookup systemLookup();

    explicit GpsdLookup(Lookup lookup = systemLookup(), QObject *parent = nullptr);

    // The host to ask now, at once: `host` itself when it is an address or "localhost", else
    // the address that the last lookup of it found; nothing while its first lookup runs or when
    // the name is unknown. Starts another lookup unless one runs, so that a gpsd host that moves
    // is followed.
    std::optional<QString> hostToAsk(const QString &host);

signals:
    // A lookup found an address other than the one known before: an answer given meanwhile
    // ("no gpsd") may be wrong now.
    void addressChanged();

private:
    void start(const QString &host);

    Lookup m_lookup;
    QString m_host;             // the name whose address is known or looked for
    std::optional<QHostAddress> m_address;
    QObject *m_pending = nullptr; // the lookup under way, its context; deleted to drop it
    std::uint64_t m_lookups = 0;  // the lookup under way is the one of this number
};

} // namespace tolvanic
