#pragma once
// The lines of JS8Call's TCP API that the link writes and reads, std only. A line comes from the
// network, so reading takes any bytes: what is no JSON object reads as nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

// {"type":"STATION.SET_GRID","value":"JO22og","params":{"_ID":1}} and a line feed. JS8Call
// echoes params._ID in its answer. The grid is made of letters and digits only, so nothing needs
// escaping.
std::string js8callSetGridRequest(std::string_view grid, std::int64_t id);

// What a line says that matters to the link: its "type" and "value" (empty unless texts), and
// whether its params._ID is `id`.
struct Js8callLine {
    std::string type;
    std::string value;
    // JS8Call echoes the id as it was sent, a number; its own events carry ids as strings.
    std::optional<std::string> idText;
    std::optional<double> idNumber;

    bool hasId(std::int64_t id) const;
};

// Nullopt unless the line is one JSON object.
std::optional<Js8callLine> readJs8callLine(std::string_view line);

} // namespace tolvanic
