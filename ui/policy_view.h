#pragma once

#include "ui/popup_frame.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class QLabel;
class QMovie;
class QPushButton;
class QTextDocument;

namespace lumo::ui {

// A policy converted away from the UI thread, ready to be shown.
struct PreparedPolicy {
    PreparedPolicy();
    PreparedPolicy(std::unique_ptr<QTextDocument> document, int blockCount);
    PreparedPolicy(PreparedPolicy&&) noexcept;
    PreparedPolicy& operator=(PreparedPolicy&&) noexcept;
    ~PreparedPolicy();

    std::unique_ptr<QTextDocument> document;
    int blockCount = 0;
};

// The privacy-policy pop-up: the document frame with, on its panel, a loading animation and
// a "No Connection" panel with a Retry button. Which of document, loading and error shows
// is decided by the policy retrieval (PolicyController).
class PolicyView : public PopupFrame {
    Q_OBJECT
public:
    // With `hasCachedPolicy`, the error panel starts empty; otherwise it starts filled, so
    // it shows at once should everything fail before a first document.
    PolicyView(QWidget* host, bool hasCachedPolicy, const QString& title = {});
    ~PolicyView() override;

    // Loading animation on, error panel off.
    void showLoading();
    void hideLoading();
    // Renders `html` into the document. True when it gave at least one paragraph; otherwise
    // the document is empty, the error panel shows and the result is false.
    bool renderPolicy(const QString& html);
    // The conversion of renderPolicy on a pool thread, into a document with this view's
    // look, so a large document does not stall the window; nothing is shown yet. Relative
    // links follow the UI language of the moment of the call.
    QCoro::Task<PreparedPolicy> preparePolicy(QString html) const;
    // Shows a prepared policy as renderPolicy shows its result, with the same answer.
    bool showPolicy(PreparedPolicy prepared);
    void openPopup() { open(); }
    // Empties the error panel, fills it in the current language and shows it.
    void buildErrorPanel();

    QWidget* loadingPanel() const { return loading; }
    QLabel* loadingImage() const { return loadingPicture; }
    QMovie* loadingAnimation() const { return animation; }
    QWidget* errorPanel() const { return error; }
    QPushButton* retryButton() const { return retry; }
    // Whether a document is in the view (what the last renderPolicy gave).
    bool hasDocument() const { return documentShown; }

Q_SIGNALS:
    void retryClicked();

private:
    bool afterRendering(bool hasBlocks);
    void clearErrorPanel();
    void placeErrorPanel();

    QWidget* loading = nullptr;
    QLabel* loadingPicture = nullptr;
    QMovie* animation = nullptr;
    QWidget* error = nullptr;
    QPushButton* retry = nullptr;
    bool documentShown = false;
};

} // namespace lumo::ui
