// Arbitrary bytes as what comes back on a JS8Call API connection, through the exchange that
// reads them: it must neither crash, hang nor grow without bound; an exchange ends in one of its
// outcomes; and only an answer that names the request's id and grid confirms the grid.
#include "station/js8call_api.h"
#include "station/js8call_exchange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    (void)tolvanic::readJs8callLine(bytes);

    constexpr std::int64_t kId = 1700000000123;
    tolvanic::Js8callExchange exchange([] { return kId; });
    std::int64_t now = 0;
    exchange.setGrid("JO22og", now);
    if (exchange.start(now).size() != 1)
        std::abort();
    exchange.connected(now);
    now += tolvanic::Js8callExchange::kSettleMs;
    const tolvanic::Js8callSteps request = exchange.tick(now);
    if (request.size() != 1 || request.front().kind != tolvanic::Js8callStep::Kind::Send)
        std::abort();
    // Split where the first byte says, so that lines cut across reads are tried too.
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    exchange.received(bytes.substr(0, split), now);
    exchange.lost(bytes.substr(split), now);
    const std::string &state = exchange.stateText();
    const bool confirmed = state == "JS8Call: JO22og \u2713";
    if (state == "JS8Call: no grid yet")
        std::abort(); // a lost connection is an outcome
    if (confirmed && bytes.find("STATION.GRID") == std::string_view::npos)
        std::abort();
    return 0;
}
