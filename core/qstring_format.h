/*
 * Both formatters inherit from the string_view formatter, so width, fill and precision in a format
 * spec work on Qt texts as they do on plain strings.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <fmt/format.h>

// Lets fmt print QString and QByteArray as UTF-8, so log lines take Qt texts directly.
template <> struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename Context> auto format(const QString& text, Context& context) const {
        // The UTF-8 copy lives until format returns, which is long enough for the string_view
        // handed to the base formatter.
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<std::string_view>::format(
            std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), context);
    }
};

template <> struct fmt::formatter<QByteArray> : fmt::formatter<std::string_view> {
    template <typename Context> auto format(const QByteArray& bytes, Context& context) const {
        return fmt::formatter<std::string_view>::format(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), context);
    }
};
