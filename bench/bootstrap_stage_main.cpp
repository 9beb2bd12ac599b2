// The bootstrap stage as the installer runs it: both downloads, verification and unpacking.
// Usage: bench_bootstrap_stage REPOSITORY_URL FOLDER [PEAK_MEMORY_FILE]
#include "repository/bootstrap_package.h"
#include "repository/zip_archive.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The list includes the program's name, so fewer than two real arguments is a usage error and
    // ends with exit code 2.
    if (arguments.size() < 3) {
        std::fputs("usage: bench_bootstrap_stage REPOSITORY_URL FOLDER [PEAK_MEMORY_FILE]\n",
                   stderr);
        return 2;
    }
    const QUrl repository(arguments[1]);
    const QString folder = arguments[2];
    lumo::MetaData metaData;
    metaData.bootstrapUri = repository.resolved(QUrl(QStringLiteral("bootstrap/lumpkg.zip")));
    metaData.bootstrapSha2Uri =
        repository.resolved(QUrl(QStringLiteral("bootstrap/lumpkg.zip.sha2")));

    // Handed to the retrieval so that it can empty the folder: everything in it is deleted and the
    // folder is created again.
    const auto emptyFolder = [folder] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    };
    const std::optional<QString> archive =
        QCoro::waitFor(lumo::retrieveBootstrapPackage({metaData}, folder, emptyFolder));
    // Unpacking runs only when the retrieval returned an archive path; a failure in either step
    // gives exit code 1.
    const bool unpacked = archive && QCoro::waitFor(lumo::unpackArchive(*archive, folder));

    if (arguments.size() > 3) {
        // ru_maxrss is the process's peak resident size (kilobytes on Linux), written as one
        // decimal line; a report file that cannot be opened is skipped and does not change the
        // exit code.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        QFile report(arguments[3]);
        if (report.open(QIODevice::WriteOnly))
            report.write(QByteArray::number(static_cast<qlonglong>(usage.ru_maxrss)) + '\n');
    }
    return unpacked ? 0 : 1;
}
