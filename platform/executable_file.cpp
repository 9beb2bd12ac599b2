#include "platform/executable_file.h"

#include <QFile>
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

} // namespace lumo::platform
