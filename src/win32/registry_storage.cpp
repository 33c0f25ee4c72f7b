#include "win32/registry_storage.h"

#include "config/settings_limits.h"
#include "config/settings_store.h"
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <vector>

namespace tolvanic::win32 {

namespace {

// Closes the key when it goes.
struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey()
    {
        if (key)
            ::RegCloseKey(key);
    }
};

} // namespace

std::string RegistryStorage::sectionKey(const std::string &section) const
{
    if (section == SettingsStore::kSection)
        return kRootKey;
    return std::string(kRootKey) + '\\' + section;
}

StoredValue RegistryStorage::read(const std::string &section, const std::string &name)
{
    OpenKey k;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, widen(sectionKey(section)).c_str(), 0, KEY_QUERY_VALUE, &k.key) != ERROR_SUCCESS)
        return {};
    const std::wstring valueName = widen(name);
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(k.key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    // Both string kinds read as text, as the settings object of the original reads them; a
    // number or binary value entered by hand is of a kind this program never writes.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {StoredValue::Kind::OtherType, {}};
    // Each UTF-16 unit is at least one byte of UTF-8, and the size may count a terminating null:
    // a value past that is not read at all.
    if (settingsValueTooLong(size / sizeof(wchar_t) - (size >= sizeof(wchar_t) ? 1 : 0)))
        return {StoredValue::Kind::TooLong, {}};
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(k.key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &got) != ERROR_SUCCESS)
        return {};
    // The stored length may or may not count a terminating null; the text ends at the first one.
    std::wstring text(data.data(), got / sizeof(wchar_t));
    if (const auto end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return {StoredValue::Kind::Text, narrow(text)};
}

WriteResult RegistryStorage::write(const std::string &section, const std::string &name, const std::string &value)
{
    OpenKey k;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, widen(sectionKey(section)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &k.key, nullptr) != ERROR_SUCCESS)
        return WriteResult::KeyRefused;
    const std::wstring text = widen(value);
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (::RegSetValueExW(k.key, widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), bytes) != ERROR_SUCCESS)
        return WriteResult::ValueRefused;
    return WriteResult::Written;
}

} // namespace tolvanic::win32
