// The yardstick: the least a Qt program does to show a frameless 880 x 520 window.
#include "bench/first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(880, 520);
    lumo::bench::quitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
