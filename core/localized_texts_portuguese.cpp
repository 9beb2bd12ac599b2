/*
 * Builds the European Portuguese text table via makeTable, which stores each text at the integer
 * value of its TextId. The `_s` suffix turns each UTF-16 literal into a QString, and adjacent
 * literals join into one string at compile time. Progress messages use "A" plus an infinitive, as
 * in "A descompactar..." and "A verificar...", where other tables use a gerund or a noun.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

// Portuguese as written in Portugal ("transferir", "ficheiros", "ligação").

namespace lumo::texts {

// Returns a new table on each call. The brand name takes the feminine article "a", and the product
// name takes the masculine "o", including contractions such as "do". Changing either name in these
// texts therefore means checking every article and contraction around it, as in "a VELMORA" and
// "Desinstalar o".
TextTable portuguese() {
    // Quotation marks are « and », as in the Italian table. agreementSentence abbreviates the
    // licence as CLUF inside its first << >> pair, like the French table, while eulaTitle spells
    // it out as "Contrato de Licença de Utilizador Final". In uninstallOldAndInstall the %1
    // follows "v." with no blank, so a version of 4.2 gives "v.4.2 e instalar".
    return makeTable({
        {TextId::dataUsageDetails,
         u"Ao ativar a utilização de dados, a VELMORA poderá recolher e tratar informações do "
         u"dispositivo para fins de análise, para melhorar os nossos produtos e serviços, para "
         u"fins de suporte e conforme estabelecido na nossa Política de Privacidade"_s},
        {TextId::cancel, u"Cancelar"_s},
        {TextId::openProduct, u"Abrir o Lumo"_s},
        {TextId::openLogs, u"Abrir registos"_s},
        {TextId::invalidRepositories,
         u"Foram fornecidos repositórios não suportados ou inválidos, ou não existe ligação à "
         u"Internet."_s},
        {TextId::waitDownloading,
         u"Aguarde enquanto o Instalador do Lumo transfere os pacotes de pré-instalação"_s},
        {TextId::waitPreparing,
         u"Aguarde enquanto o Instalador do Lumo prepara os ficheiros necessários"_s},
        {TextId::next, u"Seguinte"_s},
        {TextId::shareDataOffer,
         u"Partilhe os seus dados de utilização com a VELMORA para ativar uma <b>experiência "
         u"personalizada</b> e ajudar a VELMORA a melhorar o Lumo. <span>Leia a <<Declaração de "
         u"Privacidade>> do VELMORA Lumo</span>"_s},
        {TextId::eulaTitle, u"Contrato de Licença de Utilizador Final"_s},
        {TextId::checkConnection, u"Verifique a sua ligação à Internet e tente novamente."_s},
        {TextId::installationFailed,
         u"O Instalador do VELMORA Lumo não conseguiu concluir a instalação:"_s},
        {TextId::decideLater,
         u"Decidirei mais tarde se pretendo participar através das definições do software "
         u"Lumo"_s},
        {TextId::unpacking, u"A descompactar..."_s},
        {TextId::uninstallProduct, u"Desinstalar o Lumo"_s},
        {TextId::uninstalled, u"Desinstalado com êxito"_s},
        {TextId::downloadingPackages1, u"A transferir pacotes de pré-instalação..."_s},
        {TextId::downloadFailed,
         u"A transferência falhou. Não foi possível concluir a transferência. Tente novamente "
         u"mais tarde."_s},
        {TextId::latestInstalled, u"A versão mais recente do Lumo está instalada."_s},
        {TextId::deleteProfilesBackup, u"Eliminar cópia de segurança dos perfis"_s},
        {TextId::deleteSettingsAllUsers, u"Eliminar definições de todos os utilizadores"_s},
        // The trailing blank is part of the text.
        {TextId::agreementSentence,
         u"Ao clicar em «Seguinte», aceita o <<CLUF>>, a <<Política de Privacidade>> e os "
         u"<<Termos de Serviço>> "_s},
        {TextId::uninstallOldAndInstall,
         u"Clique em «Seguinte» para desinstalar o Lumo v.%1 e instalar o Lumo5."_s},
        {TextId::finish, u"Concluir"_s},
        {TextId::olderVersionInstalled, u"Tem uma versão anterior instalada."_s},
        {TextId::connectFailed, u"Não foi possível ligar ao servidor."_s},
        {TextId::modulesFailed,
         u"Não foi possível instalar os módulos necessários devido a um erro."_s},
        {TextId::invalidAddress, u"Endereço inválido"_s},
        {TextId::instanceRunning, u"Já está em execução uma instância do instalador."_s},
        {TextId::noConnection, u"Sem ligação"_s},
        {TextId::no, u"Não"_s},
        {TextId::ok, u"OK"_s},
        {TextId::preparingInstallation, u"A preparar a instalação..."_s},
        {TextId::beforeWeStart, u"Antes de começar"_s},
        {TextId::installerTitle, u"Instalador do VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Este instalador expirou. Transfira e instale a versão mais recente do instalador "
         u"<<aqui>>."_s},
        {TextId::repairApp, u"Reparar a aplicação"_s},
        {TextId::selectAction, u"Selecione o que pretende fazer:"_s},
        {TextId::selectLanguage, u"Selecione o idioma a utilizar durante a instalação:"_s},
        {TextId::selectIfYouWant, u"Selecione se pretende:"_s},
        {TextId::yes, u"Sim"_s},
        {TextId::aboutToUninstall, u"Está prestes a desinstalar o software VELMORA Lumo."_s},
        {TextId::verifying, u"A verificar..."_s},
        {TextId::confirmCancel, u"Tem a certeza de que pretende cancelar?"_s},
        {TextId::retry, u"Tentar novamente"_s},
        {TextId::closeInstaller, u"Fechar o instalador"_s},
        {TextId::administratorRightsNeeded,
         u"São necessários direitos de administrador para instalar o VELMORA Lumo Software."_s},
        {TextId::close, u"Fechar"_s},
        {TextId::minimize, u"Minimizar"_s},
    });
}

} // namespace lumo::texts
