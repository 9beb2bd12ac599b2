/*
 * Picks the repair mode by running the product's package manager with "check". Each piece of
 * output goes to parseProgress as it arrives, and the finished output is searched for a
 * "RepairMode: word" line.
 */
#include "controller/repair_mode_query.h"

#include "controller/package_manager_driver.h"
#include "core/logger.h"

#include <QRegularExpression>

namespace lumo {

PackageManagerRepairQuery::PackageManagerRepairQuery(ProgramRunner& runner)
    : runner(runner) {}

RepairMode PackageManagerRepairQuery::queryRepairMode(const QString& installLocation,
                                                      int& progressPercent,
                                                      std::mutex& progressLock) {
    const QString command = QStringLiteral("\"%1/lumpkg/%2\" check")
                                .arg(installLocation, QString::fromUtf16(packageManagerImageName));
    const std::optional<CapturedRun> run =
        runner.runAndCapture(command, installLocation, [&](const QByteArray& output) {
            parseProgress(output, progressPercent, progressLock);
        });
    // A check that did not start falls back to the complete repair.
    if (!run)
        return RepairMode::Complete;
    logInfo("Executed check:\n  output:{}", run->output);
    // Only the first match counts, so "RepairMode: Regular" and "RepairMode: Partial" both give
    // the regular repair.
    static const QRegularExpression pattern(QStringLiteral("RepairMode: (\\w+)"));
    const QRegularExpressionMatch match = pattern.match(run->output);
    // Only the exact word "Full" asks for the complete repair; whatever the exit code.
    if (!match.hasMatch() || match.captured(1) == u"Full")
        return RepairMode::Complete;
    return RepairMode::Regular;
}

} // namespace lumo
