#pragma once

#include <QStringList>

namespace lumo::test {

// The messages the run's logger writes from now on, without their time stamps.
class LogCapture {
public:
    LogCapture();
    QStringList lines() const;
    bool contains(const QString& message) const { return lines().contains(message); }

private:
    qint64 start = 0;
};

// True when `expected` appears in `lines` in this order, other lines allowed in between.
bool containsInOrder(const QStringList& lines, const QStringList& expected);

} // namespace lumo::test
