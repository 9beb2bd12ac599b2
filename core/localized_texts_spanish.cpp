/*
 * Builds the Spanish text table: a list of TextId and QString pairs, handed to makeTable, whose
 * TextTable spanish() returns. Every text is a QString made at compile time by the _s suffix, so
 * the Spanish wording lives only in these literals. The ids follow the order of the other language
 * tables, entry for entry, which keeps a side-by-side check of all languages simple.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Phrases wrapped in ASCII << >> and the <b> and <span> tags match those in the other tables. The
// typographic « » around Siguiente belong to the sentence and are a different character from the
// ASCII pairs. «Siguiente» repeats the text of TextId::next, so a change to that button label
// needs these two sentences changed too.
TextTable spanish() {
    // Long texts are several adjacent u"..." pieces that the compiler joins into one literal
    // before _s converts it. Only the final piece therefore has the suffix, and each earlier piece
    // must end with the blank that separates it from the next word, as "del " and "con " do.
    // uninstallOldAndInstall keeps %1 once, the placeholder that QString::arg replaces.
    return makeTable({
        {TextId::dataUsageDetails,
         u"Al habilitar el uso de datos, VELMORA puede recopilar y tratar información del "
         u"dispositivo con fines analíticos, para mejorar nuestros productos y servicios, con "
         u"fines de asistencia técnica y según se establezca en nuestra Política de privacidad"_s},
        {TextId::cancel, u"Cancelar"_s},
        {TextId::openProduct, u"Abrir Lumo"_s},
        {TextId::openLogs, u"Abrir registros"_s},
        {TextId::invalidRepositories,
         u"Se han proporcionado repositorios no compatibles o no válidos, o no hay conexión a "
         u"Internet."_s},
        {TextId::waitDownloading,
         u"Espere mientras el instalador de Lumo descarga los paquetes de preinstalación"_s},
        {TextId::waitPreparing,
         u"Espere mientras el instalador de Lumo prepara los archivos necesarios"_s},
        {TextId::next, u"Siguiente"_s},
        {TextId::shareDataOffer,
         u"Comparta con VELMORA sus datos de uso para disfrutar de una <b>experiencia "
         u"personalizada</b> y ayudar a VELMORA a mejorar Lumo. <span>Lea la</span> "
         u"<<Declaración de privacidad de VELMORA Lumo>>"_s},
        {TextId::eulaTitle, u"Contrato de licencia para el usuario final"_s},
        {TextId::checkConnection, u"Compruebe su conexión a Internet e inténtelo de nuevo."_s},
        {TextId::installationFailed,
         u"El instalador de VELMORA Lumo no ha podido completar la instalación:"_s},
        {TextId::decideLater,
         u"Decidiré más adelante si participo a través de la configuración del software Lumo"_s},
        {TextId::unpacking, u"Descomprimiendo..."_s},
        {TextId::uninstallProduct, u"Desinstalar Lumo"_s},
        {TextId::uninstalled, u"Desinstalación completada correctamente"_s},
        {TextId::downloadingPackages1, u"Descargando paquetes de preinstalación..."_s},
        {TextId::downloadFailed,
         u"Error en la descarga. No se ha podido completar la descarga. Inténtelo de nuevo más "
         u"tarde."_s},
        {TextId::latestInstalled, u"Está instalada la versión más reciente de Lumo."_s},
        {TextId::deleteProfilesBackup, u"Eliminar copia de seguridad de perfiles"_s},
        {TextId::deleteSettingsAllUsers, u"Eliminar configuración de todos los usuarios"_s},
        {TextId::agreementSentence,
         u"Al hacer clic en «Siguiente», acepta el <<CLUF>>, la <<Política de privacidad>> y las "
         u"<<Condiciones del servicio>>"_s},
        {TextId::uninstallOldAndInstall,
         u"Haga clic en «Siguiente» para desinstalar Lumo v.%1 e instalar Lumo5."_s},
        {TextId::finish, u"Finalizar"_s},
        {TextId::olderVersionInstalled, u"Tiene instalada una versión anterior."_s},
        {TextId::connectFailed, u"No se ha podido conectar con el servidor."_s},
        {TextId::modulesFailed,
         u"No se han podido instalar los módulos necesarios debido a un error."_s},
        {TextId::invalidAddress, u"Dirección no válida"_s},
        {TextId::instanceRunning, u"Ya se está ejecutando una instancia del instalador."_s},
        {TextId::noConnection, u"Sin conexión"_s},
        {TextId::no, u"No"_s},
        {TextId::ok, u"Aceptar"_s},
        {TextId::preparingInstallation, u"Preparando la instalación..."_s},
        {TextId::beforeWeStart, u"Antes de empezar"_s},
        {TextId::installerTitle, u"Instalador de VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Este instalador ha caducado. Descargue e instale la versión más reciente del "
         u"instalador <<aquí>>."_s},
        {TextId::repairApp, u"Reparar la aplicación"_s},
        {TextId::selectAction, u"Seleccione lo que desea hacer:"_s},
        {TextId::selectLanguage, u"Seleccione el idioma que se usará durante la instalación:"_s},
        {TextId::selectIfYouWant, u"Seleccione si desea:"_s},
        {TextId::yes, u"Sí"_s},
        {TextId::aboutToUninstall, u"Está a punto de desinstalar el software VELMORA Lumo."_s},
        {TextId::verifying, u"Verificando..."_s},
        {TextId::confirmCancel, u"¿Está seguro de que desea cancelar?"_s},
        {TextId::retry, u"Reintentar"_s},
        {TextId::closeInstaller, u"Cerrar el instalador"_s},
        {TextId::administratorRightsNeeded,
         u"Se necesitan derechos de administrador para instalar VELMORA Lumo Software."_s},
        {TextId::close, u"Cerrar"_s},
        {TextId::minimize, u"Minimizar"_s},
    });
}

} // namespace lumo::texts
