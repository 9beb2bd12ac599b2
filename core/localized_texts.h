#pragma once

#include "core/localized_strings.h"

#include <initializer_list>

// The compiled-in text table of each UI language; LocalizedStrings picks one by UI locale.
namespace lumo::texts {

struct Entry {
    TextId id;
    QString text;
};

// An id without an entry stays empty, so a forgotten text shows up in the tests rather than as a
// silent fallback.
inline TextTable makeTable(std::initializer_list<Entry> entries) {
    TextTable table;
    for (const Entry& entry : entries)
        table[static_cast<int>(entry.id)] = entry.text;
    return table;
}

TextTable english();
TextTable german();
TextTable french();
TextTable spanish();
TextTable italian();
TextTable portuguese();
TextTable korean();
TextTable japanese();
TextTable russian();
TextTable traditionalChinese();
TextTable simplifiedChinese();
TextTable ukrainian();

} // namespace lumo::texts
