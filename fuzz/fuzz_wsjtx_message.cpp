// Arbitrary datagrams through the WSJT-X message reader, as anyone on the network may send them.
// It must neither crash, hang nor leak; what it accepts must be consistent with the bytes; and
// the Location written for an accepted Id must read back as that Id.
#include "station/wsjtx_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char *>(data), size);
    const auto message = tolvanic::decodeWsjtxMessage(datagram);
    if (!message)
        return 0;
    // A header, a length and the Id at least; the grid is part of the datagram.
    if (message->id.empty() || size < 16 + message->id.size() || message->schema < 2)
        std::abort();
    if (message->deGrid && message->deGrid->size() + message->id.size() + 16 > size)
        std::abort();
    const std::uint32_t schema = tolvanic::answerSchema(*message);
    if (schema < 2 || schema > tolvanic::kWsjtxSchema)
        std::abort();
    const auto echoed = tolvanic::decodeWsjtxMessage(tolvanic::encodeWsjtxLocation(message->id, "JO22og", schema));
    if (!echoed || echoed->id != message->id || echoed->type != 11 || echoed->schema != schema)
        std::abort();
    return 0;
}
