#pragma once
// The settings as an INI file (ini_document.h). Each value is written to disk at once, so a
// crash loses nothing the user has done.
#include "config/ini_document.h"
#include "config/settings_storage.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvanic {

class IniStorage final : public SettingsStorage {
public:
    explicit IniStorage(std::string iniPath);

    // A path that exists and is not a regular file, or a file far past any real size
    // (settingsFileRefusal).
    std::optional<std::string> refusal() override;
    StoredValue read(const std::string &section, const std::string &name) override;
    WriteResult write(const std::string &section, const std::string &name, const std::string &value) override;
    std::string sectionKey(const std::string &section) const override;

private:
    struct Change {
        std::string section, name, value;
    };

    void load();

    std::string m_path;
    std::optional<IniDocument> m_document; // empty while the file is left alone
    // Writes that did not reach the file yet: tried again with the next one, as read meanwhile.
    std::vector<Change> m_pending;
};

} // namespace tolvanic
