#pragma once
// Values that do not fit their place. Receivers send longer texts than the form was drawn for
// (eight decimals of an RTK fix, "real time kinematic"): a label takes the free room beside it
// up to its neighbour or the window's edge, and a text wider than that is cut with "…" and shown
// whole in the tool-tip, so that no text is drawn over another. How wide a text is depends on
// the view's fonts; the view hands in its measure. Std only.
#include "window/form_table.h"

#include <functional>
#include <string>
#include <string_view>

namespace tolvanic {

// The gap kept to the next control and to the window's right edge.
inline constexpr int kNeighbourGap = 4;
inline constexpr int kEdgeGap = 4;

// How far a label may reach from its left edge: to the nearest shown control in the same
// container that starts to its right on any of its rows, less the gap, or to the container's
// (the window's) edge. Never less than the label's own width. The hint line is nobody's
// neighbour: while it is shown it moves the controls below it out of its way.
int labelRoom(const FormLayout &form, const FormControl &label);

// The width of a UTF-8 text in the label's font, in the form's pixels.
using TextWidth = std::function<int(const std::string &utf8)>;

struct FittedText {
    std::string shown; // UTF-8
    bool cut = false;
};

// The text as it is when it fits `room` (blanks at its end, drawn as nothing, left out of the
// measure); else its longest start (whole characters, blanks at
// its end dropped) that fits with "…" after it, or "…" alone.
FittedText fitText(const std::string &utf8, int room, const TextWidth &width);

// The tool-tip of a label that shows `fitted` of `whole`: the whole text first when it was cut,
// then the label's own hint.
std::string fittedToolTip(const FittedText &fitted, const std::string &whole, std::string_view hint);

} // namespace tolvanic
