/*
 * Builds the Italian text table by passing id and text pairs to makeTable, which stores each text
 * at the integer value of its TextId. The order of entries therefore has no effect on the result.
 * The `_s` suffix turns each UTF-16 literal into a QString, and literals next to each other join
 * into one string at compile time. A fresh table is built on every call. Quotation marks inside
 * texts are « and », so they need no backslash, unlike the English \"Next\".
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Sentences address the user with "Lei"; buttons keep the usual short imperative ("Annulla").
TextTable italian() {
    // agreementSentence spells out "Contratto di licenza con l'utente finale" inside its first <<
    // >> pair, matching eulaTitle, where the English table uses an abbreviation. Italian elision
    // joins an article directly to a marked phrase or tag, as in "l'<<Informativa sulla privacy>>"
    // and "un'<b>esperienza". So the marker or tag follows the apostrophe with no blank between
    // them, and edits must keep it that way. The polite "Lei" forms show in verbs such as
    // "Verifichi", "Selezioni" and "Scarichi".
    return makeTable({
        {TextId::dataUsageDetails,
         u"Attivando l'utilizzo dei dati, VELMORA può raccogliere ed elaborare informazioni sul "
         u"dispositivo a fini di analisi, per migliorare i nostri prodotti e servizi, a fini di "
         u"assistenza e come altrimenti indicato nella nostra Informativa sulla privacy"_s},
        {TextId::cancel, u"Annulla"_s},
        {TextId::openProduct, u"Apri Lumo"_s},
        {TextId::openLogs, u"Apri i log"_s},
        {TextId::invalidRepositories,
         u"Sono stati forniti repository non supportati o non validi oppure non è disponibile una "
         u"connessione a Internet."_s},
        {TextId::waitDownloading,
         u"Attendere mentre il programma di installazione di Lumo scarica i pacchetti di "
         u"preinstallazione"_s},
        {TextId::waitPreparing,
         u"Attendere mentre il programma di installazione di Lumo prepara i file necessari"_s},
        {TextId::next, u"Avanti"_s},
        {TextId::shareDataOffer,
         u"Condivida con VELMORA i Suoi dati di utilizzo per ottenere un'<b>esperienza "
         u"personalizzata</b> e aiutare VELMORA a migliorare Lumo. <span>Legga l'<<Informativa "
         u"sulla privacy>> di VELMORA Lumo</span>"_s},
        {TextId::eulaTitle, u"Contratto di licenza con l'utente finale"_s},
        {TextId::checkConnection, u"Verifichi la connessione a Internet e riprovi."_s},
        {TextId::installationFailed,
         u"Il programma di installazione di VELMORA Lumo non è riuscito a completare "
         u"l'installazione:"_s},
        {TextId::decideLater,
         u"Deciderò in seguito se aderire tramite le impostazioni del software Lumo"_s},
        {TextId::unpacking, u"Estrazione in corso..."_s},
        {TextId::uninstallProduct, u"Disinstalla Lumo"_s},
        {TextId::uninstalled, u"Disinstallazione completata"_s},
        {TextId::downloadingPackages1, u"Download dei pacchetti di preinstallazione in corso..."_s},
        {TextId::downloadFailed,
         u"Download non riuscito. Impossibile completare il download. Riprovi più tardi."_s},
        {TextId::latestInstalled, u"È installata la versione più recente di Lumo."_s},
        {TextId::deleteProfilesBackup, u"Elimina backup dei profili"_s},
        {TextId::deleteSettingsAllUsers, u"Elimina impostazioni per tutti gli utenti"_s},
        {TextId::agreementSentence,
         u"Facendo clic su «Avanti», accetta il <<Contratto di licenza con l'utente finale>>, "
         u"l'<<Informativa sulla privacy>> e i <<Termini di servizio>>"_s},
        {TextId::uninstallOldAndInstall,
         u"Faccia clic su «Avanti» per disinstallare Lumo v.%1 e installare Lumo5."_s},
        {TextId::finish, u"Fine"_s},
        {TextId::olderVersionInstalled, u"È installata una versione precedente."_s},
        {TextId::connectFailed, u"Impossibile connettersi al server."_s},
        {TextId::modulesFailed,
         u"Impossibile installare i moduli necessari a causa di un errore."_s},
        {TextId::invalidAddress, u"Indirizzo non valido"_s},
        {TextId::instanceRunning,
         u"Un'istanza del programma di installazione è già in esecuzione."_s},
        {TextId::noConnection, u"Nessuna connessione"_s},
        {TextId::no, u"No"_s},
        {TextId::ok, u"OK"_s},
        {TextId::preparingInstallation, u"Preparazione dell'installazione in corso..."_s},
        {TextId::beforeWeStart, u"Prima di iniziare"_s},
        {TextId::installerTitle, u"Programma di installazione di VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Questo programma di installazione è scaduto. Scarichi e installi la versione più "
         u"recente del programma di installazione <<qui>>."_s},
        {TextId::repairApp, u"Ripara l'app"_s},
        {TextId::selectAction, u"Selezioni l'operazione da eseguire:"_s},
        {TextId::selectLanguage, u"Selezioni la lingua da utilizzare durante l'installazione:"_s},
        {TextId::selectIfYouWant, u"Selezioni se desidera:"_s},
        {TextId::yes, u"Sì"_s},
        {TextId::aboutToUninstall, u"Sta per disinstallare il software VELMORA Lumo."_s},
        {TextId::verifying, u"Verifica in corso..."_s},
        {TextId::confirmCancel, u"Vuole davvero annullare?"_s},
        {TextId::retry, u"Riprova"_s},
        {TextId::closeInstaller, u"Chiudi il programma di installazione"_s},
        {TextId::administratorRightsNeeded,
         u"Per installare VELMORA Lumo Software sono necessari i diritti di amministratore."_s},
        {TextId::close, u"Chiudi"_s},
        {TextId::minimize, u"Riduci a icona"_s},
    });
}

} // namespace lumo::texts
