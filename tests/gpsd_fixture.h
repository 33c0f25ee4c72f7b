#pragma once
// The real gpsd on a pseudo-terminal that nmea-replay feeds, as on a station where gpsd owns the
// receiver. Tests skip when gpsd is not installed.
#include "serial/gpsd_query.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tolvanic::test {

inline QString gpsdProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("gpsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/bin")});
}

// A TCP port that nothing listens on right now.
inline quint16 freeTcpPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// nmea-replay playing a recording into a new pseudo-terminal, again and again.
class ReplayedReceiver {
public:
    ReplayedReceiver(const QString &program, const QString &recording, const QStringList &extra = {})
    {
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(program, QStringList{recording, QStringLiteral("--loop")} + extra);
        if (m_process.waitForReadyRead(10000))
            m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~ReplayedReceiver()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    ReplayedReceiver(const ReplayedReceiver &) = delete;
    ReplayedReceiver &operator=(const ReplayedReceiver &) = delete;

    // Empty when the replay did not start.
    const QString &device() const { return m_device; }

private:
    QProcess m_process;
    QString m_device;
};

// gpsd in the foreground on `device`, listening on 127.0.0.1:port; with no device, a gpsd
// that has no receiver.
class RunningGpsd {
public:
    RunningGpsd(const QString &device, quint16 port) : m_device(device), m_port(port) { start(); }
    ~RunningGpsd() { stop(); }
    RunningGpsd(const RunningGpsd &) = delete;
    RunningGpsd &operator=(const RunningGpsd &) = delete;

    // True once gpsd answers and reads the device; gpsd's own words otherwise.
    bool start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("-N"), QStringLiteral("-n"), QStringLiteral("-S"), QString::number(m_port)};
        // gpsd runs with a device or a control socket to be told of one.
        if (m_device.isEmpty())
            arguments << QStringLiteral("-F") << m_controlDir.filePath(QStringLiteral("gpsd.sock"));
        else
            arguments << m_device;
        m_process->start(gpsdProgram(), arguments);
        if (!m_process->waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (const auto devices = gpsdDevices("127.0.0.1", m_port, 500))
                if (m_device.isEmpty() || !devices->empty())
                    return true;
            QTest::qWait(100);
        }
        return false;
    }
    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
    QString output() const { return m_process ? QString::fromLocal8Bit(m_process->readAll()) : QString(); }
    quint16 port() const { return m_port; }
    QString endpoint() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

private:
    QString m_device;
    quint16 m_port;
    QTemporaryDir m_controlDir;
    std::unique_ptr<QProcess> m_process;
};

} // namespace tolvanic::test
