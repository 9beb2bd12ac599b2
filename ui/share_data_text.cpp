/*
 * Builds the data-sharing offer text and ties it to its radio button. makeShareDataText fills a
 * LinkedTextBlock from the localized offer. ShareOption then filters events from both the radio
 * button and that text, so the pointer entering either one calls setShareHover. That call
 * recolours the text and switches the radio's "pointerOver" property, which the rules below match.
 * A press on the text outside its links checks the radio button.
 */
#include "ui/share_data_text.h"

#include "core/localized_strings.h"
#include "documents/link_markup.h"
#include "ui/agreement_note.h"
#include "ui/style_builders.h"

#include <QEvent>
#include <QRadioButton>
#include <QStyle>

namespace lumo::ui {

namespace {

// The style sheet's hover looks, for the radio button while its text is under the pointer.
const QString& pointerOverRules() {
    // Built on the first call and shared afterwards; these rules match only while the radio's
    // "pointerOver" property is true.
    static const QString rules = QStringLiteral(
        "QRadioButton[pointerOver=\"true\"]::indicator:!checked:!pressed {"
        " border-color: #5D5D5D; background-color: #5D5D5D; }"
        "QRadioButton[pointerOver=\"true\"]::indicator:checked:!pressed {"
        " background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,"
        " stop: 0 #FFFFFF, stop: 0.47 #FFFFFF, stop: 0.53 #5D5D5D, stop: 1 #5D5D5D); }");
    return rules;
}

} // namespace

LinkedTextBlock* makeShareDataText(QWidget* parent) {
    auto* text = new LinkedTextBlock(parent);
    text->setObjectName(QStringLiteral("shareText"));
    text->setFont(uiFont(12));
    text->setTextColor(palette::grayText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setPieces(parseShareDataText(LocalizedStrings::instance().text(TextId::shareDataOffer)),
                    noteLinkColor);
    return text;
}

ShareOption::ShareOption(QRadioButton* radio, LinkedTextBlock* text)
    : QObject(text)
    , radio(radio)
    , text(text) {
    // Appends to the radio's existing sheet, so rules it already carries keep applying.
    radio->setStyleSheet(radio->styleSheet() + pointerOverRules());
    // Both widgets are filtered so that the pointer over either one highlights the pair.
    radio->installEventFilter(this);
    text->installEventFilter(this);
    connect(text, &LinkedTextBlock::pressedOutsideLinks, radio,
            [radio] { radio->setChecked(true); });
}

void ShareOption::setShareHover(bool on) {
    highlighted = on;
    text->setTextColor(on ? palette::white : palette::grayText);
    // The text colour is set on every call, but the style is re-polished only when the property
    // actually changes.
    if (radio->property("pointerOver").toBool() == on)
        return;
    radio->setProperty("pointerOver", on);
    // Property selectors are matched when the style polishes the widget.
    radio->style()->unpolish(radio);
    radio->style()->polish(radio);
    radio->update();
}

bool ShareOption::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        setShareHover(true);
        break;
    // Moves over the text set the highlight again, so it holds while the pointer stays on the
    // text.
    case QEvent::MouseMove:
        if (watched == text)
            setShareHover(true);
        break;
    // A checked option keeps its highlight after the pointer leaves.
    case QEvent::Leave:
        if (!radio->isChecked())
            setShareHover(false);
        break;
    default:
        break;
    }
    // Events are never consumed: both widgets still handle them as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace lumo::ui
