/*
 * Gives the test process one temporary system root, announced through LUMO_SYSTEM_ROOT and kept
 * for systemRootForTests, plus a plain reader of text files.
 */
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace lumo::test {

namespace {
QString& rootStorage() {
    static QString root;
    return root;
}
} // namespace

QString useFreshSystemRoot() {
    // Made on the first call only; later calls set the same folder again. It is removed at process
    // exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lumo-test-root-XXXXXX"));
    rootStorage() = folder.path();
    qputenv("LUMO_SYSTEM_ROOT", QFile::encodeName(folder.path()));
    return folder.path();
}

QString systemRootForTests() {
    return rootStorage();
}

QString readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace lumo::test
