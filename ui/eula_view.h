#pragma once

#include "ui/popup_frame.h"

#include <QString>

namespace lumo::ui {

// The pop-up of the licence agreement: a document frame with an empty title, over the host
// (the window's content area). It is filled once and keeps its document between openings.
class EulaView : public PopupFrame {
    Q_OBJECT
public:
    explicit EulaView(QWidget* host);
};

// The licence agreement (resource 251, UTF-8 HTML); empty when it cannot be read.
QString licenceDocument();

// Renders the licence agreement into the view's document. False, leaving the document empty,
// when the resource is missing or does not convert.
bool showEulaDocument(EulaView& view);

} // namespace lumo::ui
