#include "core/localized_strings.h"

#include <QHash>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

void setText(TextTable& table, TextId id, const QString& text) {
    table[static_cast<int>(id)] = text;
}

TextTable englishTable() {
    TextTable t;
    setText(t, TextId::dataUsageDetails,
            u"By enabling data usage, VELMORA may collect and process device information for the "
            u"purpose of analytics, to improve our products and services, for support purposes, "
            u"and as otherwise set forth in our Privacy Policy"_s);
    setText(t, TextId::cancel, u"Cancel"_s);
    setText(t, TextId::openProduct, u"Open Lumo"_s);
    setText(t, TextId::openLogs, u"Open Logs"_s);
    setText(t, TextId::invalidRepositories,
            u"Unsupported or invalid repositories provided, or there is no internet connection."_s);
    setText(t, TextId::waitDownloading,
            u"Please wait while Lumo Installer downloads pre-installation packages"_s);
    setText(t, TextId::waitPreparing,
            u"Please wait while Lumo Installer prepares necessary files"_s);
    setText(t, TextId::next, u"Next"_s);
    // The trailing blank is part of the text.
    setText(t, TextId::shareDataOffer,
            u"Share with VELMORA your usage data to enable a <b>customized experience</b> and help "
            u"VELMORA improve Lumo. <span>Read the VELMORA Lumo</span> <<Privacy Policy "
            u"Statement>> "_s);
    setText(t, TextId::eulaTitle, u"End User License Agreement"_s);
    setText(t, TextId::checkConnection, u"Please check your Internet connection and try again."_s);
    setText(t, TextId::installationFailed,
            u"VELMORA Lumo Installer was unable to complete the installation:"_s);
    setText(t, TextId::decideLater,
            u"I will decide later to opt-in using Lumo software settings"_s);
    setText(t, TextId::unpacking, u"Unpacking..."_s);
    setText(t, TextId::uninstallProduct, u"Uninstall Lumo"_s);
    setText(t, TextId::uninstalled, u"Successfully Uninstalled"_s);
    setText(t, TextId::downloadingPackages1, u"Downloading pre-installation packages..."_s);
    setText(t, TextId::downloadFailed,
            u"Download failed. The download was unable to complete. Please try again later."_s);
    setText(t, TextId::latestInstalled, u"The latest version of Lumo is installed."_s);
    setText(t, TextId::deleteProfilesBackup, u"Delete Profiles Backup"_s);
    setText(t, TextId::deleteSettingsAllUsers, u"Delete Settings for All Users"_s);
    setText(t, TextId::agreementSentence,
            u"By clicking \"Next\" you agree to <<EULA>>, <<Privacy Policy>> and <<Terms of "
            u"Service>>"_s);
    setText(t, TextId::uninstallOldAndInstall,
            u"Click \"Next\" to uninstall Lumo v.%1 and install Lumo5."_s);
    setText(t, TextId::finish, u"Finish"_s);
    setText(t, TextId::olderVersionInstalled, u"You have an older version installed."_s);
    setText(t, TextId::connectFailed, u"Failed to connect to the server."_s);
    setText(t, TextId::modulesFailed, u"Failed to install required modules due to some error."_s);
    setText(t, TextId::invalidAddress, u"Invalid address"_s);
    setText(t, TextId::instanceRunning, u"Installer instance is already running."_s);
    setText(t, TextId::noConnection, u"No Connection"_s);
    setText(t, TextId::no, u"No"_s);
    setText(t, TextId::ok, u"OK"_s);
    setText(t, TextId::preparingInstallation, u"Preparing for Installation..."_s);
    setText(t, TextId::beforeWeStart, u"Before we start"_s);
    setText(t, TextId::installerTitle, u"VELMORA Lumo Installer"_s);
    setText(t, TextId::installerExpired,
            u"This installer has expired. Please download and install the latest installer "
            u"version <<here>>."_s);
    setText(t, TextId::repairApp, u"Repair the App"_s);
    setText(t, TextId::selectAction, u"Select what you want to do:"_s);
    setText(t, TextId::selectLanguage, u"Select the language to use during the installation:"_s);
    setText(t, TextId::selectIfYouWant, u"Select if you want to:"_s);
    setText(t, TextId::yes, u"Yes"_s);
    setText(t, TextId::aboutToUninstall, u"You are about to uninstall VELMORA Lumo Software."_s);
    setText(t, TextId::verifying, u"Verifying..."_s);
    setText(t, TextId::confirmCancel, u"Are you sure you want to cancel?"_s);
    setText(t, TextId::retry, u"Retry"_s);
    setText(t, TextId::closeInstaller, u"Close Installer"_s);
    return t;
}

// Each language starts from the English table: a text not yet translated shows in English
// rather than as an empty label.

TextTable germanTable() {
    TextTable t = englishTable();
    setText(t, TextId::next, u"Weiter"_s);
    setText(t, TextId::ok, u"OK"_s);
    setText(t, TextId::installerExpired,
            u"Dieses Installationsprogramm ist abgelaufen. Bitte laden Sie die neueste "
            u"Installer-Version <<hier>> herunter und installieren Sie sie."_s);
    setText(t, TextId::uninstallOldAndInstall,
            u"Klicken Sie auf „Weiter“, um Lumo v. %1 zu deinstallieren und anschließend Lumo5 "
            u"zu installieren."_s);
    return t;
}

TextTable frenchTable() {
    TextTable t = englishTable();
    setText(t, TextId::next, u"Suivant"_s);
    setText(t, TextId::ok, u"OK"_s);
    setText(t, TextId::installerExpired,
            u"Ce programme d'installation a expiré. Veuillez télécharger et installer la dernière "
            u"version du programme d'installation <<ici>>."_s);
    // No-break spaces keep the guillemets with their word and the version with "v.".
    setText(t, TextId::uninstallOldAndInstall,
            u"Cliquez sur «\u00A0Suivant\u00A0» pour désinstaller le logiciel Lumo v.\u00A0%1 et "
            u"installer le logiciel Lumo5."_s);
    return t;
}

TextTable spanishTable() {
    return englishTable();
}

TextTable italianTable() {
    return englishTable();
}

TextTable portugueseTable() {
    return englishTable();
}

TextTable koreanTable() {
    return englishTable();
}

TextTable japaneseTable() {
    TextTable t = englishTable();
    setText(t, TextId::next, u"次へ"_s);
    setText(t, TextId::ok, u"Ok"_s);
    setText(t, TextId::installerExpired,
            u"このインストーラーは有効期限が切れています。 最新のインストーラー バージョン "
            u"<<こちら>> をダウンロードしてインストールしてください。"_s);
    setText(
        t, TextId::uninstallOldAndInstall,
        u"[次へ]をクリックすると、Lumo v. %1をアンインストールして、Lumo5をインストールします。"_s);
    return t;
}

TextTable russianTable() {
    return englishTable();
}

TextTable traditionalChineseTable() {
    return englishTable();
}

TextTable simplifiedChineseTable() {
    TextTable t = englishTable();
    setText(t, TextId::next, u"下一步"_s);
    setText(t, TextId::ok, u"确认"_s);
    setText(t, TextId::installerExpired,
            u"此安装程序已过期。 请下载并安装最新版本的安装程序<<此处>>。"_s);
    setText(t, TextId::uninstallOldAndInstall, u"点击“下一步”卸载Lumo v.%1并安装Lumo5。"_s);
    return t;
}

TextTable ukrainianTable() {
    return englishTable();
}

using TableBuilder = TextTable (*)();

// Indexed by UI locale.
constexpr std::array<TableBuilder, uiLocaleCount> tableBuilders = {
    englishTable,           germanTable,    frenchTable,   spanishTable, italianTable,
    portugueseTable,        koreanTable,    japaneseTable, russianTable, traditionalChineseTable,
    simplifiedChineseTable, ukrainianTable,
};

// index is 0..11, checked by the callers.
TextTable buildTable(int index) {
    TextTable table = tableBuilders[static_cast<std::size_t>(index)]();
    // Both progress steps show the same words in every language.
    table[static_cast<int>(TextId::downloadingPackages2)] =
        table[static_cast<int>(TextId::downloadingPackages1)];
    return table;
}

} // namespace

LocalizedStrings& LocalizedStrings::instance() {
    static LocalizedStrings strings;
    return strings;
}

LocalizedStrings::LocalizedStrings()
    : table(buildTable(current)) {}

void LocalizedStrings::setLocale(int index) {
    if (index < 0 || index >= uiLocaleCount)
        qFatal("LocalizedStrings::setLocale: UI locale index %d has no text table", index);
    current = index;
    table = buildTable(index);
}

QString languageDisplayName(int index) {
    static const QHash<int, QString> names = {
        {0, u"English (American English)"_s},
        {1, u"German (Deutsch)"_s},
        {2, u"French (Français)"_s},
        {3, u"Spanish (Español de España)"_s},
        {4, u"Italian (Italiano)"_s},
        {5, u"Portuguese (Português)"_s},
        {6, u"Korean (한국어)"_s},
        {7, u"Japanese (日本語)"_s},
        {8, u"Russian (Русский)"_s},
        {9, u"Traditional Chinese (漢語)"_s},
        {10, u"Simplified Chinese (汉语)"_s},
        {11, u"Ukrainian (Українська)"_s},
        {12, u"English FAKE"_s},
    };
    const auto found = names.constFind(index);
    if (found == names.constEnd())
        qFatal("languageDisplayName: UI locale index %d has no display name", index);
    return found.value();
}

} // namespace lumo
