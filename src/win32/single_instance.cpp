/*
 * Decides by a named mutex whether this is the first running copy, and lets a later copy raise the
 * first one's window. The constructor settles the answer once; wakeFirst goes by window class and
 * title alone.
 */
#include "win32/single_instance.h"

#include <windows.h>

namespace tolvanic::win32 {

std::string instanceName(const std::string &programFile)
{
    std::string name = programFile;
    // Windows reads a backslash in a mutex name as the end of a namespace prefix.
    for (char &c : name)
        if (c == ' ' || c == '\\')
            c = '_';
    return name;
}

namespace {

std::string programFileAnsi()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

SingleInstance::SingleInstance()
{
    const std::string name = instanceName(programFileAnsi());
    m_mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
    // The error must be read straight after the create call, before another call replaces it.
    m_first = !(m_mutex && ::GetLastError() == ERROR_ALREADY_EXISTS);
}

SingleInstance::~SingleInstance()
{
    if (m_mutex)
        ::CloseHandle(m_mutex);
}

void SingleInstance::wakeFirst()
{
    const HWND first = ::FindWindowA(kApplicationClass, kApplicationTitle);
    if (!first)
        return;
    if (::IsIconic(first))
        ::ShowWindow(first, SW_RESTORE);
    ::SetForegroundWindow(first);
}

} // namespace tolvanic::win32
