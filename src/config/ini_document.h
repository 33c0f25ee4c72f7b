#pragma once
// The settings file's text, read and written in the INI dialect that the program's Qt-built
// versions wrote (QSettings, IniFormat), so that a user's existing file reads unchanged and a
// file written here reads back there. Keys and values are held as that dialect knows them, in
// UTF-16 units, since its escapes (%UXXXX, \xNNNN) name UTF-16 units; only the edges speak UTF-8.
//
// What the dialect does, as this reads and writes it:
// - A section [Name] holds the lines that follow it; the lines before the first section, and
//   [General] in any case, form the unnamed section. Names are case sensitive.
// - Key=Value: blanks around the key go; in a section name or key, % followed by two hex digits
//   or by U and four is that character and a backslash stands for '/'. Written, a key keeps
//   letters, digits, '_', '-' and '.' and escapes everything else.
// - A value's blanks at the ends go unless it is quoted; "…" quotes (a comma, ';' or '=' inside
//   is then text), a backslash escapes (\n \t \" \\ \xNNNN \0NN …), an unquoted comma makes a
//   list, an unquoted ';' starts a comment.
// - A value starting with '@' is typed: @@ is a plain '@', @String(…) a text holding NULs,
//   @Invalid() nothing, @ByteArray(…), @Variant(…) and the like another kind than text.
// - Written, the whole file is made again: sections in name order (the unnamed one as
//   [General] first), keys in name order, a blank line between sections, comments and lines
//   that cannot be read left out.
#include "config/settings_storage.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

class IniDocument {
public:
    // Reads what it can; a damaged line is passed over and the rest still counts.
    static IniDocument parse(std::string_view bytes);

    // The value `name` of `section` (both UTF-8): a text, nothing, or a value of another kind.
    StoredValue value(const std::string &section, const std::string &name) const;
    // Sets `name` of `section` to the UTF-8 text `text`, added or replaced.
    void setText(const std::string &section, const std::string &name, const std::string &text);

    std::string serialize() const;

private:
    struct Entry {
        bool isList = false;
        // One item for a single value, two or more for a list; as written in the file, escapes
        // undone but the '@' forms still in place.
        std::vector<std::u16string> items;
    };
    // By the key as the dialect joins it: "Section/Name", or "Name" in the unnamed section.
    std::map<std::u16string, Entry> m_entries;
};

} // namespace tolvanic
