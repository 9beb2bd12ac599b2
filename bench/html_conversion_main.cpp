// HTML to rich text: a policy-like document of about 1 MB (headings, paragraphs with bold and
// italic text, nested lists, links of every kind) converted into the paragraph model, against one
// XML load of the same text after its clean-up. Prints the two medians in milliseconds:
// conversion, load. Google Benchmark's own report goes to standard error.
#include "bench/median_reporter.h"
#include "core/xml_document.h"
#include "documents/html_rich_text.h"
#include "documents/rich_text_sink.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Whole sections are appended until the text reaches 1 << 20 = 1,048,576 UTF-16 code units, so the
// finished document is slightly longer than that.
constexpr qsizetype documentSize = 1 << 20;
// Each benchmark runs nine times; with aggregates only, the reporter receives the median of those
// nine.
constexpr int repetitions = 9;

QString policyDocument() {
    QString html = u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                   u"<title>Privacy policy</title>\n</head>\n<body>\n<h1>Privacy policy</h1>\n"_s;
    // Section n gets the id "s" + n, which the link in its first paragraph points back to, so
    // every internal link has a target.
    for (int section = 1; html.size() < documentSize; ++section) {
        const QString number = QString::number(section);
        html += u"<h2 id=\"s"_s + number + u"\">"_s + number + u". What we collect</h2>\n"_s;
        // Numeric entities, &nbsp; and &amp;, an internal link, an external link, a mailto link
        // and a void <br> all appear in this one paragraph.
        html += u"<p>We collect <strong>the data you give us</strong> and the data your devices "
                u"send us &#8211; free of charge.&nbsp;See <a href=\"#s"_s +
                number + u"\">section "_s + number +
                u"</a> and <em>our partners&#8217; terms</em> at "
                u"<a href=\"https://www.velmora.example/terms-of-use\">the terms of use</a>.<br>"
                u"Questions &amp; requests: "
                u"<a href=\"mailto:privacy@velmora.example\">privacy@velmora.example</a>.</p>\n"_s;
        // The nested list goes two levels deep, and its last item wraps a paragraph inside a list
        // item.
        html +=
            u"<ul>\n  <li>Device model, firmware version &amp; settings</li>\n"
            u"  <li>Usage of the <b>software</b>:\n    <ul>\n"
            u"      <li>features used, and how often</li>\n"
            u"      <li>crash reports <i>(when you allow them)</i></li>\n    </ul>\n  </li>\n"
            u"  <li><p>Account data you enter, such as your name &amp; e-mail address.</p></li>\n"
            u"</ul>\n"_s;
        // Block and inline containers (div, span) carry no formatting of their own, and the link's
        // text is its own address.
        html += u"<div class=\"note\"><p>Data is kept for <span>24 months</span>, then deleted "
                u"or made anonymous. See "
                u"<a href=\"https://www.velmora.example/downloads\">https://www.velmora.example/"
                u"downloads</a>.</p></div>\n"_s;
    }
    return html + u"</body>\n</html>\n"_s;
}

// Built once on first use and shared by both benchmarks, so generating it falls outside every
// timed loop.
const QString& sharedDocument() {
    static const QString html = policyDocument();
    return html;
}

void conversion(benchmark::State& state) {
    const QString& html = sharedDocument();
    for (auto _ : state) {
        lumo::RichTextModel model;
        // A failed conversion or an empty model stops the benchmark with an error; the median
        // reporter records it, and the program exits with 1.
        if (!lumo::renderHtml(model, html, 0) || model.blockCount() == 0) {
            state.SkipWithError("the document did not convert");
            break;
        }
        // Keeps the model's paragraphs in use, so the conversion cannot be optimized away.
        benchmark::DoNotOptimize(model.paragraphs.data());
    }
    // Counts two bytes per code unit, the in-memory UTF-16 size: about 2 MiB for each iteration
    // over the 1 MiB-long text.
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}

void load(benchmark::State& state) {
    // The clean-up runs once before the loop, so only the XML load is timed.
    const QString cleaned = lumo::cleanUpHtml(sharedDocument());
    for (auto _ : state) {
        lumo::XmlDocument document;
        if (!document.loadXml(cleaned)) {
            state.SkipWithError("the cleaned document did not load");
            break;
        }
        benchmark::DoNotOptimize(&document.documentNode());
    }
    state.SetBytesProcessed(state.iterations() * cleaned.size() * 2);
}

} // namespace

BENCHMARK(conversion)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(load)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// Prints the medians of conversion and load, in that order, on one line of standard output.
int main(int argc, char** argv) {
    return lumo::bench::runAndPrintMedians(argc, argv, "bench_html_conversion", "conversion",
                                           "load");
}
