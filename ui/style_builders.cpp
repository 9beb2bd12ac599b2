#include "ui/style_builders.h"

#include "core/locale.h"
#include "core/localized_strings.h"
#include "resources/resources_init.h"
#include "ui/fallback_faces.h"
#include "ui/glyphs.h"
#include "ui/style_focus.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>
#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace lumo::ui {

namespace {

constexpr int buttonWidth = 124;
constexpr int buttonHeight = 24;
constexpr qreal buttonCornerRadius = 5;

QString readStyleSheet() {
    initResources();
    QFile file(u":/styles/201-styles.qss"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The script of a UI language and, for the four that write Han characters, its own face.
struct LanguageScript {
    QFontDatabase::WritingSystem writingSystem = QFontDatabase::Latin;
    QString hanFace;
};

LanguageScript scriptOf(int localeIndex) {
    if (localeIndex < 0 || localeIndex >= displayLocaleCount)
        return {};
    const QString name = localeName(localeIndex);
    if (name == u"ja_JP")
        return {QFontDatabase::Japanese, u"Noto Sans CJK JP"_s};
    if (name == u"ko_KR")
        return {QFontDatabase::Korean, u"Noto Sans CJK KR"_s};
    if (name == u"zh_TW")
        return {QFontDatabase::TraditionalChinese, u"Noto Sans CJK TC"_s};
    if (name == u"zh_CN")
        return {QFontDatabase::SimplifiedChinese, u"Noto Sans CJK SC"_s};
    if (name == u"ru_RU" || name == u"uk_UA")
        return {QFontDatabase::Cyrillic, {}};
    return {};
}

// The face for texts in `textLocale` under the UI language `uiLocale`, looked up once.
QString chosenFace(int uiLocale, int textLocale, const QStringList& families) {
    static std::mutex guard;
    static std::map<std::pair<int, int>, QString> faces;
    const std::lock_guard lock(guard);
    const auto key = std::pair(uiLocale, textLocale);
    auto found = faces.find(key);
    if (found == faces.end())
        found =
            faces.emplace(key, firstInstalledFamily(families, scriptOf(textLocale).writingSystem))
                .first;
    return found->second;
}

} // namespace

QStringList uiFontFamilies(int localeIndex) {
    const LanguageScript script = scriptOf(localeIndex);
    QStringList carried = fallbackFaces();
    const QString ownCarried = fallbackFace(script.writingSystem);
    if (!ownCarried.isEmpty()) {
        carried.removeAll(ownCarried);
        carried.prepend(ownCarried);
    }
    QStringList han = {u"Noto Sans CJK SC"_s, u"Noto Sans CJK TC"_s, u"Noto Sans CJK JP"_s,
                       u"Noto Sans CJK KR"_s};
    const QString own = script.hanFace;
    if (own.isEmpty())
        return QStringList{u"SegoeUI"_s, u"Noto Sans"_s} + han + QStringList{u"DejaVu Sans"_s} +
               carried;
    // Qt keys its font cache on the first face it finds, not on the fallbacks: the
    // language's own face must come before "Noto Sans" to win over the order cached first.
    han.removeAll(own);
    return QStringList{u"SegoeUI"_s, own, u"Noto Sans"_s} + han + QStringList{u"DejaVu Sans"_s} +
           carried;
}

QString firstInstalledFamily(const QStringList& families,
                             QFontDatabase::WritingSystem writingSystem) {
    for (const QString& family : families) {
        if (QFontDatabase::writingSystems(family).contains(writingSystem))
            return family;
        // The font configuration grants a script only to a face with thousands of its
        // characters; a carried face holds just the ones the texts use.
        if (family == fallbackFace(writingSystem) && QFontDatabase::hasFamily(family))
            return family;
    }
    return {};
}

QFont uiFont(qreal pixelSize, QFont::Weight weight) {
    return uiFontForLanguage(LocalizedStrings::instance().locale(), pixelSize, weight);
}

QFont uiFontForLanguage(int textLocale, qreal pixelSize, QFont::Weight weight) {
    // Before the first face is chosen, which is remembered.
    registerFallbackFaces();
    const int uiLocale = LocalizedStrings::instance().locale();
    const QStringList families = uiFontFamilies(uiLocale);
    // One face where one suffices: given several, Qt asks the font configuration for the
    // fallbacks of each script as it is first drawn, milliseconds each, whereas one face only
    // looks for characters it lacks.
    const QString uiFace = chosenFace(uiLocale, uiLocale, families);
    const QString face = chosenFace(uiLocale, textLocale, families);
    QFont font;
    if (uiFace.isEmpty() || face.isEmpty())
        font.setFamilies(families); // Qt chooses among all of them
    else if (face == uiFace)
        font.setFamilies({face});
    else
        // A language's name in another script, after the UI language's name in the UI face.
        font.setFamilies({uiFace, face});
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont documentFont(qreal pixelSize) {
    QFont font = uiFont(pixelSize);
    const int locale = LocalizedStrings::instance().locale();
    const QFontDatabase::WritingSystem script = scriptOf(locale).writingSystem;
    // A carried face holds only the characters of the texts. Where the system has a face for
    // the script after all, one the lists above do not name, the font configuration finds that
    // face for every character the Latin face lacks, and the whole document looks alike.
    if (font.families().contains(fallbackFace(script)) &&
        !QFontDatabase::families(script).isEmpty()) {
        QStringList installed = uiFontFamilies(locale);
        for (const QString& carried : fallbackFaces())
            installed.removeAll(carried);
        const QString latin = firstInstalledFamily(installed, QFontDatabase::Latin);
        font.setFamilies(latin.isEmpty() ? installed : QStringList{latin});
    }
    return font;
}

const QString& styleSheetText() {
    static const QString text = readStyleSheet();
    return text;
}

void applyStyle(QWidget* widget, const char* look) {
    // Installed once for the whole application: Qt parses a widget's own sheet anew for every
    // widget, which made building a page slow. Its rules only match tagged widgets.
    if (qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(styleSheetText());
    // Before the widget is first polished, which is when the selectors are matched.
    widget->setProperty("lumoStyle", QString::fromLatin1(look));
}

void styleAsButton(QPushButton* button, bool primary) {
    applyStyle(button, primary ? "primary" : "secondary");
    button->setFixedSize(buttonWidth, buttonHeight);
    button->setFont(uiFont(12, primary ? QFont::DemiBold : QFont::Normal));
    button->setAutoDefault(false);
    KeyboardFocusVisual::attach(button, buttonCornerRadius);
}

QPushButton* makeButton(const QString& text, bool primary, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    styleAsButton(button, primary);
    return button;
}

QRadioButton* makeRadioButton(const QString& text, QWidget* parent) {
    auto* radio = new QRadioButton(text, parent);
    styleAsRadioButton(radio);
    return radio;
}

void styleAsRadioButton(QRadioButton* radio) {
    applyStyle(radio, "radio");
    radio->setFont(uiFont(12));
    KeyboardFocusVisual::attach(radio);
}

// The record is copied around; the hover state lives on the button itself.
void TitleBarButton::setHover(bool on) {
    auto* glyphButton = qobject_cast<GlyphButton*>(button);
    if (!glyphButton)
        return;
    glyphButton->setProperty("titleBarHover", on);
    glyphButton->setGlyphColor(on ? hoverColor : normalColor);
}

bool TitleBarButton::isHovered() const {
    return button && button->property("titleBarHover").toBool();
}

TitleBarButton makeTitleBarButton(Glyph glyph, QWidget* parent) {
    TitleBarButton result;
    // Strokes one pixel wide sit on pixel centres, so the dash stays one crisp row.
    auto* button = new GlyphButton(glyph == Glyph::cross ? crossGlyph(0, 10) : dashGlyph(), 1,
                                   QPointF(0.5, 0.5), result.normalColor, parent);
    applyStyle(button, "titleBar");
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(button->sizeHint());
    result.button = button;
    return result;
}

} // namespace lumo::ui
