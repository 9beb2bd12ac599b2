#pragma once

#include <QString>

namespace lumo::test {

// Points LUMO_SYSTEM_ROOT at a new empty folder for this test process; returns it.
QString useFreshSystemRoot();
QString systemRootForTests();

// Whole content of a text file, or an empty string.
QString readTextFile(const QString& path);

} // namespace lumo::test
