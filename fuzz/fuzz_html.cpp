#include "documents/html_rich_text.h"
#include "documents/rich_text_sink.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    const QString html = QString::fromUtf8(lumo::fuzz::bytesOf(data, size));
    lumo::RichTextModel model;
    if (!lumo::renderHtml(model, html, 0) && model.blockCount() != 0)
        __builtin_trap(); // a document that did not load leaves the cleared sink empty
    return 0;
}
