#include "window/form_scale.h"

#include <algorithm>

namespace tolvanic {

namespace {

// A font that sets its size gets it in the form's pixels (a point is 1/72 inch); one that leaves
// it to its container follows the container's.
FontStyle scaledFont(FontStyle font, int dpi)
{
    if (dpi != kDesignDpi && font.pointSize != 0)
        font.pixelSize = (font.pointSize * dpi + 36) / 72;
    return font;
}

} // namespace

int scaledToDpi(int value, int dpi) { return (value * dpi + kDesignDpi / 2) / kDesignDpi; }

ScaledForm::ScaledForm(const FormLayout &form, int dpi) : m_design(&form), m_dpi(std::max(dpi, kDesignDpi)) { build(); }

ScaledForm &ScaledForm::operator=(const ScaledForm &other)
{
    if (this != &other) {
        m_design = other.m_design;
        m_dpi = other.m_dpi;
        build();
    }
    return *this;
}

void ScaledForm::build()
{
    const FormLayout &d = *m_design;
    m_controls.assign(d.controls.begin(), d.controls.end());
    for (FormControl &c : m_controls) {
        // Both edges scaled and the size taken between them, so that controls that touch at 96
        // dpi still touch and never overlap through rounding.
        const int right = scaled(c.x + c.width);
        const int bottom = scaled(c.y + c.height);
        c.x = scaled(c.x);
        c.y = scaled(c.y);
        c.width = right - c.x;
        c.height = bottom - c.y;
        c.font = scaledFont(c.font, m_dpi);
    }
    m_layout = d;
    m_layout.width = scaled(d.width);
    m_layout.height = scaled(d.height);
    m_layout.minimumWidth = scaled(d.minimumWidth);
    m_layout.minimumHeight = scaled(d.minimumHeight);
    m_layout.maximumWidth = scaled(d.maximumWidth);
    m_layout.maximumHeight = scaled(d.maximumHeight);
    m_layout.font = scaledFont(d.font, m_dpi);
    m_layout.controls = m_controls;
}

} // namespace tolvanic
