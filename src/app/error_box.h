#pragma once
// The one place where errors that escape a handler meet the user. The box does not block
// reception, and an error that repeats while its box is still open opens no second box.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <utility>
#include <vector>

class QMessageBox;

namespace tolvanic {

class ErrorBox : public QObject {
    Q_OBJECT
public:
    // Different errors each get a box, but never more than this many at once.
    static constexpr int kMaxOpenBoxes = 4;

    explicit ErrorBox(QWidget *parent);

    // Runs `step`; an error that escapes it is shown and the rest of the step is skipped.
    // Returns false when the step failed.
    template <class Step>
    bool guard(Step &&step)
    {
        try {
            std::forward<Step>(step)();
            return true;
        } catch (const std::exception &e) {
            show(messageText(e.what()));
        } catch (...) {
            show(QStringLiteral("Unknown error"));
        }
        return false;
    }

    void show(const QString &message);
    // Closes the open box that shows `message`, if any: what it reported is over.
    void dismiss(const QString &message);
    // The core speaks 8-bit Latin-1; the system's own texts come in the locale's encoding.
    static QString messageText(const char *what);

    // While the window closes the program is about to end, so a box must be seen before it
    // goes; with `interactive` false (a signal asked to end) the message goes to stderr only.
    void setClosing(bool interactive)
    {
        m_closing = true;
        m_interactive = m_interactive && interactive;
    }

    int openBoxes() const;

private:
    QWidget *m_parent;
    std::vector<QPointer<QMessageBox>> m_boxes;
    bool m_closing = false;
    bool m_interactive = true;
};

} // namespace tolvanic
