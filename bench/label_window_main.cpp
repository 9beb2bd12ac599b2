// The yardstick with one line of text: what drawing any text at all adds to start-up (the font
// configuration, the font database, one face), for comparison with the installer's first page.
#include "bench/first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(880, 520);
    auto* label = new QLabel(QStringLiteral("Hello"), &window);
    label->move(16, 16);
    lumo::bench::quitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
