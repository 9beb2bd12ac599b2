#include "tests/support/log_capture.h"

#include "core/folders.h"
#include "core/logger.h"

#include <QFile>
#include <QRegularExpression>

namespace lumo::test {

LogCapture::LogCapture() {
    ensureLogsDir();
    start = QFile(Logger::instance().filePath()).size();
}

QStringList LogCapture::lines() const {
    QFile file(Logger::instance().filePath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
        return {};
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}:\\d{2}:\\d{2} "));
    QStringList messages;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        messages.append(QString(line).remove(stamp));
    return messages;
}

bool containsInOrder(const QStringList& lines, const QStringList& expected) {
    qsizetype next = 0;
    for (const QString& line : lines) {
        if (next < expected.size() && line == expected[next])
            ++next;
    }
    return next == expected.size();
}

} // namespace lumo::test
