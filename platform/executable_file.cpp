#include "platform/executable_file.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace lumo::platform {

QString ownExecutablePath() {
    // The link's length is not known beforehand: grow the buffer until the target fits.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0)
            return {};
        if (size_t(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), length));
        if (buffer.size() >= 1024 * 1024)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

QString startedFilePath() {
    static const QString path = [] {
        const QString package = qEnvironmentVariable("LUMO_PACKAGE_FILE");
        ::unsetenv("LUMO_PACKAGE_FILE");
        // Only an absolute path to a file: anything else is no package this program came from.
        if (!package.isEmpty() && QFileInfo(package).isAbsolute() && QFileInfo(package).isFile())
            return package;
        return ownExecutablePath();
    }();
    return path;
}

} // namespace lumo::platform
