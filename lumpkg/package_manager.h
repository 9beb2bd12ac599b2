#pragma once

#include "lumpkg/command_line.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace lumo::lumpkg {

inline constexpr char lumpkgVersion[] = "1.0.0";

// The package manager's commands over one installation folder. Its configuration, index copy,
// lock and journal live in "<installDir>/.lumpkg", downloads in the temporary folder. Commands
// that write hold the folder alone, those that read share it, and every command first finishes
// or undoes a change a killed run left behind.
class PackageManager {
public:
    // `output` receives each line of standard output, `warning` each warning for standard
    // error, without their line ends.
    PackageManager(QString installDir, QString tempDir,
                   std::function<void(const QByteArray&)> output,
                   std::function<void(const QByteArray&)> warning);

    // Nothing on success, otherwise the one-line reason.
    QCoro::Task<std::optional<QString>> run(Invocation invocation);

private:
    std::optional<QString> init();
    std::optional<QString> setConfig(const QStringList& arguments, const QString& valuesFile);
    std::optional<QString> getConfig(const QStringList& arguments, bool json);
    // `indexDigests`, when there are any, are the only index digests this run accepts.
    QCoro::Task<std::optional<QString>> update(QStringList indexDigests);
    QCoro::Task<std::optional<QString>> install(QStringList arguments, bool json);
    std::optional<QString> check();
    std::optional<QString> list(bool json);
    std::optional<QString> remove(const QStringList& arguments);

    QString stateDir() const;
    std::optional<QJsonObject> configuration() const;
    std::optional<QStringList> configuredRepositories() const;
    // Whether the kept index may still be used, and why not.
    std::optional<QString> keptIndexRefusal(const QByteArray& index, const QString& source);

    QString installDir;
    QString tempDir;
    std::function<void(const QByteArray&)> output;
    std::function<void(const QByteArray&)> warning;
};

} // namespace lumo::lumpkg
