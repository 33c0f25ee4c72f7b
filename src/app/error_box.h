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
    // A box that returns when its OK is pressed, whatever the rules say.
    void showAndWait(const QString &message);

    int openBoxes() const { return static_cast<int>(m_rules.openBoxes()); }

private:
    QWidget *m_parent;
    ErrorRules m_rules;
    std::vector<QPointer<QMessageBox>> m_boxes;
};

} // namespace tolvanic
