#pragma once
// The settings as an INI file, read and written through QSettings. Each value is written to disk
// at once, so a crash loses nothing the user has done.
#include "config/settings_storage.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace tolvanic {

class IniStorage final : public SettingsStorage {
public:
    explicit IniStorage(QString iniPath);
    ~IniStorage() override;

    // A path that exists and is not a regular file, or a file far past any real size
    // (settingsFileRefusal).
    std::optional<std::string> refusal() override;
    StoredValue read(const std::string &section, const std::string &name) override;
    WriteResult write(const std::string &section, const std::string &name, const std::string &value) override;
    std::string sectionKey(const std::string &section) const override;

private:
    bool lastWriteFailed();

    QString m_path;
    std::unique_ptr<QSettings> m_settings; // null while the file is left alone
};

} // namespace tolvanic
