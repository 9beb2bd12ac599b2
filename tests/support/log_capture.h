#pragma once

#include <QStringList>
#include <string>
#include <vector>

namespace lumo::test {

// The messages the run's logger writes from now on, without their time stamps.
class LogCapture {
public:
    LogCapture();
    QStringList lines() const;
    bool contains(const QString& message) const { return lines().contains(message); }
    // The raw text written since, time stamps included.
    QString text() const;

private:
    qint64 start = 0;
};

// Texts as UTF-8, so a failed comparison prints readably.
std::vector<std::string> utf8(const QStringList& texts);

// True when `expected` appears in `lines` in this order, other lines allowed in between.
bool containsInOrder(const QStringList& lines, const QStringList& expected);

} // namespace lumo::test
