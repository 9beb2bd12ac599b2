#include "ui/style_builders.h"

#include "core/locale.h"
#include "core/localized_strings.h"
#include "resources/resources_init.h"
#include "ui/glyphs.h"
#include "ui/style_focus.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>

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

} // namespace

QStringList uiFontFamilies(int localeIndex) {
    QStringList han = {u"Noto Sans CJK SC"_s, u"Noto Sans CJK TC"_s, u"Noto Sans CJK JP"_s,
                       u"Noto Sans CJK KR"_s};
    QString own;
    if (localeIndex >= 0 && localeIndex < displayLocaleCount) {
        const QString name = localeName(localeIndex);
        if (name == u"ja_JP")
            own = u"Noto Sans CJK JP"_s;
        else if (name == u"ko_KR")
            own = u"Noto Sans CJK KR"_s;
        else if (name == u"zh_TW")
            own = u"Noto Sans CJK TC"_s;
        else if (name == u"zh_CN")
            own = u"Noto Sans CJK SC"_s;
    }
    if (own.isEmpty())
        return QStringList{u"SegoeUI"_s, u"Noto Sans"_s} + han + QStringList{u"DejaVu Sans"_s};
    // Qt keys its font cache on the first face it finds, not on the fallbacks: the
    // language's own face must come before "Noto Sans" to win over the order cached first.
    han.removeAll(own);
    return QStringList{u"SegoeUI"_s, own, u"Noto Sans"_s} + han + QStringList{u"DejaVu Sans"_s};
}

QFont uiFont(qreal pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies(uiFontFamilies(LocalizedStrings::instance().locale()));
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

const QString& styleSheetText() {
    // Qt parses the sheet for each widget that gets it; only the reading is shared.
    static const QString text = readStyleSheet();
    return text;
}

void applyStyle(QWidget* widget, const char* look) {
    widget->setProperty("lumoStyle", QString::fromLatin1(look));
    widget->setStyleSheet(styleSheetText());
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
    applyStyle(radio, "radio");
    radio->setFont(uiFont(12));
    KeyboardFocusVisual::attach(radio);
    return radio;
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
