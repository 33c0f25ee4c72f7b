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

    // `message` in UTF-8.
    void show(const std::string &message);
    void dismiss(const std::string &message);
    // The system's box, which returns when its OK is pressed, whatever the rules say: no loop
    // is left to serve a box of its own while the window closes.
    void showAndWait(const std::string &message);

private:
    static LRESULT CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    void closed(HWND box);

    HWND m_owner;
    HFONT m_font = nullptr;
    ErrorRules m_rules;
    std::map<HWND, std::string> m_open;
};

} // namespace tolvanic::win32
