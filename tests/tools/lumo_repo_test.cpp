/*
 * Runs the lumo-repo and lumo-installer programs from the build folder as child processes and
 * checks what they write with the installer's own readers. Those readers are the metadata parser,
 * bootstrap verification, the zip reader, the package index parser, the payload reader and
 * signature checks. The run helper collects the exit code and both outputs under a time limit, and
 * Sources lays out packager folders in a temporary directory. Failures are checked for a single
 * line on standard error that starts with the program's name, and for published files left
 * unchanged.
 */
#include "core/base64.h"
#include "core/file_hash.h"
#include "core/json.h"
#include "core/payload_marker.h"
#include "core/signature.h"
#include "core/xml_document.h"
#include "repository/bootstrap_verification.h"
#include "repository/metadata_provider.h"
#include "repository/package_index.h"
#include "repository/signed_document.h"
#include "repository/zip_archive.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/test_signing.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumo {
namespace {

using test::contentOf;
using test::writeFile;

// LUMO_BIN_DIR is a build-time string literal naming the folder that holds lumo-repo, lumpkg and
// lumo-installer.
const QString binFolder = QStringLiteral(LUMO_BIN_DIR);
const QString lumoRepo = binFolder + "/lumo-repo";

struct ProcessResult {
    // -999 stays when the program was still running at the limit, and -998 marks an abnormal end.
    int exitCode = -999;
    QString standardOutput;
    QString standardError;
};

// PATH is replaced only when one is given. Otherwise the child inherits the test's environment and
// working folder.
ProcessResult run(const QString& program, const QStringList& arguments,
                  const QString& workingFolder = {}, const QString& pathVariable = {}) {
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    if (!pathVariable.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", pathVariable);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    ProcessResult result;
    // On timeout the child is killed and waited for again, and the default result is returned with
    // empty outputs.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -998;
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

using test::treeOf;

// Only the owner's execute bit (0100) is checked. A missing file gives false because stat fails.
bool isExecutable(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & 0100);
}

bool writeExecutable(const QString& path, const QByteArray& content) {
    return writeFile(path, content) && ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// Unpacks with the installer's own reader into `folder`.
bool unpack(const QString& zip, const QString& folder) {
    // This gives false if the archive cannot be opened or any entry cannot be extracted.
    ZipArchive archive;
    return archive.open(zip) && archive.extractAll(folder);
}

QList<PackageEntry> indexOf(const QString& repository) {
    // Reads the index from packages/index.json under the repository.
    return parsePackageIndex(contentOf(repository + "/packages/index.json"));
}

// Source folders as a packager would have them.
struct Sources {
    // folder is declared before bootstrap, so its path already exists when bootstrap's initialiser
    // reads it.
    QTemporaryDir folder;
    QString bootstrap = folder.path() + "/bootstrap";
    QString package(const QString& name) const { return folder.path() + "/package-" + name; }

    Sources() {
        // An executable at the top and a plain file in a subfolder let tests check that both the
        // execute bit and nested folders survive packing.
        writeExecutable(bootstrap + "/lumpkg", "#!/bin/sh\nexit 0\n");
        writeFile(bootstrap + "/lib/helper.txt", "helper");
    }
    QString makePackage(const QString& name, const QByteArray& marker) const {
        // The marker goes into both files, so unpacked content shows which build of the package it
        // came from.
        writeExecutable(package(name) + "/" + name, "#!/bin/sh\n# " + marker + "\n");
        writeFile(package(name) + "/share/readme.txt", marker);
        return package(name);
    }
};

TEST(LumoRepo, BuildsARepositoryTheInstallerAccepts) {
    Sources sources;
    const QString packageFolder = sources.makePackage("lumo-installer", "first");
    QTemporaryDir output;
    const QString repository = output.path() + "/repo";

    // Each package is given as name:version:folder.
    const ProcessResult result =
        run(lumoRepo, {"build", repository, "--bootstrap", sources.bootstrap, "--package",
                       "lumo-installer:1.2.3:" + packageFolder});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "");
    // Exactly the published files: no temporary or partial file left behind.
    EXPECT_EQ(treeOf(repository),
              (QStringList{"bootstrap", "bootstrap/lumpkg.zip", "bootstrap/lumpkg.zip.sha2",
                           "lumo_initial_installer.json", "packages", "packages/index.json",
                           "packages/lumo-installer-1.2.3.zip"}));

    const QJsonObject document =
        parseJsonObject(contentOf(repository + "/lumo_initial_installer.json"));
    EXPECT_EQ(document.value("format-version").toString(), "1.0.0");
    EXPECT_FALSE(document.contains("windows"));
    const QUrl base = QUrl::fromLocalFile(repository + "/");
    // The base ends with a slash, so the relative references in the document resolve inside the
    // repository.
    const std::optional<MetaData> metaData = parseMetaData(document, base);
    ASSERT_TRUE(metaData);
    EXPECT_EQ(metaData->bootstrapUri, QUrl::fromLocalFile(repository + "/bootstrap/lumpkg.zip"));
    EXPECT_EQ(metaData->packagesUri, QUrl::fromLocalFile(repository + "/packages/"));

    const QString archive = repository + "/bootstrap/lumpkg.zip";
    const QString checksum = archive + ".sha2";
    // The checksum file holds the hex digest, two spaces, the bare archive name and a newline.
    // value_or("?") makes a failed hash fail the comparison.
    EXPECT_EQ(contentOf(checksum),
              sha256HexOfFile(archive).value_or("?").toUtf8() + "  lumpkg.zip\n");
    // QCoro::waitFor drives the verification coroutine to its end before returning its result.
    EXPECT_TRUE(QCoro::waitFor(verifyBootstrap(archive, checksum)));
    QTemporaryDir manager;
    ASSERT_TRUE(unpack(archive, manager.path()));
    EXPECT_EQ(treeOf(manager.path()), (QStringList{"lib", "lib/helper.txt", "lumpkg"}));
    EXPECT_TRUE(isExecutable(manager.path() + "/lumpkg"));

    const QList<PackageEntry> index = indexOf(repository);
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index[0].name, "lumo-installer");
    EXPECT_EQ(index[0].version, "1.2.3");
    EXPECT_EQ(index[0].archive, "lumo-installer-1.2.3.zip");
    const QString packageZip = repository + "/packages/" + index[0].archive;
    // The size and digest in the index must match the archive on disk.
    EXPECT_EQ(index[0].size, QFileInfo(packageZip).size());
    EXPECT_EQ(index[0].sha256, sha256HexOfFile(packageZip).value_or("?"));
    QTemporaryDir installed;
    ASSERT_TRUE(unpack(packageZip, installed.path()));
    EXPECT_TRUE(isExecutable(installed.path() + "/lumo-installer"));
    // The build keeps each file's own mode rather than marking every file executable.
    EXPECT_FALSE(isExecutable(installed.path() + "/share/readme.txt"));
    EXPECT_EQ(contentOf(installed.path() + "/share/readme.txt"), "first");
}

TEST(LumoRepo, UpdateAddsPackagesReplacesOneOfTheSameNameAndKeepsTheBootstrap) {
    Sources sources;
    QTemporaryDir output;
    const QString repository = output.path() + "/repo";
    // This first build publishes alpha and beta, and the second build below updates the same
    // repository without --bootstrap.
    ASSERT_EQ(run(lumoRepo, {"build", repository, "--bootstrap", sources.bootstrap, "--package",
                             "alpha:1.0.0:" + sources.makePackage("alpha", "alpha one"),
                             "--package", "beta:1.0.0:" + sources.makePackage("beta", "beta")})
                  .exitCode,
              0);
    const QByteArray bootstrapBefore = contentOf(repository + "/bootstrap/lumpkg.zip");
    const QList<PackageEntry> before = indexOf(repository);

    QTemporaryDir newer;
    // The newer alpha folder holds only one file, so the tree check below shows the old content
    // was not merged in.
    ASSERT_TRUE(writeExecutable(newer.path() + "/alpha", "alpha two"));
    const ProcessResult update =
        run(lumoRepo, {"build", repository, "--package", "alpha:2.0.0:" + newer.path(), "--package",
                       "gamma:0.1.0:" + sources.makePackage("gamma", "gamma")});
    ASSERT_EQ(update.exitCode, 0) << update.standardError.toStdString();

    const QList<PackageEntry> after = indexOf(repository);
    ASSERT_EQ(after.size(), 3);
    // The replaced entry keeps its place in the index, and the new package is added after the
    // existing ones.
    EXPECT_EQ(after[0].name + " " + after[0].version, "alpha 2.0.0"); // replaced in place
    EXPECT_EQ(after[1].name, "beta");
    // An equal digest shows beta's archive was not rebuilt differently.
    EXPECT_EQ(after[1].sha256, before[1].sha256);
    EXPECT_EQ(after[2].name + " " + after[2].version, "gamma 0.1.0");
    QTemporaryDir installed;
    ASSERT_TRUE(unpack(repository + "/packages/" + after[0].archive, installed.path()));
    EXPECT_EQ(treeOf(installed.path()), QStringList{"alpha"});
    EXPECT_EQ(contentOf(installed.path() + "/alpha"), "alpha two");
    // The replaced archive is gone; the bootstrap was not touched.
    EXPECT_EQ(QDir(repository + "/packages").entryList(QDir::Files),
              (QStringList{"alpha-2.0.0.zip", "beta-1.0.0.zip", "gamma-0.1.0.zip", "index.json"}));
    EXPECT_EQ(contentOf(repository + "/bootstrap/lumpkg.zip"), bootstrapBefore);
}

TEST(LumoRepo, WindowsAddsTheSameSectionAndAnUpdateKeepsIt) {
    Sources sources;
    QTemporaryDir output;
    const QString repository = output.path() + "/repo";
    ASSERT_EQ(run(lumoRepo, {"build", repository, "--bootstrap", sources.bootstrap, "--windows"})
                  .exitCode,
              0);
    // One section object serves as both expected sections, so the test requires them to be
    // identical.
    const QJsonObject section{{"bootstrap", "bootstrap/lumpkg.zip"}, {"packages", "packages/"}};
    const QJsonObject expected{
        {"format-version", "1.0.0"}, {"linux", section}, {"windows", section}};
    EXPECT_EQ(parseJsonObject(contentOf(repository + "/lumo_initial_installer.json")), expected);
    EXPECT_TRUE(indexOf(repository).isEmpty()); // an empty index, so lumpkg finds one

    // This update passes no --windows, yet the windows section must still be there afterwards.
    ASSERT_EQ(run(lumoRepo, {"build", repository, "--package",
                             "alpha:1.0.0:" + sources.makePackage("alpha", "a")})
                  .exitCode,
              0);
    EXPECT_EQ(parseJsonObject(contentOf(repository + "/lumo_initial_installer.json")), expected);
}

TEST(LumoRepo, BadInvocationsFailWithOneClearLineAndPublishNothing) {
    Sources sources;
    const QString package = sources.makePackage("alpha", "a");
    QTemporaryDir output;
    const QString fresh = output.path() + "/fresh";
    const QString file = output.path() + "/plain-file";
    ASSERT_TRUE(writeFile(file, "not a folder"));
    QTemporaryDir withLink;
    ASSERT_TRUE(writeFile(withLink.path() + "/lumpkg", "x"));
    // A bootstrap folder holding a symbolic link is among the cases that must be refused.
    ASSERT_TRUE(QFile::link("/etc/passwd", withLink.path() + "/passwd"));

    // The cases cover a missing or unknown command, and a fresh folder given only packages. They
    // cover option values that are missing or swallowed by the next option, a bootstrap that is
    // absent, a file or holds a link, and repeated options. They cover an extra positional
    // argument and package specs with an empty part, a slash or "..". They also cover a duplicate
    // package name, a repository path under or at a plain file, and wrong argument counts for
    // sample.
    const QList<QStringList> cases = {
        {},
        {"frobnicate"},
        {"build"},
        {"build", fresh},
        {"build", fresh, "--package", "alpha:1.0.0:" + package}, // not an existing repository
        {"build", fresh, "--bootstrap"},
        {"build", fresh, "--bootstrap", "--windows"},
        {"build", fresh, "--bootstrap", output.path() + "/missing"},
        {"build", fresh, "--bootstrap", file},
        {"build", fresh, "--bootstrap", withLink.path()},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--bootstrap", sources.bootstrap},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--frobnicate"},
        {"build", fresh, "other", "--bootstrap", sources.bootstrap},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package"},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "alpha"},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "alpha:1.0.0"},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "alpha::" + package},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", ":1.0.0:" + package},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "alpha:1.0.0:"},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "../up:1.0.0:" + package},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "a/b:1.0.0:" + package},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "alpha:1/0:" + package},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package",
         "alpha:1.0.0:" + output.path() + "/missing"},
        {"build", fresh, "--bootstrap", sources.bootstrap, "--package", "alpha:1.0.0:" + package,
         "--package", "alpha:2.0.0:" + package},
        {"build", file + "/repo", "--bootstrap", sources.bootstrap}, // cannot be created
        {"build", file, "--bootstrap", sources.bootstrap},
        {"sample"},
        {"sample", fresh, "extra"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProcessResult result = run(lumoRepo, arguments);
        // -999 would mean the 60-second limit was hit instead of the program refusing.
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.exitCode, -999); // it ended by itself
        EXPECT_TRUE(result.standardError.startsWith("lumo-repo: "))
            << result.standardError.toStdString();
        EXPECT_EQ(result.standardError.count('\n'), 1) << result.standardError.toStdString();
        EXPECT_TRUE(result.standardError.endsWith('\n'));
        EXPECT_EQ(result.standardOutput, "");
        // Publication is judged by the metadata document, which must never appear in the fresh
        // folder.
        EXPECT_FALSE(QFileInfo::exists(fresh + "/lumo_initial_installer.json"));
    }
    // A plain file named as the repository is left as it was.
    EXPECT_EQ(contentOf(file), "not a folder");
}

TEST(LumoRepo, AnUnreadableIndexStopsTheUpdateBeforeAnythingChanges) {
    Sources sources;
    QTemporaryDir output;
    const QString repository = output.path() + "/repo";
    ASSERT_EQ(run(lumoRepo, {"build", repository, "--bootstrap", sources.bootstrap}).exitCode, 0);
    // The bad indexes are text that is not JSON, an object without a packages list, and an entry
    // whose archive path leaves the packages folder. The 64-character digest there is well formed,
    // so only the archive path is wrong.
    const QStringList badIndexes = {
        "not json",
        R"({"format-version": "1.0.0"})",
        R"({"format-version": "1.0.0", "packages": [{"name": "x", "version": "1",
            "archive": "../x.zip", "size": 1, "sha256": ")" +
            QString(64, 'a') + R"("}]})",
    };
    for (const QString& badIndex : badIndexes) {
        SCOPED_TRACE(badIndex.toStdString());
        // The index is rewritten before each run. Since a failed run changes nothing, every
        // iteration starts from the same repository apart from the index.
        ASSERT_TRUE(writeFile(repository + "/packages/index.json", badIndex.toUtf8()));
        // The snapshot is taken after the bad index is written, so only changes made by the run
        // itself would show.
        const QStringList before = treeOf(repository);
        const ProcessResult result =
            run(lumoRepo, {"build", repository, "--bootstrap", sources.bootstrap, "--package",
                           "alpha:1.0.0:" + sources.makePackage("alpha", "a")});
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.standardError.startsWith("lumo-repo: "));
        // The error must name the index file, so the cause can be found.
        EXPECT_TRUE(result.standardError.contains("index.json"))
            << result.standardError.toStdString();
        EXPECT_EQ(result.standardError.count('\n'), 1);
        EXPECT_EQ(contentOf(repository + "/packages/index.json"), badIndex.toUtf8());
        EXPECT_EQ(treeOf(repository), before);
    }
}

TEST(LumoRepo, HelpGoesToStandardOutput) {
    const ProcessResult result = run(lumoRepo, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_TRUE(result.standardOutput.contains("lumo-repo build REPO"));
    EXPECT_TRUE(result.standardOutput.contains("lumo-repo sample REPO"));
    EXPECT_TRUE(result.standardOutput.contains("lumo-repo keygen BASE"));
}

// Besides the usual checks, the sample's files must be byte-for-byte copies of the programs in the
// build folder.
TEST(LumoRepo, SampleHoldsTheRealPackageManagerAndTheStandIn) {
    QTemporaryDir output;
    const QString repository = output.path() + "/sample";
    const ProcessResult result = run(lumoRepo, {"sample", repository});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();

    const QString archive = repository + "/bootstrap/lumpkg.zip";
    EXPECT_TRUE(QCoro::waitFor(verifyBootstrap(archive, archive + ".sha2")));
    QTemporaryDir manager;
    ASSERT_TRUE(unpack(archive, manager.path()));
    // The sample bootstrap holds lumpkg alone, unlike the built repositories above.
    EXPECT_EQ(treeOf(manager.path()), QStringList{"lumpkg"});
    EXPECT_TRUE(isExecutable(manager.path() + "/lumpkg"));
    EXPECT_EQ(contentOf(manager.path() + "/lumpkg"), contentOf(binFolder + "/lumpkg"));

    const QList<PackageEntry> index = indexOf(repository);
    const std::optional<PackageEntry> installer = findPackage(index, "lumo-installer");
    ASSERT_TRUE(installer);
    EXPECT_EQ(index.size(), 1);
    EXPECT_EQ(installer->version, "1.0.0");
    QTemporaryDir installed;
    ASSERT_TRUE(unpack(repository + "/packages/" + installer->archive, installed.path()));
    EXPECT_TRUE(isExecutable(installed.path() + "/lumo-installer"));
    EXPECT_EQ(contentOf(installed.path() + "/lumo-installer"),
              contentOf(binFolder + "/lumo-installer"));
}

TEST(LumoRepo, SampleNamesAMissingProgram) {
    QTemporaryDir programs;
    // Only lumo-repo and lumpkg are copied here. With lumo-installer absent beside the copy,
    // sample must fail, name the missing program and publish no metadata.
    ASSERT_TRUE(QFile::copy(lumoRepo, programs.path() + "/lumo-repo"));
    ASSERT_TRUE(QFile::copy(binFolder + "/lumpkg", programs.path() + "/lumpkg"));
    QTemporaryDir output;
    const ProcessResult result =
        run(programs.path() + "/lumo-repo", {"sample", output.path() + "/sample"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.startsWith("lumo-repo: "));
    EXPECT_TRUE(result.standardError.contains("lumo-installer"))
        << result.standardError.toStdString();
    EXPECT_EQ(result.standardError.count('\n'), 1);
    EXPECT_FALSE(QFileInfo::exists(output.path() + "/sample/lumo_initial_installer.json"));
}

TEST(LumoInstallerStandIn, AppendsOneLinePerLaunchWithArgumentsFolderAndPath) {
    QTemporaryDir installed;
    QTemporaryDir workingFolder;
    const QString standIn = installed.path() + "/lumo-installer";
    ASSERT_TRUE(QFile::copy(binFolder + "/lumo-installer", standIn));
    // The first launch mixes a blank, quotes, an empty argument and non-ASCII text, so argv must
    // be recorded verbatim.
    const QList<QStringList> launches = {
        {"--quiet", "with blank", "say \"hi\"", "", QString::fromUtf8("ünïcode")},
        {"--second"},
    };
    // The PATH value holds a blank, so it must be recorded as one string.
    const QString pathVariable = "/opt/first bin:/usr/bin:/bin";
    for (const QStringList& arguments : launches) {
        const ProcessResult result = run(standIn, arguments, workingFolder.path(), pathVariable);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    }

    const QList<QByteArray> lines = contentOf(installed.path() + "/launches.jsonl").split('\n');
    // Two lines that each end in a newline split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3); // two lines, each ended
    EXPECT_EQ(lines[2], "");
    for (qsizetype i = 0; i < 2; ++i) {
        const QJsonObject launch = parseJsonObject(lines[i]);
        EXPECT_EQ(launch.value("argv").toArray(), QJsonArray::fromStringList(launches[i]));
        // The recorded folder is compared with the canonical path, so symbolic links in the
        // temporary path do not cause a mismatch.
        EXPECT_EQ(launch.value("cwd").toString(),
                  QFileInfo(workingFolder.path()).canonicalFilePath());
        EXPECT_EQ(launch.value("path").toString(), pathVariable);
    }
    // Nothing is written to the working folder, because the record goes beside the program.
    EXPECT_EQ(treeOf(workingFolder.path()), QStringList{});
}

TEST(LumoInstallerStandIn, FailsWithOneLineWhenItCannotRecord) {
    QTemporaryDir installed;
    const QString standIn = installed.path() + "/lumo-installer";
    ASSERT_TRUE(QFile::copy(binFolder + "/lumo-installer", standIn));
    // A folder at the record's path makes writing fail. The program must then exit 1 with one line
    // naming the file.
    ASSERT_TRUE(QDir().mkpath(installed.path() + "/launches.jsonl")); // a folder in the way
    const ProcessResult result = run(standIn, {"--quiet"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.startsWith("lumo-installer: "));
    EXPECT_TRUE(result.standardError.contains("launches.jsonl"));
    EXPECT_EQ(result.standardError.count('\n'), 1);
}

} // namespace
} // namespace lumo

namespace {

// The sample repository serves the package manager of this build, which installs the stand-in
// main installer exactly as the installer drives it.
TEST(LumoRepoSample, PackageManagerFromTheSampleInstallsTheStandIn) {
    QTemporaryDir work;
    const QString repository = work.filePath("repo");
    QProcess sample;
    sample.start(QStringLiteral(LUMO_BIN_DIR "/lumo-repo"), {"sample", repository});
    // The sample is built into the temporary folder, and it also writes its public key beside the
    // repository as repo.pub.
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
    // The package manager checks the sample's signed index against the machine's keys.
    ASSERT_TRUE(lumo::test::trustKeyFile(lumo::test::systemRootForTests(), repository + ".pub"));

    const QString manager = work.filePath("manager");
    lumo::ZipArchive bootstrap;
    ASSERT_TRUE(bootstrap.open(repository + "/bootstrap/lumpkg.zip"));
    ASSERT_TRUE(bootstrap.extractAll(manager));
    // The archive is closed before the extracted lumpkg runs.
    bootstrap.close();

    const QString packages = work.filePath("packages");
    // Every lumpkg call installs into packages and keeps its temporary files there. It gives back
    // the exit code.
    const auto lumpkg = [&](const QStringList& command) {
        QProcess process;
        process.start(manager + "/lumpkg",
                      QStringList{"--installdir=" + packages, "--tempdir=" + packages + "/tmp"} +
                          command);
        process.waitForFinished(60000);
        return process.exitCode();
    };
    const QString packagesUrl = QUrl::fromLocalFile(repository).toString() + "/packages/";
    // The order matters: initialise, point lumpkg at the sample's package folder, fetch the index,
    // then install.
    EXPECT_EQ(lumpkg({"init"}), 0);
    EXPECT_EQ(lumpkg({"set-config", "RepositoryUrl", packagesUrl}), 0);
    EXPECT_EQ(lumpkg({"update"}), 0);
    EXPECT_EQ(lumpkg({"install", "lumo-installer", "--format=json"}), 0);

    QProcess installer;
    installer.setWorkingDirectory(packages);
    // The installed program runs with packages as its working folder, so its record lands there
    // and names that folder.
    installer.start(packages + "/lumo-installer", {"--action=install", "--locale=en_US"});
    ASSERT_TRUE(installer.waitForFinished(30000));
    EXPECT_EQ(installer.exitCode(), 0);
    QFile launches(packages + "/launches.jsonl");
    ASSERT_TRUE(launches.open(QIODevice::ReadOnly));
    const QJsonObject launch = QJsonDocument::fromJson(launches.readLine()).object();
    EXPECT_EQ(launch.value("argv").toArray(), (QJsonArray{"--action=install", "--locale=en_US"}));
    EXPECT_EQ(launch.value("cwd").toString(), packages);
}

} // namespace

namespace lumo {
namespace {

// The payload part of a stamped file: what follows the marker up to the zero byte.
QByteArray payloadTextOf(const QByteArray& stamped, const QByteArray& original) {
    // This gives an empty result unless stamped is the original followed directly by the marker,
    // the text and one zero byte. With the 5017-byte program used below and a marker of m bytes,
    // the text is stamped.size() - 5017 - m - 1 bytes long.
    const QByteArray marker = payloadMarker();
    // indexOf finds the first marker, so one inside the original would also give an empty result.
    if (!stamped.startsWith(original) || stamped.indexOf(marker) != original.size() ||
        !stamped.endsWith('\0'))
        return {};
    return stamped.sliced(original.size() + marker.size(),
                          stamped.size() - original.size() - marker.size() - 1);
}

TEST(LumoRepoStamp, AppendsAPayloadTheInstallerReads) {
    QTemporaryDir folder;
    const QString installer = folder.filePath("installer");
    // 17 bytes of script plus 5000 bytes of 0x01 make a 5017-byte program, so the copy must carry
    // non-text bytes unchanged.
    const QByteArray program = "#!/bin/sh\nexit 0\n" + QByteArray(5000, '\x01');
    ASSERT_TRUE(writeExecutable(installer, program));

    // The cases check that both values round-trip, that characters XML must escape survive, and
    // that an empty id stays present rather than absent. They also check that a stamp with no
    // values still carries a payload.
    const struct {
        const char* name;
        QStringList options;
        std::optional<QByteArray> mpid;
        std::optional<QByteArray> timestamp;
    } cases[] = {
        {"both",
         {"--mpid", "A1", "--timestamp", "2024-05-01T10:00:00Z"},
         "A1",
         "2024-05-01T10:00:00Z"},
        {"characters XML must escape",
         {"--timestamp", "2020-01-01T00:00:00Z", "--mpid", "<a & b>\"\r\n\u00e9"},
         "<a & b>\"\r\n\xc3\xa9",
         "2020-01-01T00:00:00Z"},
        {"empty id", {"--mpid", ""}, "", std::nullopt},
        {"no values", {}, std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        // Every case writes to the same output, so stamp replaces an existing output file.
        const QString stamped = folder.filePath("stamped");
        const ProcessResult result =
            run(lumoRepo, QStringList{"stamp", installer, stamped} + test.options);
        ASSERT_EQ(result.exitCode, 0) << test.name << result.standardError.toStdString();
        EXPECT_EQ(result.standardError, "") << test.name;
        EXPECT_TRUE(isExecutable(stamped)) << test.name;
        // The input installer is never modified.
        EXPECT_EQ(contentOf(installer), program) << test.name;

        const QByteArray text = payloadTextOf(contentOf(stamped), program);
        ASSERT_FALSE(text.isEmpty()) << test.name;
        // Decoding and re-encoding must give back the same text, which requires standard Base64
        // with padding and no line breaks.
        EXPECT_EQ(text, QByteArray::fromBase64(text).toBase64()) << test.name; // standard alphabet
        PayloadDocument document;
        ASSERT_TRUE(document.parse(decodeBase64(text))) << test.name;
        EXPECT_EQ(document.valueAt("fileid/mpid"), test.mpid) << test.name;
        EXPECT_EQ(document.valueAt("fileid/timestamp"), test.timestamp) << test.name;
    }
}

TEST(LumoRepoStamp, BadRequestsFailWithOneLineAndWriteNothing) {
    QTemporaryDir folder;
    const QString installer = folder.filePath("installer");
    ASSERT_TRUE(writeExecutable(installer, "#!/bin/sh\nexit 0\n"));
    const QString stamped = folder.filePath("stamped");
    // An already stamped file is made first so that one case can try to stamp it again.
    ASSERT_EQ(run(lumoRepo, {"stamp", installer, stamped, "--mpid", "A1"}).exitCode, 0);
    const QString out = folder.filePath("out");

    // Usage errors exit 2, and bad values or files exit 1. The timestamp must be a real date
    // ending in Z, so 30 February is refused. Control characters in the id are refused. In no case
    // is out created.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"stamp"}, 2, "stamp needs an installer and an output file"},
        {{"stamp", installer}, 2, "stamp needs an installer and an output file"},
        {{"stamp", installer, out, "extra"}, 2, "stamp needs an installer and an output file"},
        {{"stamp", installer, out, "--mpid"}, 2, "--mpid needs a value"},
        {{"stamp", installer, out, "--mpid", "a", "--mpid", "b"}, 2, "--mpid is given twice"},
        {{"stamp", installer, out, "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"stamp", installer, out, "--timestamp", "never"}, 1, "--timestamp needs a UTC time"},
        {{"stamp", installer, out, "--timestamp", "2024-05-01T10:00:00"},
         1,
         "--timestamp needs a UTC time"},
        {{"stamp", installer, out, "--timestamp", "2024-02-30T10:00:00Z"},
         1,
         "--timestamp needs a UTC time"},
        {{"stamp", installer, out, "--mpid", "a\x01"}, 1, "--mpid holds a character"},
        {{"stamp", folder.filePath("missing"), out}, 1, "is not a file"},
        {{"stamp", folder.path(), out}, 1, "is not a file"},
        // Its reader would find the first payload, not the new one.
        {{"stamp", stamped, out, "--mpid", "B2"}, 1, "already carries a payload"},
        {{"stamp", installer, folder.filePath("no/such/folder/out")}, 1, "cannot write"},
    };
    for (const auto& test : cases) {
        const ProcessResult result = run(lumoRepo, test.arguments);
        const QString arguments = test.arguments.join(u' ');
        EXPECT_EQ(result.exitCode, test.exitCode) << arguments.toStdString();
        EXPECT_TRUE(result.standardError.startsWith("lumo-repo: ")) << arguments.toStdString();
        EXPECT_TRUE(result.standardError.contains(test.message))
            << arguments.toStdString() << ": " << result.standardError.toStdString();
        EXPECT_EQ(result.standardError.count('\n'), 1) << arguments.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << arguments.toStdString();
    }
}

// Two runs must give different key pairs. Each secret key must match its public file and be
// readable only by its owner.
TEST(LumoRepoKeygen, WritesANewKeyPairWithAPrivateSecretKey) {
    QTemporaryDir folder;
    QString error;
    QList<PublicKey> made;
    for (const QString& base : {folder.filePath("first"), folder.filePath("second")}) {
        const ProcessResult result = run(lumoRepo, {"keygen", base});
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardError, "");
        const std::optional<PublicKey> publicKey = readPublicKeyFile(base + ".pub", &error);
        ASSERT_TRUE(publicKey) << error.toStdString();
        const std::optional<SecretKey> secretKey = readSecretKeyFile(base + ".key", &error);
        ASSERT_TRUE(secretKey) << error.toStdString();
        EXPECT_EQ(secretKey->publicKey, *publicKey);
        // Standard output holds exactly two lines: the key id and the public key line.
        EXPECT_EQ(result.standardOutput, "Key id: " + keyIdText(publicKey->id) + "\nPublic key: " +
                                             QString::fromLatin1(publicKeyLine(*publicKey)) + '\n');
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(base + ".key").constData(), &status), 0);
        // Masking with 07777 drops the file-type bits and leaves the permission and special bits.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        made.append(*publicKey);
    }
    EXPECT_NE(made[0].id, made[1].id);
    EXPECT_NE(made[0].key, made[1].key);
}

// keygen refuses when either file of the pair already exists, even a public key alone. It also
// refuses a missing parent folder and wrong argument counts. An option in the base name's place
// counts as a missing base name.
TEST(LumoRepoKeygen, NeverReplacesAKeyAndRefusesBadInvocations) {
    QTemporaryDir folder;
    const QString base = folder.filePath("repo");
    ASSERT_EQ(run(lumoRepo, {"keygen", base}).exitCode, 0);
    const QByteArray secretKey = contentOf(base + ".key");
    const QByteArray publicKey = contentOf(base + ".pub");
    // A public key without its secret key: nothing new may be written beside it.
    const QString orphan = folder.filePath("orphan");
    ASSERT_TRUE(writeFile(orphan + ".pub", "kept"));

    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        {{"keygen", base}, 1, base + ".key already exists"},
        {{"keygen", orphan}, 1, orphan + ".pub already exists"},
        {{"keygen", folder.filePath("missing/repo")}, 1, "cannot create"},
        {{"keygen"}, 2, "keygen needs exactly one base name"},
        {{"keygen", base, "other"}, 2, "keygen needs exactly one base name"},
        {{"keygen", "--force"}, 2, "keygen needs exactly one base name"},
    };
    for (const auto& test : cases) {
        const ProcessResult result = run(lumoRepo, test.arguments);
        const std::string arguments = test.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.exitCode, test.exitCode) << arguments;
        EXPECT_EQ(result.standardOutput, "") << arguments;
        EXPECT_TRUE(result.standardError.startsWith("lumo-repo: " + test.message))
            << arguments << ": " << result.standardError.toStdString();
        EXPECT_EQ(result.standardError.count('\n'), 1) << arguments;
    }
    EXPECT_EQ(contentOf(base + ".key"), secretKey);
    EXPECT_EQ(contentOf(base + ".pub"), publicKey);
    EXPECT_EQ(contentOf(orphan + ".pub"), "kept");
    // Only the files written before the refused runs remain.
    EXPECT_EQ(treeOf(folder.path()), (QStringList{"orphan.pub", "repo.key", "repo.pub"}));
}

// Two signed builds must each raise both documents' version to 1 and then 2, and must sign with
// the given key. The metadata must name the bootstrap and the index with their sizes and digests.
TEST(LumoRepoSigning, EverySignedPublicationRaisesBothVersionsAndNamesWhatItPublishes) {
    QTemporaryDir work;
    const QString repository = work.filePath("repo");
    ASSERT_EQ(run(lumoRepo, {"keygen", work.filePath("release")}).exitCode, 0);
    ASSERT_TRUE(writeFile(work.filePath("bootstrap/lumpkg"), "#!/bin/sh\n"));
    ASSERT_TRUE(writeFile(work.filePath("package/lumo-installer"), "#!/bin/sh\n"));
    QString error;
    const std::optional<PublicKey> key = readPublicKeyFile(work.filePath("release.pub"), &error);
    ASSERT_TRUE(key) << error.toStdString();

    for (const qint64 version : {1, 2}) {
        SCOPED_TRACE(version);
        const ProcessResult built =
            run(lumoRepo,
                {"build", repository, "--bootstrap", work.filePath("bootstrap"), "--package",
                 "lumo-installer:1.0." + QString::number(version) + ':' + work.filePath("package"),
                 "--key", work.filePath("release.key"), "--expires-in", "3"});
        ASSERT_EQ(built.exitCode, 0) << built.standardError.toStdString();
        for (const QString& document :
             {repository + "/lumo_initial_installer.json", repository + "/packages/index.json"}) {
            EXPECT_TRUE(verifyFileSignature(document, document + ".minisig", {*key}, &error))
                << error.toStdString();
            const DocumentValidity validity =
                parseDocumentValidity(parseJsonObject(contentOf(document)));
            EXPECT_EQ(validity.version, version);
            // Three days is 259200 seconds. The lower bound of 259080 allows 120 seconds for the
            // build and this check to run.
            const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(validity.expires);
            EXPECT_GT(ahead, 3 * 86400 - 120);
            EXPECT_LE(ahead, 3 * 86400);
        }
        const std::optional<MetaData> metaData =
            parseMetaData(parseJsonObject(contentOf(repository + "/lumo_initial_installer.json")),
                          QUrl::fromLocalFile(repository + '/'));
        ASSERT_TRUE(metaData);
        // Each named digest must match the file now on disk, after every publication.
        for (const auto& [digest, file] :
             {std::pair{metaData->bootstrap, repository + "/bootstrap/lumpkg.zip"},
              std::pair{metaData->index, repository + "/packages/index.json"}}) {
            ASSERT_TRUE(digest) << file.toStdString();
            EXPECT_EQ(digest->size, QFileInfo(file).size());
            EXPECT_EQ(digest->sha256, sha256HexOfFile(file).value_or(QString()));
        }
    }

    // Unsigned again: format 1.0.0, and no signature of an earlier publication left to mislead.
    ASSERT_EQ(run(lumoRepo, {"build", repository, "--package",
                             "lumo-installer:1.0.3:" + work.filePath("package")})
                  .exitCode,
              0);
    EXPECT_FALSE(QFile::exists(repository + "/lumo_initial_installer.json.minisig"));
    EXPECT_FALSE(QFile::exists(repository + "/packages/index.json.minisig"));
    EXPECT_EQ(stringMember(parseJsonObject(contentOf(repository + "/lumo_initial_installer.json")),
                           "format-version"),
              "1.0.0");

    const ProcessResult noKey =
        run(lumoRepo, {"build", repository, "--expires-in", "3", "--package",
                       "lumo-installer:1.0.4:" + work.filePath("package")});
    // --expires-in without --key is a usage error and exits 2, while an unreadable key file exits
    // 1.
    EXPECT_EQ(noKey.exitCode, 2);
    EXPECT_TRUE(noKey.standardError.contains("--expires-in needs --key"))
        << noKey.standardError.toStdString();
    const ProcessResult missingKey =
        run(lumoRepo, {"build", repository, "--key", work.filePath("none.key"), "--package",
                       "lumo-installer:1.0.4:" + work.filePath("package")});
    EXPECT_EQ(missingKey.exitCode, 1);
    EXPECT_TRUE(missingKey.standardError.startsWith("lumo-repo: cannot use the signing key "))
        << missingKey.standardError.toStdString();
}

} // namespace
} // namespace lumo
