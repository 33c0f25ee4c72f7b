#pragma once
// When an error gets a box of its own: reception goes on behind the boxes, so an error that
// repeats while its box is still open opens no second box, and different errors never open
// more than a handful at once. Every view's error box follows these rules.
#include <algorithm>
#include <string>
#include <vector>

namespace tolvanic {

class ErrorRules {
public:
    static constexpr std::size_t kMaxOpenBoxes = 4;

    // Whether `message` gets a box now; when it does, it counts as open until closed().
    bool admit(const std::string &message)
    {
        if (m_open.size() >= kMaxOpenBoxes || isOpen(message))
            return false;
        m_open.push_back(message);
        return true;
    }
    void closed(const std::string &message)
    {
        if (const auto it = std::find(m_open.begin(), m_open.end(), message); it != m_open.end())
            m_open.erase(it);
    }
    bool isOpen(const std::string &message) const { return std::find(m_open.begin(), m_open.end(), message) != m_open.end(); }
    std::size_t openBoxes() const { return m_open.size(); }

private:
    std::vector<std::string> m_open;
};

} // namespace tolvanic
