#include "app/error_box.h"

#include <QMessageBox>

#include <cstdio>

namespace tolvanic {

ErrorBox::ErrorBox(QWidget *parent) : QObject(parent), m_parent(parent) {}

int ErrorBox::openBoxes() const
{
    int n = 0;
    for (const QPointer<QMessageBox> &b : m_boxes)
        n += b ? 1 : 0;
    return n;
}

QString ErrorBox::messageText(const char *what)
{
    const QString local = QString::fromLocal8Bit(what);
    return local.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(what) : local;
}

void ErrorBox::show(const QString &message)
{
    std::erase_if(m_boxes, [](const QPointer<QMessageBox> &b) { return b.isNull(); });
    if (m_closing) {
        std::fprintf(stderr, "tolvanic: %s\n", message.toLocal8Bit().constData());
        if (!m_interactive)
            return;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tolvanic"), message, QMessageBox::Ok, m_parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    if (static_cast<int>(m_boxes.size()) >= kMaxOpenBoxes)
        return;
    for (const QPointer<QMessageBox> &b : m_boxes)
        if (b->text() == message)
            return;
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tolvanic"), message, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("ErrorBox"));
    // Messages quote addresses and paths from the settings file: shown as written, never as HTML.
    box->setTextFormat(Qt::PlainText);
    m_boxes.emplace_back(box);
    // Window-modal but not blocking: the event loop, and with it reception, goes on.
    box->open();
}

void ErrorBox::dismiss(const QString &message)
{
    if (message.isEmpty())
        return;
    for (const QPointer<QMessageBox> &b : m_boxes)
        if (b && b->text() == message)
            b->close();
}

} // namespace tolvanic
