// The yardstick of start-up: a plain frameless 880 x 520 window showing the texts of the
// installer's first page in the installer's fonts (the title, the question, the twelve language
// names each in a face for its script, the agreement note and "Next"), in plain labels and a
// plain layout: no relative panel, no pictures, no style sheet. What the installer does beyond
// it (its own layout, looks, pictures, links, logging and checks) is what the ratio measures.
#include "bench/first_paint.h"
#include "core/localized_strings.h"
#include "documents/link_markup.h"
#include "ui/style_builders.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    return shown;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const lumo::LocalizedStrings& strings = lumo::LocalizedStrings::instance();
    using lumo::TextId;
    using lumo::ui::uiFont;

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(880, 520);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(
        label(strings.text(TextId::installerTitle), uiFont(13, QFont::DemiBold), &window));
    column->addWidget(label(strings.text(TextId::selectLanguage), uiFont(16), &window));
    auto* names = new QGridLayout;
    for (int index = 0; index < lumo::uiLocaleCount; ++index)
        names->addWidget(label(lumo::languageDisplayName(index),
                               lumo::ui::uiFontForLanguage(index, 12), &window),
                         index % 6, index / 6);
    column->addLayout(names);
    QLabel* note =
        label(lumo::plainText(lumo::parseLinkedText(strings.text(TextId::agreementSentence), 3)),
              uiFont(12), &window);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(label(strings.text(TextId::next), uiFont(12, QFont::DemiBold), &window));

    lumo::bench::quitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
