#pragma once
// A settings store over a real INI file, as the window opens one.
#include "config/ini_storage.h"
#include "config/settings_store.h"

#include <QString>

struct IniStore {
    explicit IniStore(const QString &path, const std::string &section = tolvanic::SettingsStore::kSection)
        : storage(path.toStdString()), store(storage, section)
    {
    }
    tolvanic::IniStorage storage;
    tolvanic::SettingsStore store;
};
