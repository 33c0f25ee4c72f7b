#pragma once
// The one place where errors that escape a handler meet the user. The box does not block
// reception; when a box opens is decided by ErrorRules.
#include "window/error_rules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QMessageBox;

namespace tolvanic {

class ErrorBox : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxOpenBoxes = static_cast<int>(ErrorRules::kMaxOpenBoxes);

    explicit ErrorBox(QWidget *parent);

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

    int openBoxes() const { return static_cast<int>(m_rules.openBoxes()); }

private:
    QWidget *m_parent;
    ErrorRules m_rules;
    std::vector<QPointer<QMessageBox>> m_boxes;
    bool m_closing = false;
    bool m_interactive = true;
};

} // namespace tolvanic
