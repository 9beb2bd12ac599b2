/*
 * Builds the Ukrainian text table from TextId and QString pairs given to makeTable, returning its
 * TextTable. The ids follow the same order as in the Russian table and the others, so a missing or
 * extra entry shows up when the files are set side by side. Each call to ukrainian() builds the
 * list again from its literals.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// «Далі» in agreementSentence and uninstallOldAndInstall repeats the text of TextId::next, so a
// new wording of that button needs these two sentences changed with it. The typographic « » are
// part of the sentence. The ASCII << >> pairs around phrases match the other tables and must not
// be turned into « ».
TextTable ukrainian() {
    // Split literals are adjacent u"..." pieces joined before _s turns the whole into a QString.
    // Nothing is inserted at a join, so every piece but the last ends with a blank, as "про " and
    // "а " do here. The <b>…</b> and <span>…</span> tags in shareDataOffer and the %1 slot for
    // QString::arg in uninstallOldAndInstall must survive translation edits.
    return makeTable({
        {TextId::dataUsageDetails,
         u"Якщо ввімкнути використання даних, VELMORA може збирати й обробляти відомості про "
         u"пристрій для аналітики, вдосконалення наших продуктів і послуг, надання підтримки, а "
         u"також з іншою метою, визначеною в нашій Політиці конфіденційності"_s},
        {TextId::cancel, u"Скасувати"_s},
        {TextId::openProduct, u"Відкрити Lumo"_s},
        {TextId::openLogs, u"Відкрити журнали"_s},
        {TextId::invalidRepositories,
         u"Указано непідтримувані чи недійсні репозиторії, або відсутнє підключення до "
         u"Інтернету."_s},
        {TextId::waitDownloading,
         u"Зачекайте, доки інсталятор Lumo завантажить пакети попереднього встановлення"_s},
        {TextId::waitPreparing, u"Зачекайте, доки інсталятор Lumo підготує необхідні файли"_s},
        {TextId::next, u"Далі"_s},
        {TextId::shareDataOffer,
         u"Поділіться з VELMORA даними про використання, щоб отримати <b>персоналізовані "
         u"можливості</b> й допомогти VELMORA вдосконалити Lumo. <span>Прочитайте</span> "
         u"<<Заяву про конфіденційність VELMORA Lumo>>"_s},
        {TextId::eulaTitle, u"Ліцензійна угода з кінцевим користувачем"_s},
        {TextId::checkConnection, u"Перевірте підключення до Інтернету та повторіть спробу."_s},
        {TextId::installationFailed,
         u"Інсталятору VELMORA Lumo не вдалося завершити встановлення:"_s},
        {TextId::decideLater,
         u"Я ухвалю рішення щодо участі пізніше в налаштуваннях програми Lumo"_s},
        {TextId::unpacking, u"Розпакування..."_s},
        {TextId::uninstallProduct, u"Видалити Lumo"_s},
        {TextId::uninstalled, u"Видалення успішно завершено"_s},
        {TextId::downloadingPackages1, u"Завантаження пакетів попереднього встановлення..."_s},
        {TextId::downloadFailed,
         u"Помилка завантаження. Не вдалося завершити завантаження. Повторіть спробу пізніше."_s},
        {TextId::latestInstalled, u"Установлено останню версію Lumo."_s},
        {TextId::deleteProfilesBackup, u"Видалити резервну копію профілів"_s},
        {TextId::deleteSettingsAllUsers, u"Видалити налаштування для всіх користувачів"_s},
        {TextId::agreementSentence,
         u"Натискаючи «Далі», Ви погоджуєтеся з <<Ліцензійною угодою>>, <<Політикою "
         u"конфіденційності>> та <<Умовами обслуговування>>"_s},
        {TextId::uninstallOldAndInstall,
         u"Натисніть «Далі», щоб видалити Lumo v.%1 і встановити Lumo5."_s},
        {TextId::finish, u"Готово"_s},
        {TextId::olderVersionInstalled, u"У Вас установлено старішу версію."_s},
        {TextId::connectFailed, u"Не вдалося підключитися до сервера."_s},
        {TextId::modulesFailed, u"Не вдалося встановити потрібні модулі через помилку."_s},
        {TextId::invalidAddress, u"Недійсна адреса"_s},
        {TextId::instanceRunning, u"Інсталятор уже запущено."_s},
        {TextId::noConnection, u"Немає підключення"_s},
        {TextId::no, u"Ні"_s},
        {TextId::ok, u"Гаразд"_s},
        {TextId::preparingInstallation, u"Підготовка до встановлення..."_s},
        {TextId::beforeWeStart, u"Перш ніж почати"_s},
        {TextId::installerTitle, u"Інсталятор VELMORA Lumo"_s},
        {TextId::installerExpired,
         u"Термін дії цього інсталятора минув. Завантажте й установіть останню версію "
         u"інсталятора <<тут>>."_s},
        {TextId::repairApp, u"Відновити програму"_s},
        {TextId::selectAction, u"Виберіть, що Ви бажаєте зробити:"_s},
        {TextId::selectLanguage,
         u"Виберіть мову, яка використовуватиметься під час встановлення:"_s},
        {TextId::selectIfYouWant, u"Виберіть, чи бажаєте Ви:"_s},
        {TextId::yes, u"Так"_s},
        {TextId::aboutToUninstall, u"Ви збираєтеся видалити програму VELMORA Lumo."_s},
        {TextId::verifying, u"Перевірка..."_s},
        {TextId::confirmCancel, u"Ви дійсно бажаєте скасувати операцію?"_s},
        {TextId::retry, u"Повторити"_s},
        {TextId::closeInstaller, u"Закрити інсталятор"_s},
        {TextId::administratorRightsNeeded,
         u"Для встановлення VELMORA Lumo Software потрібні права адміністратора."_s},
        {TextId::close, u"Закрити"_s},
        {TextId::minimize, u"Згорнути"_s},
    });
}

} // namespace lumo::texts
