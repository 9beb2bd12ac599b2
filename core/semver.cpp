#include "core/semver.h"

#include "core/logger.h"

#include <charconv>
#include <regex>
#include <system_error>

namespace semver {

namespace {

// The expression recommended by Semantic Versioning 2.0.0.
constexpr const char* versionPattern =
    R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
    R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
    R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)";

// The regex engine recurses once per character, so a long hostile text would exhaust the
// stack. Real versions are far shorter.
constexpr std::size_t maximumLength = 256;

std::string invalidMessage(std::string_view text) {
    return "Invalid version: " + std::string(text);
}

// The expression admits any number of digits; a number that does not fit in 64 bits
// cannot be ordered faithfully, so it makes the whole text invalid.
std::uint64_t toNumber(std::string_view digits, std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        throw semver_exception("Version number out of range: " + std::string(text));
    if (error != std::errc() || end != digits.data() + digits.size())
        throw semver_exception(invalidMessage(text));
    return value;
}

bool isAllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

template <typename T> int threeWay(const T& a, const T& b) {
    if (a < b)
        return -1;
    return b < a ? 1 : 0;
}

int compareIdentifiers(const prerelease_identifier& a, const prerelease_identifier& b) {
    if (a.numeric && b.numeric)
        return threeWay(a.value, b.value);
    if (a.numeric != b.numeric)
        return a.numeric ? -1 : 1;
    // std::string compares as unsigned char, which is ASCII order for these identifiers.
    const int result = a.text.compare(b.text);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace

version parse(std::string_view text) {
    if (text.size() > maximumLength)
        throw semver_exception("Invalid version: longer than " + std::to_string(maximumLength) +
                               " characters");
    // Compiled once: building the expression costs far more than matching a version.
    static const std::regex expression(versionPattern, std::regex::ECMAScript);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, expression))
        throw semver_exception(invalidMessage(text));

    const auto group = [&match](std::size_t index) {
        return std::string_view(match[index].first, match[index].second);
    };

    version result;
    result.major = toNumber(group(1), text);
    result.minor = toNumber(group(2), text);
    result.patch = toNumber(group(3), text);

    if (match[4].matched) {
        const std::string_view prerelease = group(4);
        result.prerelease_text = std::string(prerelease);
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = prerelease.find('.', start);
            const std::string_view part = prerelease.substr(
                start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            prerelease_identifier identifier;
            identifier.text = std::string(part);
            identifier.numeric = isAllDigits(part);
            if (identifier.numeric)
                identifier.value = toNumber(part, text);
            result.prerelease.push_back(std::move(identifier));
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
    }
    if (match[5].matched)
        result.build = std::string(group(5));
    return result;
}

int compare(const version& a, const version& b) {
    if (const int result = threeWay(a.major, b.major))
        return result;
    if (const int result = threeWay(a.minor, b.minor))
        return result;
    if (const int result = threeWay(a.patch, b.patch))
        return result;

    // A version without a pre-release part ranks above any pre-release of it.
    if (a.prerelease.empty() && b.prerelease.empty())
        return 0;
    if (a.prerelease.empty())
        return 1;
    if (b.prerelease.empty())
        return -1;
    const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (const int result = compareIdentifiers(a.prerelease[i], b.prerelease[i]))
            return result;
    }
    return threeWay(a.prerelease.size(), b.prerelease.size());
}

} // namespace semver

namespace lumo {

bool isVersionLower(const QString& a, const QString& b) {
    try {
        const QByteArray first = a.toUtf8();
        const QByteArray second = b.toUtf8();
        return semver::compare(
                   semver::parse(std::string_view(first.constData(), first.size())),
                   semver::parse(std::string_view(second.constData(), second.size()))) == -1;
    } catch (const std::exception&) {
        logError("Unknown error while comparing versions");
        return false;
    }
}

} // namespace lumo
