/*
 * Builds the Traditional Chinese text table as TextId and QString pairs passed to makeTable, whose
 * TextTable traditionalChinese() returns. Its ids run in the same order as in the Simplified
 * Chinese table, so the two scripts can be compared entry by entry whenever one of them changes.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Cancel, Next, Finish, No and Yes are written alike in both Chinese scripts and are shared
// with the simplified table.
TextTable traditionalChinese() {
    // The 「」 brackets around 下一步 quote the text of TextId::next, so a new label for that button
    // belongs in agreementSentence and uninstallOldAndInstall as well. They are distinct from the
    // ASCII << >> pairs, which, like the <b> and <span> tags and the %1 slot for QString::arg,
    // must stay exactly as they are. Pieces of a split literal join with no blank, which suits
    // Chinese text.
    return makeTable({
        {TextId::dataUsageDetails,
         u"啟用資料使用後，VELMORA可能會收集並處理裝置資訊，用於分析、改善我們的產品和服務、"
         u"提供支援，以及我們的隱私權政策中所述的其他用途"_s},
        {TextId::cancel, u"取消"_s},
        {TextId::openProduct, u"開啟Lumo"_s},
        {TextId::openLogs, u"開啟記錄檔"_s},
        {TextId::invalidRepositories, u"提供的存放庫不受支援或無效，或沒有網際網路連線。"_s},
        {TextId::waitDownloading, u"請稍候，Lumo安裝程式正在下載預先安裝套件"_s},
        {TextId::waitPreparing, u"請稍候，Lumo安裝程式正在準備必要的檔案"_s},
        {TextId::next, u"下一步"_s},
        {TextId::shareDataOffer,
         u"與VELMORA分享您的使用資料，即可獲得<b>個人化體驗</b>，並協助VELMORA改善Lumo。"
         u"<span>請閱讀</span><<VELMORA Lumo隱私權聲明>>"_s},
        {TextId::eulaTitle, u"使用者授權合約"_s},
        {TextId::checkConnection, u"請檢查您的網際網路連線，然後再試一次。"_s},
        {TextId::installationFailed, u"VELMORA Lumo安裝程式無法完成安裝："_s},
        {TextId::decideLater, u"我稍後再透過Lumo軟體設定決定是否加入"_s},
        {TextId::unpacking, u"正在解壓縮..."_s},
        {TextId::uninstallProduct, u"解除安裝Lumo"_s},
        {TextId::uninstalled, u"已成功解除安裝"_s},
        {TextId::downloadingPackages1, u"正在下載預先安裝套件..."_s},
        {TextId::downloadFailed, u"下載失敗。無法完成下載。請稍後再試。"_s},
        {TextId::latestInstalled, u"已安裝最新版本的Lumo。"_s},
        {TextId::deleteProfilesBackup, u"刪除設定檔備份"_s},
        {TextId::deleteSettingsAllUsers, u"刪除所有使用者的設定"_s},
        {TextId::agreementSentence,
         u"按一下「下一步」即表示您同意<<使用者授權合約>>、<<隱私權政策>>和<<服務條款>>"_s},
        {TextId::uninstallOldAndInstall, u"按一下「下一步」以解除安裝Lumo v.%1並安裝Lumo5。"_s},
        {TextId::finish, u"完成"_s},
        {TextId::olderVersionInstalled, u"您已安裝舊版本。"_s},
        {TextId::connectFailed, u"無法連線到伺服器。"_s},
        {TextId::modulesFailed, u"發生錯誤，無法安裝必要的模組。"_s},
        {TextId::invalidAddress, u"無效的位址"_s},
        {TextId::instanceRunning, u"安裝程式已在執行中。"_s},
        {TextId::noConnection, u"沒有連線"_s},
        {TextId::no, u"否"_s},
        {TextId::ok, u"確定"_s},
        {TextId::preparingInstallation, u"正在準備安裝..."_s},
        {TextId::beforeWeStart, u"開始之前"_s},
        {TextId::installerTitle, u"VELMORA Lumo安裝程式"_s},
        {TextId::installerExpired,
         u"此安裝程式已過期。請從<<這裡>>下載並安裝最新版本的安裝程式。"_s},
        {TextId::repairApp, u"修復應用程式"_s},
        {TextId::selectAction, u"請選擇您要執行的動作："_s},
        {TextId::selectLanguage, u"請選擇安裝期間要使用的語言："_s},
        {TextId::selectIfYouWant, u"請選擇您是否要："_s},
        {TextId::yes, u"是"_s},
        {TextId::aboutToUninstall, u"您即將解除安裝VELMORA Lumo軟體。"_s},
        {TextId::verifying, u"正在驗證..."_s},
        {TextId::confirmCancel, u"確定要取消嗎？"_s},
        {TextId::retry, u"重試"_s},
        {TextId::closeInstaller, u"關閉安裝程式"_s},
        {TextId::administratorRightsNeeded,
         u"需要系統管理員權限才能安裝 VELMORA Lumo Software。"_s},
        {TextId::close, u"關閉"_s},
        {TextId::minimize, u"最小化"_s},
    });
}

} // namespace lumo::texts
