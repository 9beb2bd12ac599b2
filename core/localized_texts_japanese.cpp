/*
 * Builds the Japanese text table via makeTable, which stores each text at the integer value of its
 * TextId; the `_s` suffix makes each UTF-16 literal a QString. Adjacent literals join with nothing
 * between them. That suits Japanese, which puts no blanks between words, so a split may fall
 * mid-phrase, as in "収集" + "および処理", without changing the text.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Returns a new table on each call. The colons and the question mark here are the full-width forms
// "：" and "？". They differ from the ASCII ":" and "?" used in the European and Korean tables, as
// in selectAction and confirmCancel.
TextTable japanese() {
    // Button names inside sentences are set in square brackets, as in "[次へ]をクリックすると", where the
    // European tables use quotation marks. A blank separates each Latin-script name from the
    // Japanese text around it. In uninstallOldAndInstall a blank follows "v.", so a version of 4.2
    // gives "v. 4.2をアンインストール".
    return makeTable({
        {TextId::dataUsageDetails,
         u"データ使用を有効にすると、VELMORA は分析、当社製品およびサービスの改善、サポート、"
         u"および当社のプライバシー ポリシーに記載されたその他の目的のために、デバイス情報を収集"
         u"および処理することがあります"_s},
        {TextId::cancel, u"キャンセル"_s},
        {TextId::openProduct, u"Lumo を開く"_s},
        {TextId::openLogs, u"ログを開く"_s},
        {TextId::invalidRepositories,
         u"サポートされていないか無効なリポジトリが指定されたか、インターネットに接続されて"
         u"いません。"_s},
        {TextId::waitDownloading,
         u"Lumo インストーラーがプレインストール パッケージをダウンロードしています。"
         u"しばらくお待ちください"_s},
        {TextId::waitPreparing,
         u"Lumo インストーラーが必要なファイルを準備しています。しばらくお待ちください"_s},
        {TextId::next, u"次へ"_s},
        {TextId::shareDataOffer,
         u"使用状況データを VELMORA と共有して<b>カスタマイズされたエクスペリエンス</b>を"
         u"有効にし、VELMORA による Lumo の改善にご協力ください。<span>詳しくは、VELMORA Lumo "
         u"の</span> <<プライバシーに関する声明>> をお読みください"_s},
        {TextId::eulaTitle, u"エンド ユーザー使用許諾契約書"_s},
        {TextId::checkConnection, u"インターネット接続を確認して、もう一度お試しください。"_s},
        {TextId::installationFailed,
         u"VELMORA Lumo インストーラーはインストールを完了できませんでした："_s},
        {TextId::decideLater, u"後で Lumo ソフトウェアの設定から参加するかどうかを決めます"_s},
        {TextId::unpacking, u"展開しています..."_s},
        {TextId::uninstallProduct, u"Lumo をアンインストール"_s},
        {TextId::uninstalled, u"正常にアンインストールされました"_s},
        {TextId::downloadingPackages1, u"プレインストール パッケージをダウンロードしています..."_s},
        {TextId::downloadFailed,
         u"ダウンロードに失敗しました。ダウンロードを完了できませんでした。後でもう一度お試し"
         u"ください。"_s},
        {TextId::latestInstalled, u"最新バージョンの Lumo がインストールされています。"_s},
        {TextId::deleteProfilesBackup, u"プロファイルのバックアップを削除"_s},
        {TextId::deleteSettingsAllUsers, u"すべてのユーザーの設定を削除"_s},
        {TextId::agreementSentence,
         u"[次へ]をクリックすると、<<使用許諾契約書>>、<<プライバシー ポリシー>>、および"
         u"<<利用規約>>に同意したものとみなされます"_s},
        {TextId::uninstallOldAndInstall,
         u"[次へ]をクリックすると、Lumo v. %1をアンインストールして、Lumo5をインストール"
         u"します。"_s},
        {TextId::finish, u"完了"_s},
        {TextId::olderVersionInstalled, u"以前のバージョンがインストールされています。"_s},
        {TextId::connectFailed, u"サーバーに接続できませんでした。"_s},
        {TextId::modulesFailed,
         u"エラーが発生したため、必要なモジュールをインストールできませんでした。"_s},
        {TextId::invalidAddress, u"無効なアドレス"_s},
        {TextId::instanceRunning, u"インストーラーは既に実行中です。"_s},
        {TextId::noConnection, u"接続なし"_s},
        {TextId::no, u"いいえ"_s},
        {TextId::ok, u"Ok"_s},
        {TextId::preparingInstallation, u"インストールの準備をしています..."_s},
        {TextId::beforeWeStart, u"始める前に"_s},
        {TextId::installerTitle, u"VELMORA Lumo インストーラー"_s},
        {TextId::installerExpired,
         u"このインストーラーは有効期限が切れています。 最新のインストーラー バージョン "
         u"<<こちら>> をダウンロードしてインストールしてください。"_s},
        {TextId::repairApp, u"アプリを修復"_s},
        {TextId::selectAction, u"実行する操作を選択してください："_s},
        {TextId::selectLanguage, u"インストール中に使用する言語を選択してください："_s},
        {TextId::selectIfYouWant, u"次の操作を行うかどうかを選択してください："_s},
        {TextId::yes, u"はい"_s},
        {TextId::aboutToUninstall,
         u"VELMORA Lumo ソフトウェアをアンインストールしようとしています。"_s},
        {TextId::verifying, u"検証しています..."_s},
        {TextId::confirmCancel, u"キャンセルしてもよろしいですか？"_s},
        {TextId::retry, u"再試行"_s},
        {TextId::closeInstaller, u"インストーラーを閉じる"_s},
        {TextId::administratorRightsNeeded,
         u"VELMORA Lumo Software をインストールするには管理者権限が必要です。"_s},
        {TextId::close, u"閉じる"_s},
        {TextId::minimize, u"最小化"_s},
    });
}

} // namespace lumo::texts
