#pragma once

#include <QObject>

class QRadioButton;

namespace lumo::ui {

class LinkedTextBlock;

// The data-sharing offer (text 8) with its privacy-policy link: grey, 12 pixels, wrapping at
// whole words.
LinkedTextBlock* makeShareDataText(QWidget* parent);

// Makes the share radio button and its text behave as one option: the pointer over either
// highlights both, a press on the text outside its link checks the radio button, and the
// highlight stays while the option is checked.
class ShareOption : public QObject {
    Q_OBJECT
public:
    // Belongs to `text`.
    ShareOption(QRadioButton* radio, LinkedTextBlock* text);

    // White text and the radio button drawn as under the pointer, or grey text and the radio
    // button at rest.
    void setShareHover(bool on);
    bool isHighlighted() const { return highlighted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRadioButton* radio;
    LinkedTextBlock* text;
    bool highlighted = false;
};

} // namespace lumo::ui
