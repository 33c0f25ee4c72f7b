#pragma once
// One window per program file: a named mutex, the program's path with blanks and backslashes as
// underscores, held for the whole run. A second start finds the first one's application window
// (class "TApplication", title "Tolvanic"), restores it if minimised, brings it to the front and
// ends before it touches a file or a setting.
#include <string>

namespace tolvanic::win32 {

inline constexpr const char *kApplicationClass = "TApplication";
inline constexpr const char *kApplicationTitle = "Tolvanic";

// "C:\My Tools\tolvanic.exe" gives "C:_My_Tools_tolvanic.exe".
std::string instanceName(const std::string &programFile);

class SingleInstance {
public:
    // Creates (or opens) the mutex of the running program file.
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when another start holds the mutex. A mutex that cannot be made keeps no one out.
    bool first() const { return m_first; }
    // Restores and raises the first start's window; errors are of no concern, this start ends.
    static void wakeFirst();

private:
    void *m_mutex = nullptr;
    bool m_first = true;
};

} // namespace tolvanic::win32
