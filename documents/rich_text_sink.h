#pragma once

#include <QRgb>
#include <QString>
#include <QUrl>
#include <vector>

namespace lumo {

inline constexpr int normalFontWeight = 400;
inline constexpr int semiBoldFontWeight = 600;
// The colour of every hyperlink, #FF00AAFF.
inline constexpr QRgb linkColor = 0xFF00AAFFu;

// Where a hyperlink leads. A link without a URI shows its text and does nothing.
struct LinkTarget {
    QUrl uri;
    // The URI is an address to write to: activating the link hands it to the system launcher,
    // letting the user pick the application, instead of navigating to it.
    bool launchWithPicker = false;

    bool operator==(const LinkTarget&) const = default;
};

// Receives the paragraphs and inlines of a converted document, in order.
class RichTextSink {
public:
    virtual ~RichTextSink() = default;

    virtual void clear() = 0;
    // Paragraphs appended since the last clear().
    virtual int blockCount() const = 0;
    // Starts a paragraph that receives the inlines appended after it. `indent` is the indent of
    // its first line in device-independent pixels.
    virtual void openParagraph(double indent) = 0;
    virtual void appendRun(const QString& text, int weight, bool italic) = 0;
    virtual void appendHyperlink(const QString& text, const LinkTarget& target, int weight,
                                 QRgb colour) = 0;
    // Everything has been appended; a sink may defer work until now.
    virtual void finish() {}
};

struct RichTextInline {
    QString text;
    int weight = normalFontWeight;
    bool italic = false;
    bool hyperlink = false;
    LinkTarget target; // hyperlinks only
    QRgb colour = 0;   // hyperlinks only

    bool operator==(const RichTextInline&) const = default;
};

struct RichTextParagraph {
    double indent = 0;
    std::vector<RichTextInline> inlines;
};

// A plain tree of paragraphs and their inlines.
class RichTextModel final : public RichTextSink {
public:
    void clear() override { paragraphs.clear(); }
    int blockCount() const override { return int(paragraphs.size()); }
    void openParagraph(double indent) override { paragraphs.push_back({indent, {}}); }
    void appendRun(const QString& text, int weight, bool italic) override;
    void appendHyperlink(const QString& text, const LinkTarget& target, int weight,
                         QRgb colour) override;

    std::vector<RichTextParagraph> paragraphs;
};

} // namespace lumo
