#pragma once
// Ends a program of a test the way Ctrl-C or the end of a session does, so that it lets go of
// what it holds: above all a serial port's lock file in /run/lock. One left behind by a killed
// root process cannot be taken over by another user, and a later test that opens the same
// /dev/pts number as nobody would find the port locked. SIGKILL only when it does not end.
#include <QProcess>

namespace tolvanic::test {

inline void endProcess(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace tolvanic::test
