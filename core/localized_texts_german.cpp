/*
 * Builds the German text table by passing id and text pairs to makeTable, which stores each text
 * at the integer value of its TextId. The `_s` suffix turns each UTF-16 literal into a QString,
 * and adjacent literals are joined into one string at compile time. The German quotes „ and “ and
 * the en dash in dataUsageDetails are typed directly, not escaped. The source must therefore be
 * read as UTF-8 for these characters to reach the QString unchanged.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Returns a new table on each call. dataUsageDetails is split into five pieces, and each split
// falls after a blank, as in "Produkte und " + "Dienstleistungen, " + "für Supportzwecke". The
// joined sentence therefore has exactly one blank between words. A piece added or rewrapped here
// must keep that blank, or two words run together in the displayed text.
TextTable german() {
    // invalidRepositories has its pieces aligned under the id rather than on a new line; the
    // layout changes nothing in the string. In uninstallOldAndInstall the German word order puts
    // %1 before the verb, and a blank follows "v.". So a version of 4.2 lands mid-sentence as "v.
    // 4.2 zu deinstallieren", where the English text has no blank after "v.". The quotes around
    // Weiter are „ and “, which need no backslash, unlike the escaped ASCII quotes in English.
    return makeTable({
        {TextId::dataUsageDetails,
         u"Wenn Sie die Datennutzung aktivieren, kann VELMORA Geräteinformationen erfassen und "
         u"verarbeiten – zu Analysezwecken, zur Verbesserung unserer Produkte und "
         u"Dienstleistungen, "
         u"für Supportzwecke sowie zu den in unserer Datenschutzrichtlinie anderweitig dargelegten "
         u"Zwecken"_s},
        {TextId::cancel, u"Abbrechen"_s},
        {TextId::openProduct, u"Lumo öffnen"_s},
        {TextId::openLogs, u"Protokolle öffnen"_s},
        {TextId::invalidRepositories, u"Es wurden nicht unterstützte oder ungültige Repositorys "
                                      u"angegeben, oder es besteht keine "
                                      u"Internetverbindung."_s},
        {TextId::waitDownloading,
         u"Bitte warten Sie, während das Lumo-Installationsprogramm die Vorinstallationspakete "
         u"herunterlädt"_s},
        {TextId::waitPreparing,
         u"Bitte warten Sie, während das Lumo-Installationsprogramm die erforderlichen Dateien "
         u"vorbereitet"_s},
        {TextId::next, u"Weiter"_s},
        {TextId::shareDataOffer,
         u"Teilen Sie Ihre Nutzungsdaten mit VELMORA, um ein <b>individuelles Erlebnis</b> zu "
         u"ermöglichen und VELMORA bei der Verbesserung von Lumo zu helfen. <span>Lesen Sie "
         u"die</span> <<Datenschutzerklärung von VELMORA Lumo>>"_s},
        {TextId::eulaTitle, u"Endbenutzer-Lizenzvertrag"_s},
        {TextId::checkConnection,
         u"Bitte überprüfen Sie Ihre Internetverbindung und versuchen Sie es erneut."_s},
        {TextId::installationFailed,
         u"Das Installationsprogramm für VELMORA Lumo konnte die Installation nicht "
         u"abschließen:"_s},
        {TextId::decideLater,
         u"Ich entscheide später in den Einstellungen der Lumo-Software über die Teilnahme"_s},
        {TextId::unpacking, u"Wird entpackt..."_s},
        {TextId::uninstallProduct, u"Lumo deinstallieren"_s},
        {TextId::uninstalled, u"Erfolgreich deinstalliert"_s},
        {TextId::downloadingPackages1, u"Vorinstallationspakete werden heruntergeladen..."_s},
        {TextId::downloadFailed,
         u"Download fehlgeschlagen. Der Download konnte nicht abgeschlossen werden. Bitte "
         u"versuchen Sie es später erneut."_s},
        {TextId::latestInstalled, u"Die neueste Version von Lumo ist installiert."_s},
        {TextId::deleteProfilesBackup, u"Profilsicherung löschen"_s},
        {TextId::deleteSettingsAllUsers, u"Einstellungen für alle Benutzer löschen"_s},
        // The trailing blank is part of the text.
        {TextId::agreementSentence,
         u"Durch Klicken auf „Weiter“ stimmen Sie der <<EULA>>, der <<Datenschutzrichtlinie>> und "
         u"den <<Nutzungsbedingungen>> zu "_s},
        {TextId::uninstallOldAndInstall,
         u"Klicken Sie auf „Weiter“, um Lumo v. %1 zu deinstallieren und anschließend Lumo5 zu "
         u"installieren."_s},
        {TextId::finish, u"Fertigstellen"_s},
        {TextId::olderVersionInstalled, u"Es ist eine ältere Version installiert."_s},
        {TextId::connectFailed, u"Die Verbindung zum Server ist fehlgeschlagen."_s},
        {TextId::modulesFailed,
         u"Die erforderlichen Module konnten aufgrund eines Fehlers nicht installiert werden."_s},
        {TextId::invalidAddress, u"Ungültige Adresse"_s},
        {TextId::instanceRunning, u"Das Installationsprogramm wird bereits ausgeführt."_s},
        {TextId::noConnection, u"Keine Verbindung"_s},
        {TextId::no, u"Nein"_s},
        {TextId::ok, u"OK"_s},
        {TextId::preparingInstallation, u"Installation wird vorbereitet..."_s},
        {TextId::beforeWeStart, u"Bevor wir beginnen"_s},
        {TextId::installerTitle, u"Installationsprogramm für VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Dieses Installationsprogramm ist abgelaufen. Bitte laden Sie die neueste "
         u"Installer-Version <<hier>> herunter und installieren Sie sie."_s},
        {TextId::repairApp, u"App reparieren"_s},
        {TextId::selectAction, u"Wählen Sie aus, was Sie tun möchten:"_s},
        {TextId::selectLanguage, u"Wählen Sie die Sprache für die Installation aus:"_s},
        {TextId::selectIfYouWant, u"Wählen Sie aus, ob Sie Folgendes tun möchten:"_s},
        {TextId::yes, u"Ja"_s},
        {TextId::aboutToUninstall,
         u"Sie sind dabei, die Software VELMORA Lumo zu deinstallieren."_s},
        {TextId::verifying, u"Wird überprüft..."_s},
        {TextId::confirmCancel, u"Möchten Sie den Vorgang wirklich abbrechen?"_s},
        {TextId::retry, u"Erneut versuchen"_s},
        {TextId::closeInstaller, u"Installationsprogramm schließen"_s},
        {TextId::administratorRightsNeeded,
         u"Zum Installieren von VELMORA Lumo Software sind Administratorrechte erforderlich."_s},
        {TextId::close, u"Schließen"_s},
        {TextId::minimize, u"Minimieren"_s},
    });
}

} // namespace lumo::texts
