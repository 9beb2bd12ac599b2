#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Semantic Versioning 2.0.0: parsing and precedence.
namespace semver {

class semver_exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct prerelease_identifier {
    bool numeric = false;
    std::string text;
    std::uint64_t value = 0; // meaningful only when numeric
};

struct version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<prerelease_identifier> prerelease; // in text order, empty when absent
    std::string prerelease_text;                   // the identifiers joined with "."
    std::string build;                             // after "+"; never takes part in ordering
};

// Throws semver_exception when the text is not a strict semantic version.
version parse(std::string_view text);

// -1, 0 or 1 as a has lower, equal or higher precedence than b.
int compare(const version& a, const version& b);

} // namespace semver

namespace lumo {

// Installed products above this version belong to the current generation.
inline const QString newGenerationThreshold = QStringLiteral("4.900.0");

// This initial installer's own version.
inline constexpr std::string_view installerVersion = "1.22.16";

// True only when both texts are versions and a has lower precedence than b.
// Any failure is logged and answers false.
bool isVersionLower(const QString& a, const QString& b);

} // namespace lumo
