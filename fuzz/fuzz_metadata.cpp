/*
 * Parses the input as a JSON object and passes it to parseMetaData once for each of three
 * repository addresses: an https, an http and a file one. Input that is not a JSON object stops at
 * the parse, and only crashes count.
 */
#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "repository/metadata_provider.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    // Static, so the three addresses are built once per process and not once per input.
    static const QUrl repositories[] = {QUrl(QStringLiteral("https://repo.example/base/")),
                                        QUrl(QStringLiteral("http://127.0.0.1:8080/r/")),
                                        QUrl(QStringLiteral("file:///srv/repo/"))};
    try {
        const QJsonObject document = lumo::parseJsonObject(lumo::fuzz::bytesOf(data, size));
        for (const QUrl& repository : repositories)
            (void)lumo::parseMetaData(document, repository);
    } catch (const lumo::JsonError&) {
        // Not a JSON object: refused before the metadata is looked at.
    }
    return 0;
}
