#include "ui/main_window.h"
#include "ui/relative_panel.h"
#include "ui/window_elements.h"

#include <QLabel>
#include <QProgressBar>

namespace lumo::ui {

void MainWindow::showProgress(TextId title, TextId subtitle, int percent) {
    resetPage();
    ui->pageTitle->setText(text(title));
    // The second text goes under the bar; the subtitle stays empty.
    ui->progressCaption->setText(text(subtitle));
    ui->progressCaption->show();
    // The bar is read out by its caption.
    ui->progressBar->setAccessibleName(text(subtitle));
    setProgress(percent);
    setPageFocus(ui->progressBar->isHidden() ? static_cast<QWidget*>(ui->progressCaption)
                                             : ui->progressBar);
    updatePageLayout();
    Q_EMIT pageShown();
}

void MainWindow::setProgress(int percent) {
    const std::optional<int> shown = progress.advance(percent, ui->progressBar->maximum());
    if (!shown)
        return;
    ui->progressBar->setValue(*shown);
    ui->progressPercentText->setText(QString::number(*shown) + QLatin1Char('%'));
    ui->progressBar->show();
    ui->progressPercentText->show();
}

} // namespace lumo::ui
