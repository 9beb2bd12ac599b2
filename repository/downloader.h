#pragma once

#include "core/cancellation.h"
#include "repository/http_client.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

namespace lumo {

// The local path a file: URL names.
QString fileUrlToPath(const QUrl& url);

// Stores one repository file as folder/fileName, from a file, http or https source, and
// yields its path. The body goes to disk as it arrives; the file appears under its name only
// once complete, so a failed or cancelled transfer never leaves a partial file behind.
// A non-2xx answer is a failed download.
QCoro::Task<std::optional<QString>>
downloadFile(QString fileName, QString folder, QUrl source, CancellationToken token = {},
             std::chrono::milliseconds idleTimeout = defaultIdleTimeout);

} // namespace lumo
