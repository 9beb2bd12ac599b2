#pragma once

#include <QObject>

class QWidget;

namespace lumo::bench {

// Ends the application right after the watched widget has been painted once.
void quitAfterFirstPaint(QWidget* widget);

} // namespace lumo::bench
