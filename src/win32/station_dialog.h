#pragma once
// "Station programs...": which programs get the locator (WSJT-X over UDP, JS8Call over TCP),
// where they are, whether the receiver is shared over TCP and where, and how they are doing. Not modal, so reception goes on behind it; OK takes
// the values only when they can be used, and says why not in the dialog otherwise.
#include "station/station_config.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace tolvanic::win32 {

class StationDialog {
public:
    static constexpr const wchar_t *kClass = L"TolvanicStationDialog";
    // The controls' ids, for tests that find them.
    enum Id : int {
        WsjtxEnabled = 300,
        WsjtxAddress,
        WsjtxGridLength,
        Js8callEnabled,
        Js8callAddress,
        States,
        Problem,
        ShareEnabled,
        ShareAddress,
    };

    // `problemWith`: why values that parse still cannot be used, as a sentence, or empty.
    StationDialog(HWND owner, const StationConfig &config, HFONT font, std::function<std::string(const StationConfig &)> problemWith);
    ~StationDialog();
    StationDialog(const StationDialog &) = delete;
    StationDialog &operator=(const StationDialog &) = delete;

    // The links' state lines, UTF-8.
    void setStates(const std::vector<std::string> &states);
    void raise();
    void close();

    // OK with usable values; then the dialog closes.
    std::function<void(const StationConfig &)> onAccepted;
    // The dialog is gone (OK, Cancel or its close box): its owner may delete it.
    std::function<void()> onClosed;

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND add(const wchar_t *cls, const std::wstring &text, DWORD style, int x, int y, int width, int height, int id);
    void enableFields();
    // What the fields say; nullopt, with the reason shown, when it cannot be used.
    std::optional<StationConfig> readFields();
    void accept();
    int px(int design) const { return MulDiv(design, m_dpi, 96); }

    HWND m_dialog = nullptr;
    HWND m_owner;
    HFONT m_font;
    HWND m_toolTips = nullptr;
    int m_dpi = 96;
    StationConfig m_config;
    std::function<std::string(const StationConfig &)> m_problemWith;
    bool m_closing = false;
};

} // namespace tolvanic::win32
