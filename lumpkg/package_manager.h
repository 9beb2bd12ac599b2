#pragma once

#include "lumpkg/command_line.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace lumo::lumpkg {

inline constexpr char lumpkgVersion[] = "1.0.0";

// The package manager's commands over one installation folder. Its configuration and index
// copy live in "<installDir>/.lumpkg", downloads and unpacking in the temporary folder.
class PackageManager {
public:
    // `output` receives each line of standard output, without its line end.
    PackageManager(QString installDir, QString tempDir,
                   std::function<void(const QByteArray&)> output);

    // Nothing on success, otherwise the one-line reason.
    QCoro::Task<std::optional<QString>> run(Invocation invocation);

private:
    std::optional<QString> init();
    std::optional<QString> setConfig(const QStringList& arguments, const QString& valuesFile);
    std::optional<QString> getConfig(const QStringList& arguments, bool json);
    QCoro::Task<std::optional<QString>> update();
    QCoro::Task<std::optional<QString>> install(QStringList arguments, bool json);
    std::optional<QString> check();

    QString stateDir() const;
    std::optional<QStringList> configuredRepositories() const;

    QString installDir;
    QString tempDir;
    std::function<void(const QByteArray&)> output;
};

} // namespace lumo::lumpkg
