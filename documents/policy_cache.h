#pragma once

#include <QCoroTask>
#include <QString>

namespace lumo {

// A cached policy larger than this is not read: the policy is a few hundred kilobytes, and
// a huge file there is damage or mischief.
inline constexpr qint64 maxPolicyCacheBytes = 8 * 1024 * 1024;

// Where the policy of `policyUri` is cached: the privacy-policy folder and the text after the
// URI's last "/" ("policy-DE.html"); "policy-EN.html" when the URI has no "/" or names no
// file. Creates the folder (one level) when it is missing.
QString policyCacheFilePath(const QString& policyUri);

// The cached policy, decoded from UTF-8; empty when the path is empty or the file cannot be
// read or is larger than maxPolicyCacheBytes.
QString readPolicyCacheFile(const QString& path);

// Replaces the file at `path` with `text` in UTF-8, atomically: readers see the old file or
// the new one, never a part. Blocks; callable from any thread. False (and logged) on failure.
bool writePolicyCacheFileNow(const QString& text, const QString& path);

// writePolicyCacheFileNow on a pool thread.
QCoro::Task<bool> writePolicyCacheFile(QString text, QString path);

} // namespace lumo
