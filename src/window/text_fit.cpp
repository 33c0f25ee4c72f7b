#include "window/text_fit.h"

#include <algorithm>
#include <vector>

namespace tolvanic {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026 in UTF-8

std::string withoutEndBlanks(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool isHintLine(const FormControl &c) { return c.kind == ControlKind::Label && c.wordWrap; }

} // namespace

int labelRoom(const FormLayout &form, const FormControl &label)
{
    const FormControl *container = form.findControl(label.parent);
    int right = (container ? container->width : form.width) - kEdgeGap;
    for (const FormControl &c : form.controls) {
        if (&c == &label || c.parent != label.parent || !c.visible || isHintLine(c))
            continue;
        // The form's check boxes are a pixel taller than their rows: an edge that touches the
        // label's is no neighbour on its rows.
        const int shared = std::min(c.y + c.height, label.y + label.height) - std::max(c.y, label.y);
        const bool sameRows = shared * 4 > std::min(c.height, label.height);
        if (sameRows && c.x > label.x)
            right = std::min(right, c.x - kNeighbourGap);
    }
    return std::max(right - label.x, label.width);
}

FittedText fitText(const std::string &utf8, int room, const TextWidth &width)
{
    // The blanks at a text's end are drawn as nothing: a text fits when what is seen of it fits.
    if (width(withoutEndBlanks(utf8)) <= room)
        return {utf8, false};
    // Where a character starts: a cut never splits one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const auto cutAt = [&utf8](std::size_t end) { return withoutEndBlanks(utf8.substr(0, end)).append(kEllipsis); };
    // Wider with every character kept: the longest start that fits is found by halving.
    std::size_t low = 0, high = starts.size(); // starts[low - 1] fits (low 0: none), starts[high] does not
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        const std::size_t end = mid < starts.size() ? starts[mid] : utf8.size();
        if (width(cutAt(end)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return {cutAt(low < starts.size() ? starts[low] : utf8.size()), true};
}

std::string fittedToolTip(const FittedText &fitted, const std::string &whole, std::string_view hint)
{
    if (!fitted.cut)
        return std::string(hint);
    std::string tip = whole;
    if (!hint.empty())
        tip.append("\n").append(hint);
    return tip;
}

} // namespace tolvanic
