#pragma once
// The window's height limits with the rules the display modes rely on: a maximum below the
// minimum lowers the minimum, a minimum above the maximum raises the maximum, 0 means no limit.

namespace tolvanic {

struct HeightLimits {
    int minimum = 0;
    int maximum = 0;

    void setMinimum(int h)
    {
        minimum = h;
        if (maximum != 0 && minimum > maximum)
            maximum = minimum;
    }
    void setMaximum(int h)
    {
        maximum = h;
        if (maximum != 0 && maximum < minimum)
            minimum = maximum;
    }
    int bound(int h) const
    {
        if (maximum != 0 && h > maximum)
            h = maximum;
        return h < minimum ? minimum : h;
    }
};

inline constexpr int kWindowWidth = 470;
inline constexpr int kExpandedHeight = 330;
inline constexpr int kCollapsedHeight = 130;

} // namespace tolvanic
