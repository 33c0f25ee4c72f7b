#pragma once
// Whether a gpsd answers, found out in the background. The port list is built on the GUI thread
// whenever ReScan is pressed or a device comes or goes, and a gpsd that accepts but never
// answers, or one far away, must not hold the window up for the length of a question: the list
// takes the answer of the last question at once, and a question that ends with another answer
// says so, so that the list is built again.
#include "serial/gpsd_endpoint.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace tolvanic {

class GpsdLookup;

class GpsdProbe : public QObject {
    Q_OBJECT
public:
    // Asks gpsd at `endpoint`, its host name found through `lookup` (which must outlive the
    // probe); a question has `timeoutMs` in all.
    GpsdProbe(GpsdEndpoint endpoint, GpsdLookup &lookup, int timeoutMs, QObject *parent = nullptr);
    ~GpsdProbe() override;

    // The answer of the last question that has ended: whether gpsd listed its devices. Nothing
    // before the first has ended. Puts another question unless one is under way or this is
    // asked from a handler of answerChanged (the list that the answer itself has built again).
    std::optional<bool> answer();
    bool asking() const { return m_asking; }

signals:
    // A question has ended with another answer than the last (the first answer counts).
    void answerChanged();

private:
    void ask();
    void onReadyRead();
    void finish(bool answered);
    void drop(); // ends the question under way without an answer

    GpsdEndpoint m_endpoint;
    GpsdLookup &m_lookup;
    QTcpSocket m_socket;
    QTimer m_deadline;
    std::optional<bool> m_answer;
    bool m_asking = false;
    bool m_announcing = false;
    std::uint64_t m_questions = 0; // an answer that comes late belongs to a question that is over
};

} // namespace tolvanic
