#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>

namespace lumo::ui {

void MainWindow::showProgress(TextId title, TextId subtitle, int percent) {
    resetPage();
    ui->pageTitle->setText(text(title));
    // The second text goes under the bar; the subtitle stays empty.
    ui->progressCaption->setText(text(subtitle));
    ui->progressCaption->show();
    setProgress(percent);
    updatePageLayout();
    Q_EMIT pageShown();
}

void MainWindow::setProgress(int percent) {
    // The bar drops values past its maximum, which would leave the text showing one it
    // does not.
    const int shown = std::min(percent, ui->progressBar->maximum());
    // The bar never moves back during a run, whatever the steps report.
    if (ui->progressBar->value() < shown) {
        ui->progressBar->setValue(shown);
        ui->progressPercentText->setText(QString::number(shown) + QLatin1Char('%'));
        ui->progressBar->show();
        ui->progressPercentText->show();
        return;
    }
    std::fprintf(stderr, "Skipped progress bar value: %d\n", percent);
    std::fflush(stderr);
}

} // namespace lumo::ui
