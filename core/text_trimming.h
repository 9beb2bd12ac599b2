#pragma once

#include <QString>

namespace lumo {

// The text without white space or NUL characters at either end, as registry values and tool
// outputs are read. One pass, however long the text.
QString trimmedOfBlanksAndNuls(const QString& text);

} // namespace lumo
