/*
 * Builds the English text table by handing a list of id and text pairs to makeTable, which stores
 * each text at the integer value of its TextId. The `_s` suffix from Qt::StringLiterals turns each
 * UTF-16 literal into a QString. The compiler joins adjacent literals before the suffix applies,
 * so a text split over several lines becomes one string. Where a split falls between words, the
 * blank must sit at the end of one piece or the start of the next. For example, "for the " +
 * "purpose" gives "for the purpose".
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Each call builds a fresh table from the literals, and nothing is cached here. makeTable assigns
// in list order, so an id listed twice would keep only its later text. The order of entries
// therefore has no effect on the result otherwise.
TextTable english() {
    // Markup inside the texts is stored as written: <b> and <span> are rich-text tags, and each
    // <<...>> pair sets a phrase apart from the rest. The phrases differ per language, but the
    // number of pairs in an entry matches across these tables; agreementSentence has three in
    // each. The %1 in uninstallOldAndInstall follows the QString::arg placeholder style, and \"
    // escapes the quotes around Next.
    return makeTable({
        {TextId::dataUsageDetails,
         u"By enabling data usage, VELMORA may collect and process device information for the "
         u"purpose of analytics, to improve our products and services, for support purposes, "
         u"and as otherwise set forth in our Privacy Policy"_s},
        {TextId::cancel, u"Cancel"_s},
        {TextId::openProduct, u"Open Lumo"_s},
        {TextId::openLogs, u"Open Logs"_s},
        {TextId::invalidRepositories,
         u"Unsupported or invalid repositories provided, or there is no internet connection."_s},
        {TextId::waitDownloading,
         u"Please wait while Lumo Installer downloads pre-installation packages"_s},
        {TextId::waitPreparing, u"Please wait while Lumo Installer prepares necessary files"_s},
        {TextId::next, u"Next"_s},
        // The trailing blank is part of the text.
        {TextId::shareDataOffer,
         u"Share with VELMORA your usage data to enable a <b>customized experience</b> and help "
         u"VELMORA improve Lumo. <span>Read the VELMORA Lumo</span> <<Privacy Policy "
         u"Statement>> "_s},
        {TextId::eulaTitle, u"End User License Agreement"_s},
        {TextId::checkConnection, u"Please check your Internet connection and try again."_s},
        {TextId::installationFailed,
         u"VELMORA Lumo Installer was unable to complete the installation:"_s},
        {TextId::decideLater, u"I will decide later to opt-in using Lumo software settings"_s},
        {TextId::unpacking, u"Unpacking..."_s},
        {TextId::uninstallProduct, u"Uninstall Lumo"_s},
        {TextId::uninstalled, u"Successfully Uninstalled"_s},
        {TextId::downloadingPackages1, u"Downloading pre-installation packages..."_s},
        {TextId::downloadFailed,
         u"Download failed. The download was unable to complete. Please try again later."_s},
        {TextId::latestInstalled, u"The latest version of Lumo is installed."_s},
        {TextId::deleteProfilesBackup, u"Delete Profiles Backup"_s},
        {TextId::deleteSettingsAllUsers, u"Delete Settings for All Users"_s},
        {TextId::agreementSentence,
         u"By clicking \"Next\" you agree to <<EULA>>, <<Privacy Policy>> and <<Terms of "
         u"Service>>"_s},
        {TextId::uninstallOldAndInstall,
         u"Click \"Next\" to uninstall Lumo v.%1 and install Lumo5."_s},
        {TextId::finish, u"Finish"_s},
        {TextId::olderVersionInstalled, u"You have an older version installed."_s},
        {TextId::connectFailed, u"Failed to connect to the server."_s},
        {TextId::modulesFailed, u"Failed to install required modules due to some error."_s},
        {TextId::invalidAddress, u"Invalid address"_s},
        {TextId::instanceRunning, u"Installer instance is already running."_s},
        {TextId::noConnection, u"No Connection"_s},
        {TextId::no, u"No"_s},
        {TextId::ok, u"OK"_s},
        {TextId::preparingInstallation, u"Preparing for Installation..."_s},
        {TextId::beforeWeStart, u"Before we start"_s},
        {TextId::installerTitle, u"VELMORA Lumo Installer"_s},
        {TextId::installerExpired,
         u"This installer has expired. Please download and install the latest installer "
         u"version <<here>>."_s},
        {TextId::repairApp, u"Repair the App"_s},
        {TextId::selectAction, u"Select what you want to do:"_s},
        {TextId::selectLanguage, u"Select the language to use during the installation:"_s},
        {TextId::selectIfYouWant, u"Select if you want to:"_s},
        {TextId::yes, u"Yes"_s},
        {TextId::aboutToUninstall, u"You are about to uninstall VELMORA Lumo Software."_s},
        {TextId::verifying, u"Verifying..."_s},
        {TextId::confirmCancel, u"Are you sure you want to cancel?"_s},
        {TextId::retry, u"Retry"_s},
        {TextId::closeInstaller, u"Close Installer"_s},
        {TextId::administratorRightsNeeded,
         u"Administrator rights are needed to install VELMORA Lumo Software."_s},
        {TextId::close, u"Close"_s},
        {TextId::minimize, u"Minimize"_s},
    });
}

} // namespace lumo::texts
