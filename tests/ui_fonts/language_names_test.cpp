#include "core/locale.h"
#include "tests/ui/window_test_support.h"

#include <QGridLayout>
#include <QRadioButton>
#include <gtest/gtest.h>

// These run where DejaVu is the only installed font (see fonts_test_main.cpp): a face wider
// than the one the page was drawn for.
namespace lumo::ui {
namespace {

using namespace lumo::ui::test;

// Every language name is shown whole, in every UI language, however wide the system's face.
TEST(LanguageNames, EveryNameFitsItsRowWithAWideFace) {
    EnglishAfterwards english;
    MainWindow window;
    window.setSiteAddress(QStringLiteral("http://127.0.0.1:1"));
    showAndSettle(window);
    Outcome<Done> language;
    record(window.showLanguagePage(), language);
    const QList<QRadioButton*> names = window.findChildren<QRadioButton*>();
    ASSERT_EQ(names.size(), uiLocaleCount);
    const QWidget* body = element(window, "bodyPanel");
    for (int ui = 0; ui < uiLocaleCount; ++ui) {
        // Choosing a language lays the page out again in it.
        names[ui]->click();
        QCoreApplication::processEvents();
        for (const QRadioButton* name : names) {
            EXPECT_GE(name->width(), name->sizeHint().width())
                << localeName(ui).toStdString() << ": " << name->text().toStdString();
            // Inside the page's body, clear of its edges.
            EXPECT_TRUE(inWindow(window, body).contains(inWindow(window, name)))
                << name->text().toStdString();
        }
    }
}

} // namespace
} // namespace lumo::ui
