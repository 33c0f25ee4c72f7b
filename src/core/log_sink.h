#pragma once
// Where the position log's lines and the forgotten locator go; the files behind them belong to
// the front ends and the position layer.
#include <string>
#include <string_view>

namespace tolvanic {

class PositionLogSink {
public:
    virtual ~PositionLogSink() = default;
    // Appends one data line (without line end). Throws FileError; a failed append leaves the
    // file as it was before the call.
    virtual void appendLine(std::string_view line) = 0;
};

// Where the window keeps the last logged locator between runs (the ".." button forgets it).
class GridSetting {
public:
    virtual ~GridSetting() = default;
    virtual void writeGrid(const std::string &grid) = 0;
};

} // namespace tolvanic
