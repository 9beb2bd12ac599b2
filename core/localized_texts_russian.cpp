/*
 * Builds the Russian text table: each pair ties a TextId to its Russian QString, and the whole
 * list goes to makeTable, whose TextTable russian() returns. The entries list the same ids in the
 * same order as the Simplified Chinese, Spanish, Traditional Chinese and Ukrainian tables, so a
 * new id is easiest to check when it is added at the same place in each. Nothing is cached here;
 * every call builds the list again from its literals.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// The texts keep the same markup as the other tables: <b>…</b> and <span>…</span> tags, and ASCII
// << >> pairs around some phrases. The typographic « » around «Далее» only quote the text that
// TextId::next holds, so a new wording of that button belongs in agreementSentence and
// uninstallOldAndInstall too. The two kinds of angle quotes look alike but are different
// characters and must not be swapped.
TextTable russian() {
    // Each literal is a u"..." UTF-16 string made into a QString by the _s suffix of
    // Qt::StringLiterals. A long text is split into adjacent pieces that the compiler joins before
    // the suffix applies, so only the last piece carries _s. Nothing is added at a join, which is
    // why each earlier piece ends with its own blank, as "об " does. The %1 in
    // uninstallOldAndInstall is QString's placeholder for arg() and must stay in the translation.
    return makeTable({
        {TextId::dataUsageDetails,
         u"При включении использования данных VELMORA может собирать и обрабатывать сведения об "
         u"устройстве для аналитики, улучшения наших продуктов и услуг, технической поддержки, а "
         u"также в других целях, указанных в нашей Политике конфиденциальности"_s},
        {TextId::cancel, u"Отмена"_s},
        {TextId::openProduct, u"Открыть Lumo"_s},
        {TextId::openLogs, u"Открыть журналы"_s},
        {TextId::invalidRepositories,
         u"Указаны неподдерживаемые или недопустимые репозитории либо отсутствует подключение к "
         u"Интернету."_s},
        {TextId::waitDownloading,
         u"Подождите, пока установщик Lumo загрузит пакеты предварительной установки"_s},
        {TextId::waitPreparing, u"Подождите, пока установщик Lumo подготовит необходимые файлы"_s},
        {TextId::next, u"Далее"_s},
        {TextId::shareDataOffer,
         u"Поделитесь с VELMORA данными об использовании, чтобы получить <b>персонализированные "
         u"возможности</b> и помочь VELMORA улучшить Lumo. <span>Прочтите</span> <<Заявление о "
         u"конфиденциальности VELMORA Lumo>>"_s},
        {TextId::eulaTitle, u"Лицензионное соглашение с конечным пользователем"_s},
        {TextId::checkConnection, u"Проверьте подключение к Интернету и повторите попытку."_s},
        {TextId::installationFailed, u"Установщику VELMORA Lumo не удалось завершить установку:"_s},
        {TextId::decideLater, u"Я приму решение об участии позже в настройках программы Lumo"_s},
        {TextId::unpacking, u"Распаковка..."_s},
        {TextId::uninstallProduct, u"Удалить Lumo"_s},
        {TextId::uninstalled, u"Удаление успешно завершено"_s},
        {TextId::downloadingPackages1, u"Загрузка пакетов предварительной установки..."_s},
        {TextId::downloadFailed,
         u"Сбой загрузки. Не удалось завершить загрузку. Повторите попытку позже."_s},
        {TextId::latestInstalled, u"Установлена последняя версия Lumo."_s},
        {TextId::deleteProfilesBackup, u"Удалить резервную копию профилей"_s},
        {TextId::deleteSettingsAllUsers, u"Удалить параметры для всех пользователей"_s},
        {TextId::agreementSentence,
         u"Нажимая «Далее», Вы соглашаетесь с <<Лицензионным соглашением>>, <<Политикой "
         u"конфиденциальности>> и <<Условиями обслуживания>>"_s},
        {TextId::uninstallOldAndInstall,
         u"Нажмите «Далее», чтобы удалить Lumo v.%1 и установить Lumo5."_s},
        {TextId::finish, u"Готово"_s},
        {TextId::olderVersionInstalled, u"У Вас установлена более ранняя версия."_s},
        {TextId::connectFailed, u"Не удалось подключиться к серверу."_s},
        {TextId::modulesFailed, u"Не удалось установить необходимые модули из-за ошибки."_s},
        {TextId::invalidAddress, u"Недопустимый адрес"_s},
        {TextId::instanceRunning, u"Установщик уже запущен."_s},
        {TextId::noConnection, u"Нет подключения"_s},
        {TextId::no, u"Нет"_s},
        {TextId::ok, u"OK"_s},
        {TextId::preparingInstallation, u"Подготовка к установке..."_s},
        {TextId::beforeWeStart, u"Прежде чем начать"_s},
        {TextId::installerTitle, u"Установщик VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Срок действия этого установщика истек. Загрузите и установите последнюю версию "
         u"установщика <<здесь>>."_s},
        {TextId::repairApp, u"Восстановить приложение"_s},
        {TextId::selectAction, u"Выберите, что Вы хотите сделать:"_s},
        {TextId::selectLanguage,
         u"Выберите язык, который будет использоваться во время установки:"_s},
        {TextId::selectIfYouWant, u"Выберите, хотите ли Вы:"_s},
        {TextId::yes, u"Да"_s},
        {TextId::aboutToUninstall, u"Вы собираетесь удалить программу VELMORA Lumo."_s},
        {TextId::verifying, u"Проверка..."_s},
        {TextId::confirmCancel, u"Вы действительно хотите отменить операцию?"_s},
        {TextId::retry, u"Повторить"_s},
        {TextId::closeInstaller, u"Закрыть установщик"_s},
        {TextId::administratorRightsNeeded,
         u"Для установки VELMORA Lumo Software требуются права администратора."_s},
        {TextId::close, u"Закрыть"_s},
        {TextId::minimize, u"Свернуть"_s},
    });
}

} // namespace lumo::texts
