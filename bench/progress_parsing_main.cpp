// Progress parsing of a talkative package manager: about 10 MB of output read in 4 KB pieces and
// handed to the driver as the real runner hands it (all bytes so far after every read), against
// one parse of the whole output. Prints the two medians in milliseconds: driver, one pass.
// Google Benchmark's own report goes to standard error.
#include "bench/median_reporter.h"
#include "controller/package_manager_driver.h"
#include "core/logger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

constexpr qsizetype outputSize = 10 << 20;
constexpr qsizetype pieceSize = 4 << 10;
constexpr int repetitions = 7;

// What the package manager prints while it works: progress lines among log lines, other JSON
// answers and an occasional error, the percent rising with the position in the output.
QByteArray toolOutput() {
    QByteArray output;
    output.reserve(outputSize + 256);
    for (qint64 line = 0; output.size() < outputSize; ++line) {
        const qint64 percent = output.size() * 100 / outputSize;
        switch (line % 6) {
        case 0:
        case 3:
            output += "{\"data\":{\"percents\":" + QByteArray::number(percent) + "}}\n";
            break;
        case 1:
            output += "Fetching https://127.0.0.1:8443/sample/packages/lumo-installer-1.0.0.zip: " +
                      QByteArray::number(line * 4096) + " of 209715200 bytes\n";
            break;
        case 2:
            output += "Unpacking lumo-installer/payload/part-" + QByteArray::number(line) +
                      ".bin (" + QByteArray::number(line % 9973) + " bytes)\n";
            break;
        case 4:
            output += "{\"data\":{\"first\":\"RepositoryUrl\",\"second\":"
                      "[\"https://127.0.0.1:8443/sample/packages/\"]}}\n";
            break;
        default:
            output += line % 60 == 5 ? "lumpkg: retrying after a dropped connection\n"
                                     : "Checked SHA-256 of lumo-installer-1.0.0.zip\n";
            break;
        }
    }
    return output + "{\"data\":{\"percents\":100}}\n";
}

const QByteArray& sharedOutput() {
    static const QByteArray output = toolOutput();
    return output;
}

// Plays the output back as the system runner reads a child: each read appended to one growing
// buffer, the whole buffer handed over, and the text made from it at the end.
class ScriptedRunner : public lumo::ProgramRunner {
public:
    explicit ScriptedRunner(const QByteArray& output)
        : output(output) {}
    bool runAsCurrentUser(const QString&) override { return false; }
    bool runProgram(const QString&, const QString&) override { return false; }
    bool stopProcesses(const QString&) override { return false; }
    std::optional<lumo::CapturedRun>
    runAndCapture(const QString&, const QString&,
                  const std::function<void(const QByteArray&)>& onOutput) override {
        QByteArray received;
        for (qsizetype at = 0; at < output.size(); at += pieceSize) {
            received.append(output.constData() + at, std::min(pieceSize, output.size() - at));
            onOutput(received);
        }
        return lumo::CapturedRun{QString::fromUtf8(received), 0};
    }

private:
    const QByteArray& output;
};

void driverReadingPieces(benchmark::State& state) {
    ScriptedRunner runner(sharedOutput());
    for (auto _ : state) {
        int percent = 0;
        std::mutex lock;
        const lumo::PackageManagerCommand command{
            runner, QStringLiteral("/opt/lumpkg/lumpkg"), QStringLiteral("/opt/packages"), percent,
            lock,   QStringLiteral("/opt/lumpkg")};
        const bool ok = lumo::runPackageManager(
            command, QStringLiteral("install lumo-installer --format=json"));
        if (!ok || percent != 100) {
            state.SkipWithError("the driver did not reach 100 percent");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * sharedOutput().size());
}

void onePass(benchmark::State& state) {
    const QByteArray& output = sharedOutput();
    for (auto _ : state) {
        int percent = 0;
        std::mutex lock;
        lumo::parseProgress(output, percent, lock);
        if (percent != 100) {
            state.SkipWithError("one pass did not reach 100 percent");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * output.size());
}

} // namespace

BENCHMARK(driverReadingPieces)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(onePass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The driver logs only failures; none of them belongs in a log file.
    lumo::Logger::setInstanceFile(QString());
    return lumo::bench::runAndPrintMedians(argc, argv, "bench_progress_parsing",
                                           "driverReadingPieces", "onePass");
}
