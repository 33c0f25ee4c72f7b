#pragma once
// Every control of the window has a fixed id, so that a program (our tests, a screen reader's
// script) finds each by its id: the form table's row plus kFirstControlId. The few controls of
// our own that the table does not hold have ids of their own after the table's.
#include "window/form_table.h"

#include <cstddef>
#include <string_view>

namespace tolvanic::win32 {

inline constexpr int kFirstControlId = 100;
inline constexpr int kStationButtonId = 200; // "…" right of PosnLog: the station programs
inline constexpr int kStationStateId = 201;  // their state below the raw data

inline constexpr int controlId(std::size_t formRow) { return kFirstControlId + static_cast<int>(formRow); }

// The id of the form's control of that name, or 0.
inline int controlIdOf(const FormLayout &form, std::string_view name)
{
    for (std::size_t row = 0; row < form.controls.size(); ++row)
        if (form.controls[row].name == name)
            return controlId(row);
    return 0;
}

} // namespace tolvanic::win32
