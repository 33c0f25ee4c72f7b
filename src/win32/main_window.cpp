/*
 * Puts the window model on screen with Win32: it creates the windows, passes what the user does to
 * WindowModel and carries out the WindowView calls that come back. Two windows share the work: a
 * hidden one that a second start can find, and the visible one it owns, whose messages go through
 * windowProc to handle(). Field texts, list colours, staleness and the receive light are kept as
 * state here and painted when Windows asks, so changing them means invalidating the control.
 * Closing goes through the model, and endWindow() then ends the event loop.
 */
#include "win32/main_window.h"

#include "core/display_fields.h"
#include "platform/win32/wide_path.h"
#include "window/text_fit.h"
#include "win32/control_ids.h"
#include "win32/form_controls.h"
#include "win32/list_ports.h"
#include "win32/program_version.h"
#include "win32/single_instance.h"
#include "win32/station_dialog.h"
#include "win32/wide_text.h"

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tolvanic::win32 {

namespace {

// Private message of the hidden window, posted to itself so that comeForward() runs after the
// message being handled has finished.
constexpr UINT kComeForward = WM_APP + 1;
constexpr int kStationMenuItem = 1;
constexpr COLORREF colourRef(const Colour &c) { return RGB(c.red, c.green, c.blue); }
constexpr COLORREF kActive = colourRef(kActiveListColour);
constexpr COLORREF kLightEdge = RGB(0x80, 0x80, 0x80);
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;
// The visible window has an owner, and owned windows get no taskbar button unless this style asks
// for one.
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW;

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

// A string_view need not end in a null, so it is copied into a string before widening.
std::wstring text(std::string_view utf8) { return widen(std::string(utf8)); }

std::wstring windowText(HWND hwnd)
{
    // One character more than the length, because GetWindowTextW writes a terminating null; its
    // return value then cuts the string to what was really copied.
    std::wstring s(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, s.data(), static_cast<int>(s.size()))));
    return s;
}

// The screen's text size as dots per inch; the form is drawn at 96.
int screenDpi()
{
    const HDC dc = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    // The form's own resolution stands in when the device reports none, so that scaling never
    // works with zero.
    return dpi > 0 ? dpi : kDesignDpi;
}

void registerClass(const wchar_t *name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    ::RegisterClassExW(&wc);
}

// The text's width in `font`, in pixels.
int textWidth(HFONT font, const std::wstring &s)
{
    const HDC dc = ::GetDC(nullptr);
    // The font is only lent to the device context: the old one goes back before the release, so
    // that the caller's font stays free to be deleted.
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size.cx;
}

HFONT controlFont(HWND control) { return reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)); }

// The user's locale's text of `item` (UTF-8), empty when it has none.
std::string localeText(LCTYPE item)
{
    wchar_t buffer[8] = L"";
    // The count includes the terminating null: a comma gives 2, of which one character is kept.
    // Zero means failure, a text too long for the buffer included, and yields an empty string.
    const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, item, buffer, 8);
    return n > 1 ? narrow(std::wstring(buffer, static_cast<std::size_t>(n - 1))) : std::string();
}

} // namespace

// The station's callback may come before the model is built, which is why stationStateChanged()
// checks m_model.
MainWindow::MainWindow(std::vector<std::string> parameters, EventLoop &loop)
    : m_loop(loop), m_links(loop), m_station(m_links, [this](const std::string &) { stationStateChanged(); }),
      m_parameters(std::move(parameters)), m_port(m_links, systemPorts())
{
    m_form = ScaledForm(mainForm(), screenDpi());
    m_activeBrush = ::CreateSolidBrush(kActive);
    // The windows come before the error boxes, which need the handle of their owner, and before
    // the model, which uses this object as its view.
    createWindows();
    m_errors = std::make_unique<ErrorBoxes>(m_window);

    const std::wstring program = programFile();
    WindowSetup setup;
    setup.parameters = m_parameters;
    setup.storage = &m_storage;
    setup.caption = windowCaption(program);
    setup.versionText = fileVersionText(program);
    setup.decimalSeparator = localeText(LOCALE_SDECIMAL);
    setup.timeSeparator = localeText(LOCALE_STIME);
    m_model = std::make_unique<WindowModel>(std::move(setup), static_cast<WindowView &>(*this), m_port, m_clock);
    bindPort();
    bindStation();
    startTimers();
    // create() comes last, when the windows, the port, the station and the timers it can call upon
    // are in place, and inside guard() so that the model deals with its failures.
    m_model->guard([this] { m_model->create(); });
}

MainWindow::~MainWindow()
{
    // Timers go first, since their functions call the model without checking that it exists.
    for (const int id : m_timers)
        m_loop.cancel(id);
    // The model drives the port: it goes first, and no read reaches it afterwards.
    m_model.reset();
    // The boxes and controls are released while their window still exists. The visible window is
    // destroyed before its owner, and the font and brush go once no window can draw with them.
    m_errors.reset();
    m_ui.reset();
    if (m_window)
        ::DestroyWindow(m_window);
    if (m_application)
        ::DestroyWindow(m_application);
    if (m_smallFont)
        ::DeleteObject(m_smallFont);
    ::DeleteObject(m_activeBrush);
}

void MainWindow::createWindows()
{
    registerClass(L"TApplication", applicationProc);
    registerClass(kWindowClass, windowProc);
    // Never shown: the window a second start looks for, as the application's own window always was.
    m_application = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"TApplication", text(kApplicationTitle).c_str(), WS_POPUP, 0, 0, 0,
                                      0, nullptr, nullptr, instance(), this);
    const FormLayout &form = m_form.layout();
    RECT frame{0, 0, form.width, form.height};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    // `this` travels as the creation parameter: windowProc picks it up at WM_NCCREATE, so messages
    // sent before CreateWindowExW returns already reach this object. The position of 150, 150 is
    // only a start, which placeWindow() can replace.
    m_window = ::CreateWindowExW(kWindowExStyle, kWindowClass, text(form.caption).c_str(), kWindowStyle, 150, 150,
                                 frame.right - frame.left, frame.bottom - frame.top, m_application, nullptr, instance(), this);
    m_limits = {form.minimumHeight, form.maximumHeight};
    m_ui = std::make_unique<FormControls>(m_window, m_form);
    // Only the edit fields registered here can take the active colour; editColour() leaves other
    // edit controls to the system.
    for (const std::string_view list : {"ComboBox1", "ComboBox2"})
        if (const HWND edit = m_ui->editOf(list))
            m_active[edit] = false;
    createStationControls();
}

// The station programs' controls sit where the form has room, so that nothing else moves: a tiny
// button right of "PosnLog", and with the GPS data shown their state in small print below the
// raw data while a program is on. The same dialog is on the window's context menu.
void MainWindow::createStationControls()
{
    // Sixteen design units square, two in from the right edge, scaled like the rest of the form.
    // FormControls must exist by now, as the font and the place of "Memo2" come from it.
    const RECT button{px(kWindowWidth - 18), px(32), px(kWindowWidth - 2), px(48)};
    m_stationButton = createChild(L"BUTTON", L"\u2026", WS_VISIBLE | BS_PUSHBUTTON | BS_FLAT, 0, button, m_window, kStationButtonId);
    ::SendMessageW(m_stationButton, WM_SETFONT, reinterpret_cast<WPARAM>(m_ui->fontFor({})), FALSE);
    const RECT data = clientRect(control("Memo2"));
    const RECT state{data.left, data.bottom + px(3), data.right, data.bottom + px(17)};
    m_stationState = createChild(L"STATIC", L"", SS_RIGHT | SS_NOPREFIX | SS_NOTIFY | SS_ENDELLIPSIS, 0, state, m_window, kStationStateId);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW small = metrics.lfMessageFont;
    // A negative height asks for the height of the characters rather than of the line. With 8
    // points at 96 dpi, MulDiv rounds 10.67 to 11 and four fifths of that, in whole numbers, is 8,
    // so the height is -8.
    small.lfHeight = -std::max(1, ::MulDiv(m_form.layout().font.pointSize, m_form.dpi(), 72) * 4 / 5);
    m_smallFont = ::CreateFontIndirectW(&small);
    ::SendMessageW(m_stationState, WM_SETFONT, reinterpret_cast<WPARAM>(m_smallFont), FALSE);
    m_ui->addToolTip(m_stationButton, L"Station programs: none");
    m_ui->addToolTip(m_stationState, L"");
}

void MainWindow::bindPort()
{
    // The reads go from the port link to the model; only the light is drawn here.
    m_model->followPort(m_port, [this](bool lit) {
        // The light is only noted here and painted by drawLight(). Nothing is erased beforehand,
        // as drawLight() fills the whole rectangle, which avoids flicker.
        m_lit = lit;
        ::InvalidateRect(control("ApdStatusLight2"), nullptr, FALSE);
    });
}

void MainWindow::stationStateChanged()
{
    if (m_model)
        m_model->stationStateChanged();
}

void MainWindow::bindStation()
{
    // The model hands sentences, state and settings to the station through these functions, and
    // the station's changes return through stationStateChanged(). They capture `this`, so they
    // hold only while the window object lives.
    m_model->onSentence = [this](const std::string &line) { m_station.sentence(line); };
    m_model->onLineHandled = [this](const GpsState &state) { m_station.afterLine(state); };
    m_model->configureStation = [this](const StationConfig &config) { return m_station.configure(config); };
    m_model->stationStates = [this] { return m_station.states(); };
    m_station.onShareCountChanged = [this] { stationStateChanged(); };
}

void MainWindow::startTimers()
{
    // Each timer's function keeps its own copy of which timer it is, and the ids are stored so
    // that stopTimers() and the destructor can cancel them.
    for (const TimerPeriod &t : kWindowTimers)
        m_timers.push_back(m_loop.every(t.periodMs, [this, which = t.timer] { m_model->timerFired(which); }));
}

void MainWindow::stopTimers()
{
    for (const int id : m_timers)
        m_loop.cancel(id);
    // Emptied so that the destructor does not cancel the same ids again.
    m_timers.clear();
}

void MainWindow::show(int showCommand)
{
    ::ShowWindow(m_window, showCommand);
    ::UpdateWindow(m_window);
    // Later calls only change how the window is shown; the model is activated once, after the
    // window has first been painted.
    if (m_activated)
        return;
    m_activated = true;
    m_model->activate();
}

void MainWindow::openStationDialog()
{
    // One dialog at a time: asking again brings the open one to the front, with what was typed in
    // it kept.
    if (m_stationDialog) {
        m_stationDialog->raise();
        return;
    }
    m_stationDialog = new StationDialog(m_window, m_station.config(), m_ui->fontFor({}),
                                        [](const StationConfig &c) { return link::StationLinks::problemWith(c); });
    m_stationDialog->setStates(m_stationLine.states);
    m_stationDialog->onAccepted = [this](const StationConfig &config) { m_model->stationDialogConfirmed(config); };
    m_stationDialog->onClosed = [this] {
        delete m_stationDialog;
        m_stationDialog = nullptr;
    };
}

void MainWindow::showStationLine(const StationLine &line)
{
    // Kept so that a dialog opened later starts with the current states instead of waiting for the
    // next change.
    m_stationLine = line;
    m_ui->setToolTip(m_stationButton, widen(line.buttonTip));
    m_ui->setToolTip(m_stationState, widen(line.tip));
    // As wide as the raw data; a longer state ends in an ellipsis there, whole in the tool-tip.
    ::SetWindowTextW(m_stationState, widen(line.text).c_str());
    ::ShowWindow(m_stationState, line.shown ? SW_SHOW : SW_HIDE);
    if (m_stationDialog)
        m_stationDialog->setStates(line.states);
}

// --- WindowView -------------------------------------------------------------------------------

void MainWindow::showField(Field field, const std::string &value)
{
    // The label holds the whole value as its window text, while m_shownText holds the shortened
    // form that drawLabel() paints when the value does not fit. A name the form does not have is
    // passed over.
    const std::string_view name = fieldName(field);
    const HWND label = control(name);
    if (!label)
        return;
    const std::size_t row = m_ui->rowOf(name);
    const FormControl &c = m_form.layout().controls[row];
    const std::wstring whole = widen(value);
    ::SetWindowTextW(label, whole.c_str());
    const HFONT font = controlFont(label);
    const auto width = [font](const std::string &utf8) { return textWidth(font, widen(utf8)); };
    const int room = labelRoom(m_form.layout(), c);
    const FittedText fitted = fitText(value, room, width);
    if (fitted.cut)
        m_shownText[row] = widen(fitted.shown);
    else
        m_shownText.erase(row);
    m_ui->setToolTip(label, widen(fittedToolTip(fitted, value, c.hint)));
    // As wide as what is drawn, within the room; never narrower than the form drew it.
    const RECT r = clientRect(label);
    // With a room of 120 and a form width of 60, a text 45 pixels wide gives max(46, 60) = 60, one
    // of 90 gives 91, and nothing goes beyond 120. The extra pixel keeps the last column from
    // being clipped.
    const int drawn = textWidth(font, fitted.cut ? widen(fitted.shown) : whole) + 1;
    ::SetWindowPos(label, nullptr, 0, 0, std::min(std::max(drawn, c.width), room), r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(label, nullptr, TRUE);
}

void MainWindow::showLists(const DropDownModel &ports, const DropDownModel &bauds)
{
    // While this is set, command() ignores CBN_EDITCHANGE, so text written by the model is not
    // reported back to it as the user's typing.
    m_updatingLists = true;
    refreshList(control("ComboBox1"), ports);
    refreshList(control("ComboBox2"), bauds);
    m_updatingLists = false;
    ::EnableWindow(control("ComboBox2"), bauds.enabled);
}

// Only what differs is touched, so a refresh never disturbs an open list or the user's typing.
bool MainWindow::refreshList(HWND combo, const DropDownModel &model)
{
    std::vector<std::wstring> entries;
    for (const std::string &e : model.entries)
        entries.push_back(widen(e));
    // The entries are compared one by one and the loop stops at the first difference; a different
    // count is enough to rebuild the list.
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    bool same = count == static_cast<int>(entries.size());
    for (int i = 0; same && i < count; ++i) {
        std::wstring item(static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        item.resize(static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        same = item == entries[static_cast<std::size_t>(i)];
    }
    if (!same) {
        ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (const std::wstring &e : entries)
            ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    }
    // Rebuilding clears the selection, so it is compared after that. To Win32, -1 means no
    // selection, both in the answer and in the request.
    if (::SendMessageW(combo, CB_GETCURSEL, 0, 0) != model.selectedIndex)
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(model.selectedIndex), 0);
    // The text comes after the selection, because CB_SETCURSEL itself writes the chosen entry into
    // the edit field and would replace what the model wants shown.
    const std::wstring shown = widen(model.text);
    if (windowText(combo) != shown)
        ::SetWindowTextW(combo, shown.c_str());
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    // The colour belongs to the edit field inside the combo box, which is a window of its own. It
    // is repainted only when the state changes, and editColour() then supplies the brush.
    if (::GetComboBoxInfo(combo, &info) && info.hwndItem) {
        const bool active = model.background == Background::Active;
        if (m_active[info.hwndItem] != active) {
            m_active[info.hwndItem] = active;
            ::InvalidateRect(info.hwndItem, nullptr, TRUE);
        }
    }
    // True when the entries had to be rebuilt; a change of selection, text or colour alone gives
    // false.
    return !same;
}

void MainWindow::setBox(WindowBox box, bool ticked)
{
    // BM_SETCHECK sends no BN_CLICKED for a check box, so setting a box from the model does not
    // come back through boxClicked().
    std::string_view name;
    switch (box) {
    case WindowBox::ShowData: name = "CheckBox1"; break;
    case WindowBox::SavePosn: name = "CheckBox2"; break;
    case WindowBox::StartupCapture: name = "CheckBox3"; break;
    case WindowBox::AnyGnss: name = "CheckBox4"; break;
    }
    ::SendMessageW(control(name), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::showStale(bool stale)
{
    m_stale = stale;
    // Only the flag changes here: drawLabel() chooses the grey when the invalidated controls are
    // painted.
    for (const FormControl &c : m_form.layout().controls)
        if (c.greyWhenStale)
            ::InvalidateRect(control(c.name), nullptr, TRUE);
}

void MainWindow::showHint(const std::string &utf8, int room)
{
    const std::wstring line = widen(utf8);
    const HWND hint = control("Label17");
    // Controls that start lower than the hint move by the change in room, so going from 0 to 20
    // and back to 0 returns them to their places. The station's controls move too, as they are
    // children of the same window.
    if (room != m_hintRoom) {
        // The difference of two scaled values, not the scaled difference: repeated changes then
        // cancel out exactly and leave no rounding error behind.
        const int by = px(room) - px(m_hintRoom);
        const LONG hintTop = clientRect(hint).top;
        for (HWND w = ::GetWindow(m_window, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
            const RECT r = clientRect(w);
            if (w != hint && r.top > hintTop)
                ::SetWindowPos(w, nullptr, r.left, r.top + by, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        m_hintRoom = room;
    }
    ::SetWindowTextW(hint, line.c_str());
    ::ShowWindow(hint, line.empty() ? SW_HIDE : SW_SHOW);
}

void MainWindow::showError(const std::string &message) { m_errors->show(message); }

void MainWindow::dismissError(const std::string &message) { m_errors->dismiss(message); }

void MainWindow::showErrorAndWait(const std::string &message) { m_errors->showAndWait(message); }

void MainWindow::clearRawData() { ::SetWindowTextW(control("Memo2"), L""); }

void MainWindow::appendRawData(const std::string &line)
{
    const HWND memo = control("Memo2");
    const int length = ::GetWindowTextLengthW(memo);
    // As many lines as the capture keeps in view: the oldest go.
    if (::SendMessageW(memo, EM_GETLINECOUNT, 0, 0) >= static_cast<LRESULT>(RawCapture::kMaxViewLines)) {
        // EM_LINEINDEX gives the position where the second line starts, so selecting from 0 up to
        // it and replacing with nothing removes the first line with its line break. With a limit
        // of 3 and three lines present, two remain and the new one is the third.
        const auto secondLine = ::SendMessageW(memo, EM_LINEINDEX, 1, 0);
        ::SendMessageW(memo, EM_SETSEL, 0, secondLine);
        ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    // The line break goes before the new line rather than after it, so the text does not end in an
    // empty line that would count towards the limit.
    const std::wstring add = (length > 0 ? L"\r\n" : L"") + widen(line);
    // Measured again, because removing the oldest line has shortened the text. Selecting at the
    // very end makes EM_REPLACESEL append.
    const int end = ::GetWindowTextLengthW(memo);
    ::SendMessageW(memo, EM_SETSEL, end, end);
    ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

void MainWindow::showDataArea(bool expanded)
{
    const int height = px(expanded ? kExpandedHeight : kCollapsedHeight);
    // The limit has to change before the size: resizing makes Windows ask for WM_GETMINMAXINFO,
    // and limitSize() would hold an expanding window at the old maximum.
    m_limits.setMaximum(height);
    setClientHeight(m_limits.bound(height));
    for (const FormControl &c : m_form.layout().controls)
        if (c.dataArea)
            ::ShowWindow(control(c.name), expanded ? SW_SHOW : SW_HIDE);
}

void MainWindow::setHeightLimits(int minimum, int maximum)
{
    // The limits come in design units and are stored in scaled client pixels, without the frame,
    // which limitSize() adds.
    m_limits.setMinimum(px(minimum));
    m_limits.setMaximum(px(maximum));
}

SIZE MainWindow::frameExtra() const
{
    // Adjusting an empty rectangle leaves just the borders and caption. If it became -8, -31, 8,
    // 8, the extra would be 16 by 39.
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void MainWindow::setClientHeight(int height)
{
    // The present client width is put back together with the frame, so only the height changes.
    RECT client{};
    ::GetClientRect(m_window, &client);
    const SIZE extra = frameExtra();
    ::SetWindowPos(m_window, nullptr, 0, 0, client.right + extra.cx, height + extra.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::limitSize(MINMAXINFO &info) const
{
    const FormLayout &form = m_form.layout();
    const SIZE extra = frameExtra();
    // Windows wants the sizes of the whole window, while the form and m_limits speak of the client
    // area, hence the added frame.
    info.ptMinTrackSize.x = form.minimumWidth + extra.cx;
    info.ptMaxTrackSize.x = form.maximumWidth + extra.cx;
    info.ptMinTrackSize.y = m_limits.minimum + extra.cy;
    // A maximum of 0 means no limit, and the value Windows filled in stays.
    if (m_limits.maximum != 0)
        info.ptMaxTrackSize.y = m_limits.maximum + extra.cy;
}

void MainWindow::placeWindow(const WindowPlace &place)
{
    // A WindowPlace carries no height, so the present client height is kept; showDataArea()
    // decides that.
    RECT client{};
    ::GetClientRect(m_window, &client);
    const SIZE extra = frameExtra();
    ::SetWindowPos(m_window, nullptr, place.left, place.top, place.width + extra.cx, client.bottom + extra.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// The frame's top-left corner and the client area's width, as the Linux window stores them;
// while minimised, where it will be restored to.
WindowPlace MainWindow::windowPlace() const
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    RECT frame{};
    // A minimised window's own rectangle is not its place on the screen, so the restored one is
    // taken.
    if (::IsIconic(m_window) && ::GetWindowPlacement(m_window, &placement))
        frame = placement.rcNormalPosition;
    else
        ::GetWindowRect(m_window, &frame);
    // Takes off the frame that placeWindow() adds: a client width of 400 with a frame of 16 is
    // placed as 416 and stored as 400 again.
    return {frame.left, frame.top, frame.right - frame.left - frameExtra().cx};
}

std::string MainWindow::portListText() const { return narrow(windowText(control("ComboBox1"))); }

std::string MainWindow::baudListText() const { return narrow(windowText(control("ComboBox2"))); }

void MainWindow::keepOnScreen()
{
    RECT frame{};
    ::GetWindowRect(m_window, &frame);
    // Null means that the window touches no monitor at all. One that is partly visible stays where
    // the user left it.
    if (::MonitorFromRect(&frame, MONITOR_DEFAULTTONULL))
        return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT &area = monitor.rcWork;
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    // In a work area from 0 to 1920, a window 400 wide at 2500 goes to min(2500, 1520) = 1520. The
    // outer max wins when the window is larger than the area, so its left edge and caption stay in
    // view.
    const LONG left = std::max(area.left, std::min(frame.left, area.right - width));
    const LONG top = std::max(area.top, std::min(frame.top, area.bottom - height));
    ::SetWindowPos(m_window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::setCaption(const std::string &caption) { ::SetWindowTextW(m_window, widen(caption).c_str()); }

// Notepad, as the button has always opened it, with nothing but the file's name for it to read.
void MainWindow::openWithViewer(const std::string &path)
{
    std::wstring file = widen(path);
    std::replace(file.begin(), file.end(), L'/', L'\\');
    // The quotes keep a path with spaces together as one argument; a Windows file name cannot
    // contain a quote itself.
    const std::wstring quoted = L"\"" + file + L"\"";
    ::ShellExecuteW(nullptr, L"open", L"notepad.exe", quoted.c_str(), nullptr, SW_SHOWNORMAL);
}

// --- messages ---------------------------------------------------------------------------------

LRESULT CALLBACK MainWindow::applicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object's pointer arrives with WM_NCCREATE and is kept in the window's user data; for
    // earlier messages it is still null.
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<MainWindow *>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_WINDOWPOSCHANGING:
        // Restoring it shows the window: it stays hidden, and the window comes forward instead.
        if (auto *pos = reinterpret_cast<WINDOWPOS *>(lParam); pos->flags & SWP_SHOWWINDOW) {
            // With the flag taken out, the change goes through without showing the window. Coming
            // forward is posted, since activating another window in the middle of this change
            // would nest the two.
            pos->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
            ::PostMessageW(hwnd, kComeForward, 0, 0);
        }
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            ::PostMessageW(hwnd, kComeForward, 0, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the four low bits of a WM_SYSCOMMAND code for itself, so they are masked
        // off before comparing.
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            ::PostMessageW(hwnd, kComeForward, 0, 0);
            return 0;
        }
        break;
    case kComeForward:
        if (self)
            self->comeForward();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void MainWindow::comeForward()
{
    // A posted kComeForward can still arrive after endWindow() and must not bring the hidden
    // window back.
    if (m_closed)
        return;
    if (::IsIconic(m_window))
        ::ShowWindow(m_window, SW_RESTORE);
    ::SetForegroundWindow(m_window);
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<MainWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here rather than from CreateWindowExW's result, because handle() passes m_window to
        // DefWindowProcW while the window is still being created.
        self->m_window = hwnd;
    }
    auto *self = reinterpret_cast<MainWindow *>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that precede WM_NCCREATE, such as the first WM_GETMINMAXINFO, have no object yet
    // and get the default treatment.
    if (!self)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_DRAWITEM:
        drawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_CTLCOLOREDIT:
        // A null brush means that the field is not active, and the system's own colours apply.
        if (const HBRUSH brush = editColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        // The raw data is read-only, yet drawn as text to read, not as a disabled field.
        if (reinterpret_cast<HWND>(lParam) == control("Memo2")) {
            ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        // Labels and check boxes on the window's own face.
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_GETMINMAXINFO:
        limitSize(*reinterpret_cast<MINMAXINFO *>(lParam));
        return 0;
    case WM_CONTEXTMENU: {
        const HMENU menu = ::CreatePopupMenu();
        ::AppendMenuW(menu, MF_STRING, kStationMenuItem, L"Station programs...");
        // The position is in screen coordinates, which are negative on a monitor left of or above
        // the main one, so each half is read as signed. From the keyboard both are -1, and the
        // mouse pointer's place is used instead.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (at.x == -1 && at.y == -1)
            ::GetCursorPos(&at);
        // TPM_RETURNCMD gives the chosen id directly, or 0 when the menu is dismissed, and
        // TPM_NONOTIFY keeps it from also arriving as WM_COMMAND.
        const int chosen = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, m_window, nullptr);
        ::DestroyMenu(menu);
        if (chosen == kStationMenuItem)
            openStationDialog();
        return 0;
    }
    case WM_CLOSE:
        // Not passed on to DefWindowProcW, which would destroy the window at once: the model does
        // its closing work first.
        m_model->close(CloseCause::User);
        return 0;
    case WM_ENDSESSION:
        // Logging off or shutting down: what the window shows is stored as at any closing.
        if (wParam)
            m_model->close(CloseCause::System);
        return 0;
    case WM_DESTROY:
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

void MainWindow::endWindow()
{
    // Set first, so that commands and requests to come forward that are still on their way are
    // ignored. The window is only hidden; the quit message makes EventLoop::run() return 0, and
    // the destructor destroys the window.
    m_closed = true;
    if (m_stationDialog)
        m_stationDialog->close();
    ::ShowWindow(m_window, SW_HIDE);
    ::PostQuitMessage(0);
}

void MainWindow::command(int id, int code, HWND)
{
    if (m_closed)
        return;
    if (id == kStationButtonId) {
        if (code == BN_CLICKED)
            openStationDialog();
        return;
    }
    // Ids outside the form's rows are dropped, as the subtraction below would otherwise index past
    // the layout.
    if (id < kFirstControlId || id >= controlId(m_ui->rows()))
        return;
    const std::string_view name = m_form.layout().controls[static_cast<std::size_t>(id - kFirstControlId)].name;
    const HWND w = m_ui->atRow(static_cast<std::size_t>(id - kFirstControlId));
    // BN_CLICKED is 0, and so is the click code of a static control, so a click on a label can
    // come here too; it matches none of the names and does nothing.
    if (code == BN_CLICKED) {
        if (name == "Button1")
            m_model->openLog();
        else if (name == "Button2")
            m_model->forgetGrid();
        else if (name == "Button3")
            m_model->rescan();
        else if (name.starts_with("CheckBox"))
            boxClicked(id);
        return;
    }
    const bool ports = name == "ComboBox1";
    if (!ports && name != "ComboBox2")
        return;
    if (code == CBN_SELCHANGE) {
        // The index is read, not the text: at CBN_SELCHANGE the edit field still shows the
        // previous entry.
        const int index = static_cast<int>(::SendMessageW(w, CB_GETCURSEL, 0, 0));
        if (ports)
            m_model->portPicked(index);
        else
            m_model->baudPicked(index);
    } else if (code == CBN_EDITCHANGE && !m_updatingLists) {
        const std::string typed = narrow(windowText(w));
        if (ports)
            m_model->portTyped(typed);
        else
            m_model->baudTyped(typed);
    }
}

void MainWindow::boxClicked(int id)
{
    const std::string_view name = m_form.layout().controls[static_cast<std::size_t>(id - kFirstControlId)].name;
    const bool ticked = ::SendMessageW(m_ui->atRow(static_cast<std::size_t>(id - kFirstControlId)), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // "CheckBox1" keeps this starting value; the other names replace it. The pairs must agree with
    // those in setBox().
    WindowBox box = WindowBox::ShowData;
    if (name == "CheckBox2")
        box = WindowBox::SavePosn;
    else if (name == "CheckBox3")
        box = WindowBox::StartupCapture;
    else if (name == "CheckBox4")
        box = WindowBox::AnyGnss;
    m_model->boxToggled(box, ticked);
    // The model may refuse: the box shows what it decided.
    setBox(box, m_model->boxTicked(box));
}

HBRUSH MainWindow::editColour(HDC dc, HWND edit)
{
    const auto it = m_active.find(edit);
    // The brush paints the field's background and SetBkColor the space behind the letters; both
    // are needed for one even colour. The brush stays this object's own, and Windows does not
    // delete it.
    if (it == m_active.end() || !it->second)
        return nullptr;
    ::SetBkColor(dc, kActive);
    return m_activeBrush;
}

void MainWindow::drawItem(const DRAWITEMSTRUCT &item)
{
    // The row is the id less kFirstControlId, so ids outside the form's range are turned away
    // before the subtraction.
    if (item.CtlID < static_cast<UINT>(kFirstControlId) || item.CtlID >= static_cast<UINT>(controlId(m_ui->rows())))
        return;
    const std::size_t row = item.CtlID - kFirstControlId;
    if (m_form.layout().controls[row].kind == ControlKind::StatusLight)
        drawLight(item);
    else
        drawLabel(item, row);
}

void MainWindow::drawLabel(const DRAWITEMSTRUCT &item, std::size_t row)
{
    const FormControl &c = m_form.layout().controls[row];
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
    COLORREF colour = c.colour ? colourRef(*c.colour) : ::GetSysColor(COLOR_BTNTEXT);
    // Staleness overrides the form's own colour, and only for controls marked for it.
    if (m_stale && c.greyWhenStale)
        colour = colourRef(kStaleColour);
    // An entry exists only while the value is too long for its room; otherwise the window text
    // itself is drawn.
    const auto shown = m_shownText.find(row);
    const std::wstring drawn = shown != m_shownText.end() ? shown->second : windowText(item.hwndItem);
    ::SetTextColor(item.hDC, colour);
    ::SetBkMode(item.hDC, TRANSPARENT);
    const HGDIOBJ old = ::SelectObject(item.hDC, controlFont(item.hwndItem));
    RECT r = item.rcItem;
    ::DrawTextW(item.hDC, drawn.c_str(), static_cast<int>(drawn.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
}

// The receive light: red while bytes arrive, green otherwise, with a raised edge.
void MainWindow::drawLight(const DRAWITEMSTRUCT &item)
{
    const RECT &r = item.rcItem;
    const HBRUSH fill = ::CreateSolidBrush(m_lit ? RGB(255, 0, 0) : RGB(0, 128, 0));
    ::FillRect(item.hDC, &r, fill);
    ::DeleteObject(fill);
    const HPEN white = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    const HPEN grey = ::CreatePen(PS_SOLID, 1, kLightEdge);
    // LineTo leaves out its end point, and each line starts where the last one stopped. For a 10
    // by 10 light, white runs from (0,9) over (0,0) towards (9,0), and grey from (9,0) over (9,9)
    // back towards (0,9), leaving that corner white.
    const HGDIOBJ old = ::SelectObject(item.hDC, white);
    ::MoveToEx(item.hDC, r.left, r.bottom - 1, nullptr);
    ::LineTo(item.hDC, r.left, r.top);
    ::LineTo(item.hDC, r.right - 1, r.top);
    ::SelectObject(item.hDC, grey);
    ::LineTo(item.hDC, r.right - 1, r.bottom - 1);
    ::LineTo(item.hDC, r.left, r.bottom - 1);
    ::SelectObject(item.hDC, old);
    ::DeleteObject(white);
    ::DeleteObject(grey);
}

HWND MainWindow::control(std::string_view name) const { return m_ui->control(name); }

RECT MainWindow::clientRect(HWND w) const
{
    // MapWindowPoints takes the rectangle as two points, its opposite corners, and converts both
    // from screen coordinates to the window's client area.
    RECT r{};
    ::GetWindowRect(w, &r);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

} // namespace tolvanic::win32
