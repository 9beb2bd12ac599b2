#pragma once

#include <QString>
#include <array>

namespace lumo {

// Every text shown to the user, by id. Dense: 0 to textIdCount - 1.
enum class TextId : int {
    dataUsageDetails = 0,
    cancel = 1,
    openProduct = 2,
    openLogs = 3,
    invalidRepositories = 4,
    waitDownloading = 5,
    waitPreparing = 6,
    next = 7,
    shareDataOffer = 8,
    eulaTitle = 9,
    checkConnection = 10,
    installationFailed = 11,
    decideLater = 12,
    unpacking = 13,
    uninstallProduct = 14,
    uninstalled = 15,
    downloadingPackages1 = 16,
    downloadingPackages2 = 17,
    downloadFailed = 18,
    latestInstalled = 19,
    deleteProfilesBackup = 20,
    deleteSettingsAllUsers = 21,
    agreementSentence = 22,
    uninstallOldAndInstall = 23,
    finish = 24,
    olderVersionInstalled = 25,
    connectFailed = 26,
    modulesFailed = 27,
    invalidAddress = 28,
    instanceRunning = 29,
    noConnection = 30,
    no = 31,
    ok = 32,
    preparingInstallation = 33,
    beforeWeStart = 34,
    installerTitle = 35,
    installerExpired = 36,
    repairApp = 37,
    selectAction = 38,
    selectLanguage = 39,
    selectIfYouWant = 40,
    yes = 41,
    aboutToUninstall = 42,
    verifying = 43,
    confirmCancel = 44,
    retry = 45,
    closeInstaller = 46,
    administratorRightsNeeded = 47,
    // Names of the window's title-bar buttons and of the pop-ups' close buttons.
    close = 48,
    minimize = 49,
};

inline constexpr int textIdCount = 50;

// UI locale indexes that have a text table; 12 (en_FAKE) has a display name only.
inline constexpr int uiLocaleCount = 12;
inline constexpr int displayLocaleCount = 13;

// Member i holds the text of id i.
using TextTable = std::array<QString, textIdCount>;

// The texts of the current UI language. Created on first use; afterwards used on the
// UI thread only.
class LocalizedStrings {
public:
    static LocalizedStrings& instance();

    LocalizedStrings(const LocalizedStrings&) = delete;
    LocalizedStrings& operator=(const LocalizedStrings&) = delete;

    // index must be 0..11; anything else ends the process (a programming error).
    void setLocale(int index);
    int locale() const { return current; }

    // Valid until the next setLocale().
    const QString& text(TextId id) const { return table[static_cast<int>(id)]; }

private:
    LocalizedStrings();

    int current = 0;
    TextTable table;
};

// Name of a UI locale index 0..12 as the language page shows it; any other index ends the
// process (a programming error).
QString languageDisplayName(int index);

} // namespace lumo
