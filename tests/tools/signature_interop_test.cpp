/*
 * Checks in both directions that signatures from the project's signing code and from the lumo-repo
 * tool work with the minisign command-line program. runProgram runs an external program with a C
 * locale, merged output and a one-minute limit, and returns its exit code and text; minisign finds
 * that binary on the PATH. The fixture's SetUp requires minisign, makeFile writes a large file
 * into a temporary folder, and signHere reads a secret key file and writes the signature beside
 * the file. Each test makes keys with one side, signs with one side and verifies with the other,
 * sometimes on both.
 */
#include "core/signature.h"
#include "tests/support/test_files.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Debian's minisign must accept what is signed here, and what it signs must verify here. CI
// installs it (scripts/deps); without it these tests fail rather than pass unchecked.

namespace lumo {
namespace {

using test::contentOf;
using test::writeFile;

struct ProgramRun {
    // Stays -999 when the program does not finish in time, because that path returns early; a
    // crash gives -998 instead. Either way it can never look like success.
    int exitCode = -999;
    QString output;
};

ProgramRun runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps minisign's messages independent of the host locale, so text checks such as
    // "Trusted comment: " match on any machine.
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    // Merged channels put stderr into the same stream, so the output read below also holds error
    // messages, which the assertions print on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // No password is ever asked for: unencrypted keys only.
    process.closeWriteChannel();
    ProgramRun result;
    // On a timeout the process is killed and waited for, so it does not outlive the QProcess
    // object; the result keeps exitCode -999.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -998;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

ProgramRun minisign(const QStringList& arguments) {
    // findExecutable gives an empty path when minisign is missing; SetUp fails the test before any
    // call gets here.
    return runProgram(QStandardPaths::findExecutable("minisign"), arguments);
}

class SignatureInterop : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString error;

    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs, so a missing minisign fails
        // loudly instead of passing unchecked.
        ASSERT_FALSE(QStandardPaths::findExecutable("minisign").isEmpty())
            << "minisign is not installed (./scripts/deps installs it)";
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    // A file of several read chunks.
    QString makeFile(const QString& name, char fill) const {
        const QString file = path(name);
        // 600 * 1024 + 7 fill bytes plus "end\n" make 614411 bytes; the extra 7 keep the length
        // off a multiple of 1024.
        EXPECT_TRUE(writeFile(file, QByteArray(600 * 1024 + 7, fill) + "end\n"));
        return file;
    }
    void signHere(const QString& file, const QString& secretKeyPath, const QByteArray& comment) {
        // ASSERT inside a void helper only returns from the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        const std::optional<SecretKey> key = readSecretKeyFile(secretKeyPath, &error);
        ASSERT_TRUE(key) << error.toStdString();
        const std::optional<QByteArray> signature = signFile(file, *key, comment, &error);
        ASSERT_TRUE(signature) << error.toStdString();
        // file + ".minisig" is the name minisign looks for when no signature path is given, which
        // the -V calls here rely on.
        ASSERT_TRUE(writeFile(file + ".minisig", *signature));
    }
};

TEST_F(SignatureInterop, MinisignAcceptsWhatLumoRepoKeysSign) {
    // keygen with the prefix "repository" makes repository.key and repository.pub, both used
    // below.
    const ProgramRun keygen =
        runProgram(QStringLiteral(LUMO_BIN_DIR) + "/lumo-repo", {"keygen", path("repository")});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.output.toStdString();
    const QString file = makeFile("index.json", 'i');
    const QByteArray comment =
        defaultTrustedComment(file, QDateTime::currentSecsSinceEpoch()) + " and more: é";
    ASSERT_NO_FATAL_FAILURE(signHere(file, path("repository.key"), comment));

    const QString publicKeyLine =
        QString::fromLatin1(contentOf(path("repository.pub")).split('\n')[1]);
    // -H: only the prehashed form is accepted.
    for (const QStringList& key :
         {QStringList{"-p", path("repository.pub")}, QStringList{"-P", publicKeyLine}}) {
        // Run once with the key file (-p) and once with the bare key line (-P).
        const ProgramRun verified = minisign(QStringList{"-V", "-H", "-m", file} + key);
        EXPECT_EQ(verified.exitCode, 0) << verified.output.toStdString();
        EXPECT_TRUE(verified.output.contains("Trusted comment: " + QString::fromUtf8(comment)))
            << verified.output.toStdString();
    }
    // minisign does check: one changed byte and it refuses.
    QByteArray changed = contentOf(file);
    // Offset 1000 lies in the 'i' fill, so this changes one byte to 'j'.
    changed[1000] = 'j';
    ASSERT_TRUE(writeFile(file, changed));
    EXPECT_NE(minisign({"-V", "-m", file, "-p", path("repository.pub")}).exitCode, 0);

    // minisign signs with the secret key written here, and that verifies here.
    const QString other = makeFile("other.json", 'o');
    const ProgramRun signedThere =
        minisign({"-S", "-s", path("repository.key"), "-m", other, "-t", "signed by minisign"});
    ASSERT_EQ(signedThere.exitCode, 0) << signedThere.output.toStdString();
    const std::optional<PublicKey> publicKey = readPublicKeyFile(path("repository.pub"), &error);
    ASSERT_TRUE(publicKey) << error.toStdString();
    const std::optional<VerifiedSignature> verified =
        verifyFileSignature(other, other + ".minisig", {*publicKey}, &error);
    ASSERT_TRUE(verified) << error.toStdString();
    EXPECT_EQ(verified->trustedComment, "signed by minisign");
}

TEST_F(SignatureInterop, MinisignAcceptsTheRepositoriesLumoRepoSigns) {
    const QString lumoRepo = QStringLiteral(LUMO_BIN_DIR) + "/lumo-repo";
    // keygen with "release" makes release.key and release.pub, which sign and verify the rebuild.
    ASSERT_EQ(runProgram(lumoRepo, {"keygen", path("release")}).exitCode, 0);
    const ProgramRun sample = runProgram(lumoRepo, {"sample", path("sample")});
    ASSERT_EQ(sample.exitCode, 0) << sample.output.toStdString();
    ASSERT_TRUE(writeFile(path("package/readme"), "a package\n"));
    // A signed rebuild, as a vendor publishes: a minisign key would do as well.
    const ProgramRun build =
        runProgram(lumoRepo, {"build", path("sample"), "--package", "extra:2.0:" + path("package"),
                              "--key", path("release.key"), "--expires-in", "7"});
    ASSERT_EQ(build.exitCode, 0) << build.output.toStdString();
    // Both signed documents of the rebuilt repository go through the same two checks.
    for (const char* document : {"/lumo_initial_installer.json", "/packages/index.json"}) {
        const ProgramRun verified =
            minisign({"-V", "-H", "-m", path("sample") + document, "-p", path("release.pub")});
        EXPECT_EQ(verified.exitCode, 0) << document << verified.output.toStdString();
        // The sample's own key signed the earlier publication, not this one.
        EXPECT_NE(
            minisign({"-V", "-m", path("sample") + document, "-p", path("sample.pub")}).exitCode, 0)
            << document;
    }
}

TEST_F(SignatureInterop, MinisignKeysAndSignaturesWorkHere) {
    // -G makes a key pair, and -W leaves the secret key without a password so it can be read here.
    const ProgramRun generated = minisign({"-G", "-W", "-p", path("m.pub"), "-s", path("m.key")});
    ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
    const std::optional<PublicKey> publicKey = readPublicKeyFile(path("m.pub"), &error);
    ASSERT_TRUE(publicKey) << error.toStdString();
    const std::optional<SecretKey> secretKey = readSecretKeyFile(path("m.key"), &error);
    ASSERT_TRUE(secretKey) << error.toStdString();
    // The secret key carries its public half, which must equal the public key read from the
    // separate file.
    EXPECT_EQ(secretKey->publicKey, *publicKey);
    // minisign writes the id as a number, without leading zeros.
    QByteArray shownId = keyIdText(publicKey->id).toLatin1();
    // The size check keeps at least one character, so an id made only of zeros still shows as "0".
    while (shownId.size() > 1 && shownId.startsWith('0'))
        shownId.remove(0, 1);
    EXPECT_TRUE(contentOf(path("m.pub"))
                    .startsWith("untrusted comment: minisign public key " + shownId + '\n'))
        << contentOf(path("m.pub")).toStdString();

    const QString file = makeFile("index.json", 'x');
    // Each form gives minisign's extra options and the trusted comment expected back; the first
    // two use the prehashed default, the last the legacy whole-file mode (-l).
    const struct {
        const char* name;
        QStringList options;
        QByteArray comment; // empty: minisign's own
    } forms[] = {
        {"prehashed",
         {"-t", "timestamp:1700000000\tfile:index.json\thashed"},
         "timestamp:1700000000\tfile:index.json\thashed"},
        {"prehashed, minisign's comment", {}, {}},
        {"legacy", {"-l", "-t", "legacy, whole file"}, "legacy, whole file"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const ProgramRun signedThere =
            minisign(QStringList{"-S", "-s", path("m.key"), "-m", file} + form.options);
        ASSERT_EQ(signedThere.exitCode, 0) << signedThere.output.toStdString();
        const QByteArray signature = contentOf(file + ".minisig");
        const std::optional<VerifiedSignature> verified =
            verifyFileSignature(file, file + ".minisig", {*publicKey}, &error);
        ASSERT_TRUE(verified) << error.toStdString();
        EXPECT_EQ(verified->keyId, publicKey->id);
        // With no -t, minisign writes its own comment, checked by its timestamp prefix and its
        // file-and-hashed suffix.
        if (form.comment.isEmpty()) {
            EXPECT_TRUE(verified->trustedComment.startsWith("timestamp:"));
            EXPECT_TRUE(verified->trustedComment.endsWith("\tfile:index.json\thashed"));
        } else {
            EXPECT_EQ(verified->trustedComment, form.comment);
        }
        // The in-memory check must accept the same signature as the file check, for both prehashed
        // and legacy forms.
        EXPECT_TRUE(verifySignature(contentOf(file), signature, {*publicKey}, &error))
            << error.toStdString();
    }

    // The same key, file and comment give minisign's signature file byte for byte.
    ASSERT_EQ(minisign({"-S", "-s", path("m.key"), "-m", file, "-t", "same comment"}).exitCode, 0);
    const QByteArray fromMinisign = contentOf(file + ".minisig");
    // Byte-for-byte equality holds because Ed25519 signing is deterministic, so it also shows that
    // the file layout matches exactly.
    EXPECT_EQ(signFile(file, *secretKey, "same comment", &error), fromMinisign);

    // And minisign accepts a signature made here with its key.
    ASSERT_NO_FATAL_FAILURE(signHere(file, path("m.key"), "signed here"));
    const ProgramRun verified = minisign({"-V", "-H", "-m", file, "-p", path("m.pub")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output.toStdString();
    EXPECT_TRUE(verified.output.contains("Trusted comment: signed here"))
        << verified.output.toStdString();
}

} // namespace
} // namespace lumo
