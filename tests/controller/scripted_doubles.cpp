#include "tests/controller/scripted_doubles.h"

#include "core/single_instance_mutex.h"

#include <QTimer>

namespace lumo::test {

QCoro::Task<int> ScriptedWindow::page(QString name) {
    journal.append(QStringLiteral("window.") + name);
    auto wait = std::make_shared<OneShotWait>();
    waiting = wait;
    if (const auto answer = answers.find(name); answer != answers.end())
        QTimer::singleShot(0, [wait, value = answer->second] { wait->answer(value); });
    co_return co_await *wait;
}

QCoro::Task<> ScriptedWindow::showLanguagePage() {
    co_await page(QStringLiteral("showLanguagePage"));
    if (languageChosenOnPage >= 0)
        LocalizedStrings::instance().setLocale(languageChosenOnPage);
}

QCoro::Task<int> ScriptedWindow::showExpiredInstallerPage() {
    return page(QStringLiteral("showExpiredInstallerPage"));
}

QCoro::Task<int> ScriptedWindow::showAlreadyInstalledPage() {
    return page(QStringLiteral("showAlreadyInstalledPage"));
}

QCoro::Task<> ScriptedWindow::showPreviousVersionInstalled(QString version) {
    co_await page(QStringLiteral("showPreviousVersionInstalled(%1)").arg(version));
}

QCoro::Task<bool> ScriptedWindow::askIfUserAgreeShareData() {
    co_return co_await page(QStringLiteral("askIfUserAgreeShareData")) == 1;
}

QCoro::Task<int> ScriptedWindow::showError(QString text) {
    return page(QStringLiteral("showError(%1)").arg(text));
}

QCoro::Task<int> ScriptedWindow::showErrorDetailed(QString title, QString text, QString hint) {
    return page(QStringLiteral("showErrorDetailed(%1|%2|%3)").arg(title, text, hint));
}

void ScriptedWindow::showProgress(TextId title, TextId subtitle, int percent) {
    journal.append(QStringLiteral("window.showProgress(%1,%2,%3)")
                       .arg(static_cast<int>(title))
                       .arg(static_cast<int>(subtitle))
                       .arg(percent));
}

void ScriptedWindow::setProgress(int percent) {
    journal.append(QStringLiteral("window.setProgress(%1)").arg(percent));
}

void ScriptedWindow::close() {
    journal.append(QStringLiteral("window.close"));
    if (closed)
        return;
    closed = true;
    if (onClose)
        onClose();
    if (waiting)
        waiting->abandon();
}

bool ScriptedWindow::answerWaitingPage(int value) {
    if (!isWaiting())
        return false;
    waiting->answer(value);
    return true;
}

struct ScriptedServices::Impl : RepositoryValidator,
                                EmbeddedPayloadReader,
                                InstalledProductFinder,
                                RepairModeQuery,
                                ProgramRunner,
                                ConsentRecorder,
                                InstallSequence {
    explicit Impl(ScriptedServices& script)
        : script(script) {}
    ScriptedServices& script;

    void note(const QString& call) { script.journal.append(call); }

    QCoro::Task<bool> validateRepositories(QStringList repositories) override {
        note(QStringLiteral("validateRepositories(%1)").arg(repositories.join(u' ')));
        co_return script.repositoriesValid;
    }
    bool readPayload() override {
        note(QStringLiteral("readPayload"));
        if (script.payloadThrows)
            throw std::runtime_error("bad base64");
        return script.payloadReadable;
    }
    std::optional<QByteArray> downloadTimestamp() const override { return script.timestamp; }
    std::optional<QByteArray> installerId() const override { return script.installerId; }
    bool isInstallerExpired(const QByteArray&, const QDateTime&) const override {
        return script.expired;
    }
    std::optional<InstalledProduct> findInstalledProduct() override {
        note(QStringLiteral("findInstalledProduct"));
        return script.product;
    }
    bool isUsableInstallation(const InstalledProduct&) override { return script.productUsable; }
    RepairMode queryRepairMode(const QString& location, int&, std::mutex&) override {
        note(QStringLiteral("queryRepairMode(%1)").arg(location));
        return script.repairMode;
    }
    bool runAsCurrentUser(const QString& command) override {
        note(QStringLiteral("runAsCurrentUser(%1)").arg(command));
        return script.programStarts;
    }
    bool runProgram(const QString& command, const QString& folder) override {
        note(QStringLiteral("runProgram(%1|%2)").arg(command, folder));
        SingleInstanceMutex other{QString::fromUtf16(instanceLockName)};
        script.lockFreeAtProgramStart = other.tryLock();
        return script.programStarts;
    }
    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString&,
                  const std::function<void(const QByteArray&)>&) override {
        note(QStringLiteral("runAndCapture(%1)").arg(command));
        return std::nullopt;
    }
    bool stopProcesses(const QString& imageName) override {
        note(QStringLiteral("stopProcesses(%1)").arg(imageName));
        return false;
    }
    QCoro::Task<bool> needsConsentQuestion() override {
        note(QStringLiteral("needsConsentQuestion"));
        co_return script.consentQuestionNeeded;
    }
    void recordConsentDecision(bool agreed) override {
        note(QStringLiteral("recordConsentDecision(%1)")
                 .arg(agreed ? QStringLiteral("true") : QStringLiteral("false")));
        if (script.consentThrows)
            throw std::runtime_error("store is read-only");
    }
    void recordInstallerId(const QString& id) override {
        note(QStringLiteral("recordInstallerId(%1)").arg(id));
    }
    QCoro::Task<> run(InstallRequest& request) override {
        note(QStringLiteral("installSequence(repair=%1,mode=%2,locale=%3)")
                 .arg(request.repairRequested ? QStringLiteral("true") : QStringLiteral("false"))
                 .arg(static_cast<int>(request.repairMode))
                 .arg(request.localeText));
        script.lastRequest.emplace(request);
        co_return;
    }
};

namespace {

// The first source the controller makes loads as scripted; a later one, made when it
// reloads after a reconnection, as scripted for the reload.
class ScriptedMetaData : public MetaDataSource {
public:
    ScriptedMetaData(ScriptedServices& script, bool isReload)
        : script(script)
        , isReload(isReload) {}
    QCoro::Task<> load() override {
        script.journal.append(isReload ? QStringLiteral("metaData.reload")
                                       : QStringLiteral("metaData.load"));
        loaded = isReload ? script.reloadSucceeds : script.metaDataLoads;
        co_return;
    }
    QList<MetaData> metaData() const override {
        if (!loaded)
            return {};
        if (script.metaDataLists.isEmpty())
            return {MetaData{}};
        return script.metaDataLists.size() > 1 ? script.metaDataLists.takeFirst()
                                               : script.metaDataLists.first();
    }
    QString loadedRepositoryUrls() const override {
        if (!loaded)
            return QString();
        if (script.metaDataLists.isEmpty())
            return QStringLiteral("https://a.example/repo/packages/");
        QStringList urls;
        for (const MetaData& metaData : script.metaDataLists.first())
            urls.append(metaData.packagesUri.toString());
        return urls.join(u' ');
    }

private:
    ScriptedServices& script;
    bool isReload;
    bool loaded = false;
};

} // namespace

ControllerServices ScriptedServices::services() {
    impl = std::make_shared<Impl>(*this);
    return ControllerServices{
        *impl,
        [this, sources = 0](QStringList) mutable {
            return std::make_unique<ScriptedMetaData>(*this, sources++ > 0);
        },
        *impl,
        *impl,
        *impl,
        *impl,
        *impl,
        installSequence ? *installSequence : static_cast<InstallSequence&>(*impl),
        [] { return QDateTime::currentDateTimeUtc(); },
        [this] { journal.append(QStringLiteral("quitApplication")); },
        [this] { journal.append(QStringLiteral("openLogsFolder")); },
    };
}

} // namespace lumo::test
