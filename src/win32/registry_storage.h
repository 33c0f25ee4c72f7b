#pragma once
// The settings in the registry of the current user, where Windows programs keep theirs: the
// [Belwyn] section is the key HKEY_CURRENT_USER\Software\Belwyn itself, any other section a
// subkey of it named like the section (Software\Belwyn\Station). Every value is a REG_SZ holding
// the text the settings store gives; the store alone decides what a text means.
#include "config/settings_storage.h"

#include <string>

namespace tolvanic::win32 {

class RegistryStorage final : public SettingsStorage {
public:
    // The key under HKEY_CURRENT_USER that holds the [Belwyn] section.
    static constexpr const char *kRootKey = "Software\\Belwyn";

    // The registry is always there to be asked: a refusal shows at the value or key it concerns.
    std::optional<std::string> refusal() override { return std::nullopt; }
    StoredValue read(const std::string &section, const std::string &name) override;
    WriteResult write(const std::string &section, const std::string &name, const std::string &value) override;
    // The key as regedit names it below HKEY_CURRENT_USER: "Software\Belwyn".
    std::string sectionKey(const std::string &section) const override;
};

} // namespace tolvanic::win32
