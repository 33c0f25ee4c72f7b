#pragma once
// The form's table as Win32 controls: one child window per row, each with its row's id (see
// control_ids.h), place, caption, font and hint, all directly in the window at their
// containers' offsets so that every notification reaches the window itself. Fonts are the
// system's message font at the sizes the form gives, at the screen's dpi.
#include "window/form_scale.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace tolvanic::win32 {

// A child control of `parent`, clipped by its siblings.
HWND createChild(const wchar_t *cls, const std::wstring &caption, DWORD style, DWORD exStyle, const RECT &r, HWND parent, int id);

class FormControls {
public:
    // `form` outlives this.
    FormControls(HWND window, const ScaledForm &form);
    ~FormControls();
    FormControls(const FormControls &) = delete;
    FormControls &operator=(const FormControls &) = delete;

    // The control of the form's row of that name; null when the form has none.
    HWND control(std::string_view name) const;
    // The row of that name; rows() when there is none.
    std::size_t rowOf(std::string_view name) const;
    std::size_t rows() const { return m_controls.size(); }
    HWND atRow(std::size_t row) const { return m_controls[row]; }
    const FormControl &formRow(std::size_t row) const { return m_form.layout().controls[row]; }
    // The edit field of the list of that name.
    HWND editOf(std::string_view listName) const;

    // The message font at the size and weight `style` gives, else the form's.
    HFONT fontFor(const FontStyle &style);
    void addToolTip(HWND control, const std::wstring &tip);
    void setToolTip(HWND control, const std::wstring &tip);

private:
    void createControls();
    int px(int design) const { return m_form.scaled(design); }

    HWND m_window;
    const ScaledForm &m_form;
    HWND m_toolTips = nullptr;
    std::vector<HWND> m_controls; // by row
    std::map<std::wstring, HFONT> m_fonts;
};

} // namespace tolvanic::win32
