#pragma once
// The form at another text size. The table is drawn at 96 dots per inch; a screen set to larger
// text (120, 144, 192 dpi) gets every position, size and font at dpi / 96, as the form's
// original toolkit lays it out, so that larger fonts never run into their neighbours. Std only.
#include "window/form_table.h"

#include <vector>

namespace tolvanic {

inline constexpr int kDesignDpi = 96;

// `value` (pixels at 96 dpi) at `dpi`, rounded to the nearest pixel.
int scaledToDpi(int value, int dpi);

class ScaledForm {
public:
    // `dpi` below 96 is taken as 96: the form never shrinks below its design.
    ScaledForm(const FormLayout &form, int dpi);
    ScaledForm(const ScaledForm &other) : ScaledForm(*other.m_design, other.m_dpi) {}
    ScaledForm &operator=(const ScaledForm &other);

    // Its controls stay valid as long as this object.
    const FormLayout &layout() const { return m_layout; }
    int dpi() const { return m_dpi; }
    int scaled(int value) const { return scaledToDpi(value, m_dpi); }

private:
    void build();

    const FormLayout *m_design;
    int m_dpi;
    std::vector<FormControl> m_controls;
    FormLayout m_layout;
};

} // namespace tolvanic
