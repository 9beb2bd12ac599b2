// The cost of switching a page: the installer's window rebuilding its progress page with other
// texts and painting it, against the minimal frameless window changing the text of two labels
// and painting. Prints the two medians in microseconds.
#include "core/folders.h"
#include "core/localized_strings.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the switch 20 times untimed, then times each of `rounds` calls with a nanosecond timer and
// returns the middle sample in microseconds.
double medianMicroseconds(const std::function<void(int)>& switchPage, int rounds) {
    for (int warmUp = 0; warmUp < 20; ++warmUp)
        switchPage(warmUp);
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        switchPage(round);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    // nth_element puts only the middle value in place; with 400 rounds it is index 200 of the
    // sorted order, the upper of the two central values.
    std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
    return samples[std::size_t(rounds / 2)];
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    // The variable points to a temporary folder, set before the logs folder is ensured and before
    // the application starts; the folder is deleted when `root` goes out of scope at the end of
    // main.
    qputenv("LUMO_SYSTEM_ROOT", QFile::encodeName(root.path()));
    lumo::ensureLogsDir();
    QApplication application(argc, argv);
    constexpr int rounds = 400;

    lumo::ui::MainWindow window;
    window.show();
    // Lets the first show and paint finish so that they land in neither the warm-up nor a sample.
    QApplication::processEvents();
    using lumo::TextId;
    const double installer = medianMicroseconds(
        [&window](int round) {
            // Even and odd rounds alternate between two pages, so every call changes both texts
            // and the progress value (10, then 40).
            if (round % 2 == 0)
                window.showProgress(TextId::preparingInstallation, TextId::waitPreparing, 10);
            else
                window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 40);
            QApplication::processEvents();
            // repaint() draws at once rather than scheduling, so the painting falls inside the
            // timed span.
            window.repaint();
        },
        rounds);

    // The same frameless 880 x 520 size as the installer's window and the other yardsticks.
    QWidget plain;
    plain.setWindowFlag(Qt::FramelessWindowHint);
    plain.resize(880, 520);
    auto* layout = new QVBoxLayout(&plain);
    auto* title = new QLabel(&plain);
    auto* subtitle = new QLabel(&plain);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    plain.show();
    QApplication::processEvents();
    const lumo::LocalizedStrings& texts = lumo::LocalizedStrings::instance();
    const double yardstick = medianMicroseconds(
        [&](int round) {
            // The same two pairs of texts as the installer's rounds, so both measure identical
            // strings.
            title->setText(texts.text(round % 2 ? TextId::downloadingPackages1
                                                : TextId::preparingInstallation));
            subtitle->setText(
                texts.text(round % 2 ? TextId::waitDownloading : TextId::waitPreparing));
            QApplication::processEvents();
            plain.repaint();
        },
        rounds);
    // Installer first, then yardstick, in microseconds with one decimal.
    std::printf("%.1f %.1f\n", installer, yardstick);
    return 0;
}
