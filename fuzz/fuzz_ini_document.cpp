// Arbitrary settings files through the INI reader and writer, as a hand edit or a damaged disk
// may leave them. It must neither crash, hang nor leak; and what it writes must come to read back
// as itself: each writing may still move a key whose name starts with '/' (a backslash in the
// file) one step towards the section it names, as the files' other writer does, but no more
// often than the file has bytes.
#include "config/ini_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    tolvanic::IniDocument document = tolvanic::IniDocument::parse(file);
    for (const char *section : {"Belwyn", "Station", "PortMap", "gpsd", ""})
        (void)document.value(section, "V");
    document.setText("Belwyn", "V", std::string(file.substr(0, 64)));
    std::string written = document.serialize();
    // Counted against the first writing: each step makes the file shorter, so a bound that
    // followed it would run out halfway.
    const std::size_t rounds = written.size() + 1;
    for (std::size_t round = 0; round <= rounds; ++round) {
        std::string again = tolvanic::IniDocument::parse(written).serialize();
        if (again == written)
            return 0;
        written = std::move(again);
    }
    std::abort();
}
