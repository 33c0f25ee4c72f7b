#pragma once
// Whether two texts are the same, without a call to compare them. The texts asked about on every
// line (the memo's raw position, a field's new text against the one shown) are a few dozen bytes
// at most, and the call costs more than the comparison.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolvanic {

inline bool sameBytes(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char *x = a.data();
    const char *y = b.data();
    const auto word = [](const char *p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto halfWord = [](const char *p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word(x + i) != word(y + i))
                return false;
        // The last eight bytes, overlapping some already compared.
        return word(x + n - 8) == word(y + n - 8);
    }
    if (n >= 4)
        return halfWord(x) == halfWord(y) && halfWord(x + n - 4) == halfWord(y + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

} // namespace tolvanic
