#include "app/error_box.h"

#include <QMessageBox>

namespace tolvanic {

ErrorBox::ErrorBox(QWidget *parent) : QObject(parent), m_parent(parent) {}

void ErrorBox::showAndWait(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tolvanic"), message, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ErrorBox::show(const QString &message)
{
    std::erase_if(m_boxes, [](const QPointer<QMessageBox> &b) { return b.isNull(); });
    const std::string key = message.toStdString();
    if (!m_rules.admit(key))
        return;
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tolvanic"), message, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("ErrorBox"));
    // Messages quote addresses and paths from the settings file: shown as written, never as HTML.
    box->setTextFormat(Qt::PlainText);
    connect(box, &QObject::destroyed, this, [this, key] { m_rules.closed(key); });
    m_boxes.emplace_back(box);
    // Window-modal but not blocking: the event loop, and with it reception, goes on.
    box->open();
}

void ErrorBox::dismiss(const QString &message)
{
    if (message.isEmpty())
        return;
    // Closing does not alter m_boxes, so the loop stays valid.
    for (const QPointer<QMessageBox> &b : m_boxes)
        if (b && b->text() == message)
            b->close();
}

} // namespace tolvanic
