#pragma once

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace lumo::ui {

// The installer carries one face for each East Asian UI language (Japanese, Korean, Simplified
// and Traditional Chinese): a subset of the installed face of that region holding just the Han,
// kana and Hangul its texts and the language names use, under a family name of its own
// ("Lumo Fallback JP" and so on), so that a system whose only fonts are Latin and Cyrillic
// still draws every text. They are fallbacks: a face the system has always comes first.

// Hands the carried faces to the toolkit, those the system lacks the source face of. Only
// the first call does it (about half a millisecond for all four); any thread.
void registerFallbackFaces();

// The carried face for `writingSystem`; empty for a script the installer carries none for.
QString fallbackFace(QFontDatabase::WritingSystem writingSystem);

// Every carried face, Simplified Chinese, Traditional Chinese, Japanese, Korean.
QStringList fallbackFaces();

} // namespace lumo::ui
