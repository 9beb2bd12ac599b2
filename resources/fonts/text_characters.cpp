// Writes every character the window shows in one language: the texts of its table and the
// names of all languages (the language page lists them whatever the UI language is), plus
// the printable ASCII range, which run-time values such as versions and paths are made of.
// The build subsets the carried faces to what this prints, so it reads the very tables the
// installer uses.
//
//     lumo-text-characters LOCALE OUTPUT        (LOCALE as "ja_JP")
//
// OUTPUT is left untouched when its content would not change, so an edit elsewhere in the
// core library does not subset the faces again.

#include "core/locale.h"
#include "core/localized_strings.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <set>

namespace {

int localeIndex(const QString& name) {
    for (int index = 0; index < lumo::uiLocaleCount; ++index)
        if (lumo::localeName(index) == name)
            return index;
    return -1;
}

void addCharacters(std::set<char32_t>& characters, const QString& text) {
    for (const char32_t character : text.toUcs4())
        if (character >= 0x20)
            characters.insert(character);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: lumo-text-characters LOCALE OUTPUT\n", stderr);
        return 2;
    }
    const int locale = localeIndex(QString::fromLocal8Bit(argv[1]));
    if (locale < 0) {
        std::fprintf(stderr, "lumo-text-characters: no UI language %s\n", argv[1]);
        return 2;
    }

    std::set<char32_t> characters;
    for (char32_t character = 0x20; character < 0x7F; ++character)
        characters.insert(character);
    lumo::LocalizedStrings& strings = lumo::LocalizedStrings::instance();
    strings.setLocale(locale);
    for (int id = 0; id < lumo::textIdCount; ++id)
        addCharacters(characters, strings.text(static_cast<lumo::TextId>(id)));
    for (int index = 0; index < lumo::uiLocaleCount; ++index)
        addCharacters(characters, lumo::languageDisplayName(index));

    const std::u32string all(characters.begin(), characters.end());
    const QByteArray content =
        QString::fromUcs4(all.data(), static_cast<qsizetype>(all.size())).toUtf8() + '\n';

    const QString path = QString::fromLocal8Bit(argv[2]);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return 0;
    existing.close();
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(content) != content.size() || !output.commit()) {
        std::fprintf(stderr, "lumo-text-characters: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
