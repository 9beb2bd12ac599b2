/*
 * Captures what the shared logger appends to its file after a capture is made. The constructor
 * records the file's size, and each read reopens the file and returns only the bytes past that
 * offset. The free helpers turn lines into UTF-8 for readable failures and check that lines come
 * in a given order.
 */
#include "tests/support/log_capture.h"

#include "core/folders.h"
#include "core/logger.h"

#include <QFile>
#include <QRegularExpression>

namespace lumo::test {

LogCapture::LogCapture() {
    ensureLogsDir();
    // A log file that does not exist yet has size 0, so everything written to it later is
    // captured.
    start = QFile(Logger::instance().filePath()).size();
}

QString LogCapture::text() const {
    QFile file(Logger::instance().filePath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList LogCapture::lines() const {
    // Only a leading "YYYY-MM-DD_HH:MM:SS " stamp is removed; a line without one stays as it is.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}:\\d{2}:\\d{2} "));
    QStringList messages;
    for (const QString& line : text().split(u'\n', Qt::SkipEmptyParts))
        messages.append(QString(line).remove(stamp));
    return messages;
}

std::vector<std::string> utf8(const QStringList& texts) {
    std::vector<std::string> result;
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

bool containsInOrder(const QStringList& lines, const QStringList& expected) {
    qsizetype next = 0;
    for (const QString& line : lines) {
        // Each expected line is matched at its first later occurrence. With lines a,x,b and
        // expected a,b, next reaches 2 (true); with expected b,a it stops at 1 (false).
        if (next < expected.size() && line == expected[next])
            ++next;
    }
    return next == expected.size();
}

} // namespace lumo::test
