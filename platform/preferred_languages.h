#pragma once

#include <QStringList>

namespace lumo::platform {

// The user's UI languages as BCP-47 tags, most preferred first (from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG).
QStringList preferredUiLanguages();

} // namespace lumo::platform
