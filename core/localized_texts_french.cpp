#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

// French puts a no-break space (U+00A0) inside guillemets and before ":" and "?", so that the
// sign never wraps onto a line of its own.

namespace lumo::texts {

TextTable french() {
    // agreementSentence uses CLUF inside its first << >> pair, the French short form of the title
    // that eulaTitle spells out as "Contrat de licence utilisateur final". In shareDataOffer the
    // marked phrase sits inside the <span> element together with the words around it, whereas the
    // English text places it after the span. Each layout is kept as written. Keep the <b> tags
    // paired and the <<...>> markers whole when editing, since they are part of the string.
    return makeTable({
        {TextId::dataUsageDetails,
         u"En activant l'utilisation des données, VELMORA peut collecter et traiter des "
         u"informations sur l'appareil à des fins d'analyse, pour améliorer nos produits et "
         u"services, à des fins d'assistance et comme indiqué par ailleurs dans notre Politique de "
         u"confidentialité"_s},
        {TextId::cancel, u"Annuler"_s},
        {TextId::openProduct, u"Ouvrir Lumo"_s},
        {TextId::openLogs, u"Ouvrir les journaux"_s},
        {TextId::invalidRepositories,
         u"Les référentiels fournis ne sont pas pris en charge ou ne sont pas valides, ou aucune "
         u"connexion Internet n'est disponible."_s},
        {TextId::waitDownloading,
         u"Veuillez patienter pendant que le programme d'installation de Lumo télécharge les "
         u"paquets de préinstallation"_s},
        {TextId::waitPreparing,
         u"Veuillez patienter pendant que le programme d'installation de Lumo prépare les "
         u"fichiers nécessaires"_s},
        {TextId::next, u"Suivant"_s},
        {TextId::shareDataOffer,
         u"Partagez vos données d'utilisation avec VELMORA pour bénéficier d'une <b>expérience "
         u"personnalisée</b> et aider VELMORA à améliorer Lumo. <span>Lire la <<Politique de "
         u"confidentialité>> de VELMORA Lumo</span>"_s},
        {TextId::eulaTitle, u"Contrat de licence utilisateur final"_s},
        {TextId::checkConnection, u"Veuillez vérifier votre connexion Internet et réessayer."_s},
        {TextId::installationFailed,
         u"Le programme d'installation de VELMORA Lumo n'a pas pu terminer "
         u"l'installation\u00A0:"_s},
        {TextId::decideLater,
         u"Je déciderai plus tard de participer ou non via les paramètres du logiciel Lumo"_s},
        {TextId::unpacking, u"Décompression..."_s},
        {TextId::uninstallProduct, u"Désinstaller Lumo"_s},
        {TextId::uninstalled, u"Désinstallation réussie"_s},
        {TextId::downloadingPackages1, u"Téléchargement des paquets de préinstallation..."_s},
        {TextId::downloadFailed,
         u"Échec du téléchargement. Le téléchargement n'a pas pu aboutir. Veuillez réessayer plus "
         u"tard."_s},
        {TextId::latestInstalled, u"La dernière version de Lumo est installée."_s},
        {TextId::deleteProfilesBackup, u"Supprimer la sauvegarde des profils"_s},
        {TextId::deleteSettingsAllUsers, u"Supprimer les paramètres de tous les utilisateurs"_s},
        {TextId::agreementSentence,
         u"En cliquant sur «\u00A0Suivant\u00A0», vous acceptez le <<CLUF>>, la <<Politique de "
         u"confidentialité>> et les <<Conditions d'utilisation>>"_s},
        // The no-break space also keeps the version with "v.".
        {TextId::uninstallOldAndInstall,
         u"Cliquez sur «\u00A0Suivant\u00A0» pour désinstaller le logiciel Lumo v.\u00A0%1 et "
         u"installer le logiciel Lumo5."_s},
        {TextId::finish, u"Terminer"_s},
        {TextId::olderVersionInstalled, u"Une version antérieure est installée."_s},
        {TextId::connectFailed, u"Impossible de se connecter au serveur."_s},
        {TextId::modulesFailed,
         u"Impossible d'installer les modules requis en raison d'une erreur."_s},
        {TextId::invalidAddress, u"Adresse non valide"_s},
        {TextId::instanceRunning,
         u"Une instance du programme d'installation est déjà en cours d'exécution."_s},
        {TextId::noConnection, u"Aucune connexion"_s},
        {TextId::no, u"Non"_s},
        {TextId::ok, u"OK"_s},
        {TextId::preparingInstallation, u"Préparation de l'installation..."_s},
        {TextId::beforeWeStart, u"Avant de commencer"_s},
        {TextId::installerTitle, u"Programme d'installation de VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Ce programme d'installation a expiré. Veuillez télécharger et installer la dernière "
         u"version du programme d'installation <<ici>>."_s},
        {TextId::repairApp, u"Réparer l'application"_s},
        {TextId::selectAction, u"Sélectionnez ce que vous souhaitez faire\u00A0:"_s},
        {TextId::selectLanguage,
         u"Sélectionnez la langue à utiliser pendant l'installation\u00A0:"_s},
        {TextId::selectIfYouWant, u"Indiquez si vous souhaitez\u00A0:"_s},
        {TextId::yes, u"Oui"_s},
        {TextId::aboutToUninstall,
         u"Vous êtes sur le point de désinstaller le logiciel VELMORA Lumo."_s},
        {TextId::verifying, u"Vérification..."_s},
        {TextId::confirmCancel, u"Voulez-vous vraiment annuler\u00A0?"_s},
        {TextId::retry, u"Réessayer"_s},
        {TextId::closeInstaller, u"Fermer le programme d'installation"_s},
        {TextId::administratorRightsNeeded,
         u"Des droits d'administrateur sont nécessaires pour installer VELMORA Lumo Software."_s},
        {TextId::close, u"Fermer"_s},
        {TextId::minimize, u"Réduire"_s},
    });
}

} // namespace lumo::texts
