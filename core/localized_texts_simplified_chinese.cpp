/*
 * Builds the Simplified Chinese text table by passing TextId and QString pairs to makeTable and
 * returning its TextTable. The ids appear in the same order as in the other language tables, and
 * only the values differ, so keeping that order makes a missing or doubled id easy to spot when
 * the files are compared side by side.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Chinese needs no blanks between words, so the pieces of dataUsageDetails and shareDataOffer join
// with nothing between them, as adjacent literals always do.
TextTable simplifiedChinese() {
    // The full-width “” around 下一步 quote the text of TextId::next; they are not the ASCII << >>
    // pairs that mark phrases in agreementSentence and installerExpired. Those pairs, the <b> and
    // <span> tags and the %1 slot must survive any edit.
    return makeTable({
        {TextId::dataUsageDetails,
         u"启用数据使用后，VELMORA可能会收集和处理设备信息，用于分析、改进我们的产品和服务、"
         u"提供支持，以及我们的隐私政策中所述的其他用途"_s},
        {TextId::cancel, u"取消"_s},
        {TextId::openProduct, u"打开Lumo"_s},
        {TextId::openLogs, u"打开日志"_s},
        {TextId::invalidRepositories, u"提供的存储库不受支持或无效，或者没有互联网连接。"_s},
        {TextId::waitDownloading, u"请稍候，Lumo安装程序正在下载预安装包"_s},
        {TextId::waitPreparing, u"请稍候，Lumo安装程序正在准备必要的文件"_s},
        {TextId::next, u"下一步"_s},
        {TextId::shareDataOffer,
         u"与VELMORA共享您的使用数据，以获得<b>个性化体验</b>，并帮助VELMORA改进Lumo。"
         u"<span>请阅读</span><<VELMORA Lumo隐私政策声明>>"_s},
        {TextId::eulaTitle, u"最终用户许可协议"_s},
        {TextId::checkConnection, u"请检查您的互联网连接，然后重试。"_s},
        {TextId::installationFailed, u"VELMORA Lumo安装程序无法完成安装："_s},
        {TextId::decideLater, u"我稍后再通过Lumo软件设置决定是否加入"_s},
        {TextId::unpacking, u"正在解压缩..."_s},
        {TextId::uninstallProduct, u"卸载Lumo"_s},
        {TextId::uninstalled, u"已成功卸载"_s},
        {TextId::downloadingPackages1, u"正在下载预安装包..."_s},
        {TextId::downloadFailed, u"下载失败。无法完成下载。请稍后重试。"_s},
        {TextId::latestInstalled, u"已安装最新版本的Lumo。"_s},
        {TextId::deleteProfilesBackup, u"删除配置文件备份"_s},
        {TextId::deleteSettingsAllUsers, u"删除所有用户的设置"_s},
        {TextId::agreementSentence,
         u"点击“下一步”即表示您同意<<最终用户许可协议>>、<<隐私政策>>和<<服务条款>>"_s},
        {TextId::uninstallOldAndInstall, u"点击“下一步”卸载Lumo v.%1并安装Lumo5。"_s},
        {TextId::finish, u"完成"_s},
        {TextId::olderVersionInstalled, u"您已安装旧版本。"_s},
        {TextId::connectFailed, u"无法连接到服务器。"_s},
        {TextId::modulesFailed, u"由于出现错误，无法安装所需的模块。"_s},
        {TextId::invalidAddress, u"无效的地址"_s},
        {TextId::instanceRunning, u"安装程序已在运行。"_s},
        {TextId::noConnection, u"无连接"_s},
        {TextId::no, u"否"_s},
        {TextId::ok, u"确认"_s},
        {TextId::preparingInstallation, u"正在准备安装..."_s},
        {TextId::beforeWeStart, u"开始之前"_s},
        {TextId::installerTitle, u"VELMORA Lumo安装程序"_s},
        {TextId::installerExpired,
         u"此安装程序已过期。 请下载并安装最新版本的安装程序<<此处>>。"_s},
        {TextId::repairApp, u"修复应用"_s},
        {TextId::selectAction, u"请选择您要执行的操作："_s},
        {TextId::selectLanguage, u"请选择安装期间使用的语言："_s},
        {TextId::selectIfYouWant, u"请选择您是否要："_s},
        {TextId::yes, u"是"_s},
        {TextId::aboutToUninstall, u"您即将卸载VELMORA Lumo软件。"_s},
        {TextId::verifying, u"正在验证..."_s},
        {TextId::confirmCancel, u"确定要取消吗？"_s},
        {TextId::retry, u"重试"_s},
        {TextId::closeInstaller, u"关闭安装程序"_s},
        {TextId::administratorRightsNeeded, u"需要管理员权限才能安装 VELMORA Lumo Software。"_s},
        {TextId::close, u"关闭"_s},
        {TextId::minimize, u"最小化"_s},
    });
}

} // namespace lumo::texts
