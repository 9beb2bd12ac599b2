#include "fuzz/fuzz_support.h"

#include "core/folders.h"
#include "core/logger.h"

#include <QDir>
#include <QTemporaryDir>

namespace lumo::fuzz {

void prepareProcess() {
    static QTemporaryDir root;
    static const bool prepared = [] {
        qputenv("LUMO_SYSTEM_ROOT", QFile::encodeName(root.path()));
        ensureLogsDir();
        // Parsers log what they refuse; writing it millions of times would only slow the search.
        Logger::instance().setLevel(100);
        Logger::instance().setMirror(nullptr);
        return true;
    }();
    (void)prepared;
}

} // namespace lumo::fuzz
