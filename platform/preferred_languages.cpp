#include "platform/preferred_languages.h"

#include <QLocale>

namespace lumo::platform {

QStringList preferredUiLanguages() {
    QStringList languages = QLocale::system().uiLanguages();
    // The tag lookup expects BCP-47 hyphens, whatever form the environment used.
    for (QString& language : languages)
        language.replace(u'_', u'-');
    return languages;
}

} // namespace lumo::platform
