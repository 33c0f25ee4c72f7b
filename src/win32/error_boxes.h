#pragma once
// The window's error boxes: small message windows that do not block, so that reception goes on
// behind them, admitted by the rules every view follows (ErrorRules). Each is titled "Tolvanic"
// and closes with its OK button; a problem that is over closes its box.
#include "window/error_rules.h"

#include <map>
#include <string>

#include <windows.h>

namespace tolvanic::win32 {

class ErrorBoxes {
public:
    explicit ErrorBoxes(HWND owner);
    ~ErrorBoxes();
    ErrorBoxes(const ErrorBoxes &) = delete;
    ErrorBoxes &operator=(const ErrorBoxes &) = delete;

    // `message` as the system or the core gave it (UTF-8, or Latin-1 where it is no UTF-8).
    void show(const std::string &message);
    void dismiss(const std::string &message);
    // While the window closes no loop is left to serve a box of its own: the message waits for
    // its OK in the system's box.
    void setClosing() { m_closing = true; }

private:
    static LRESULT CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    void closed(HWND box);

    HWND m_owner;
    HFONT m_font = nullptr;
    ErrorRules m_rules;
    std::map<HWND, std::string> m_open;
    bool m_closing = false;
};

} // namespace tolvanic::win32
