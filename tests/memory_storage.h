#pragma once
// Settings kept in memory, for the tests of what reads and writes them without a file.
#include "config/settings_storage.h"

#include <map>
#include <string>
#include <utility>

struct MemoryStorage final : tolvanic::SettingsStorage {
    using Values = std::map<std::pair<std::string, std::string>, std::string>; // (section, name) → text
    Values values;

    MemoryStorage() = default;
    explicit MemoryStorage(Values initial) : values(std::move(initial)) {}

    std::optional<std::string> refusal() override { return std::nullopt; }
    tolvanic::StoredValue read(const std::string &section, const std::string &name) override
    {
        const auto found = values.find({section, name});
        if (found == values.end())
            return {};
        return {tolvanic::StoredValue::Kind::Text, found->second};
    }
    tolvanic::WriteResult write(const std::string &section, const std::string &name, const std::string &value) override
    {
        values[{section, name}] = value;
        return tolvanic::WriteResult::Written;
    }
    std::string sectionKey(const std::string &section) const override { return "[" + section + "]"; }

    // The text stored under `name` of [Belwyn], or "<none>".
    std::string stored(const std::string &name) const
    {
        const auto found = values.find({"Belwyn", name});
        return found == values.end() ? "<none>" : found->second;
    }
};
