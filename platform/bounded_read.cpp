/*
 * Reads in a loop into a buffer of limit plus one bytes, retrying reads a signal cut short, until
 * end of file or a full buffer.
 */
#include "platform/bounded_read.h"

#include <cerrno>
#include <unistd.h>

namespace lumo::platform {

std::optional<QByteArray> readAtMostOnePast(int descriptor, qint64 limit, int* error) {
    // For limit 10: 11 bytes read means too long.
    QByteArray content(limit + 1, Qt::Uninitialized);
    qint64 size = 0;
    while (size < content.size()) {
        const ssize_t count = ::read(descriptor, content.data() + size, content.size() - size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            *error = errno;
            return std::nullopt;
        }
        if (count == 0)
            break;
        size += count;
    }
    content.truncate(size);
    return content;
}

} // namespace lumo::platform
