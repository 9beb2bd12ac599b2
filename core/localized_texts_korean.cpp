/*
 * Builds the Korean text table via makeTable, which stores each text at the integer value of its
 * TextId, with the `_s` suffix turning each UTF-16 literal into a QString. Korean separates words
 * with blanks. Where a literal is split, the blank sits at the end of the first piece, as in "당사 "
 * + "개인정보", so the joined string keeps one blank there.
 */
#include "core/localized_texts.h"

using namespace Qt::StringLiterals;

namespace lumo::texts {

// Returns a new table on each call. The colons and the question mark are the ASCII forms, as in
// selectAction and confirmCancel, unlike the full-width forms in the Japanese table.
TextTable korean() {
    // As in the Japanese table, button names inside sentences are set in square brackets, as in
    // "[다음]". In uninstallOldAndInstall the %1 comes straight after "v." with no blank, so a
    // version of 4.2 gives "v.4.2을(를) 제거하고". In shareDataOffer the sentence ends inside the
    // <span>, and the <<...>> phrase after it carries the full policy name.
    return makeTable({
        {TextId::dataUsageDetails,
         u"데이터 사용을 활성화하면 VELMORA가 분석, 당사 제품 및 서비스 개선, 지원 및 당사 "
         u"개인정보 처리방침에 명시된 기타 목적을 위해 장치 정보를 수집하고 처리할 수 있습니다"_s},
        {TextId::cancel, u"취소"_s},
        {TextId::openProduct, u"Lumo 열기"_s},
        {TextId::openLogs, u"로그 열기"_s},
        {TextId::invalidRepositories,
         u"지원되지 않거나 잘못된 리포지토리가 제공되었거나 인터넷에 연결되어 있지 않습니다."_s},
        {TextId::waitDownloading,
         u"Lumo 설치 프로그램이 사전 설치 패키지를 다운로드하는 동안 잠시 기다려 주십시오"_s},
        {TextId::waitPreparing,
         u"Lumo 설치 프로그램이 필요한 파일을 준비하는 동안 잠시 기다려 주십시오"_s},
        {TextId::next, u"다음"_s},
        {TextId::shareDataOffer,
         u"VELMORA와 사용 데이터를 공유하여 <b>맞춤형 환경</b>을 제공받고 VELMORA가 Lumo를 "
         u"개선할 수 있도록 도와주십시오. <span>자세한 내용은 다음을 참조하십시오.</span> "
         u"<<VELMORA Lumo 개인정보 처리방침>>"_s},
        {TextId::eulaTitle, u"최종 사용자 사용권 계약"_s},
        {TextId::checkConnection, u"인터넷 연결을 확인한 후 다시 시도하십시오."_s},
        {TextId::installationFailed,
         u"VELMORA Lumo 설치 프로그램에서 설치를 완료하지 못했습니다:"_s},
        {TextId::decideLater, u"나중에 Lumo 소프트웨어 설정에서 참여 여부를 결정하겠습니다"_s},
        {TextId::unpacking, u"압축을 푸는 중..."_s},
        {TextId::uninstallProduct, u"Lumo 제거"_s},
        {TextId::uninstalled, u"제거가 완료되었습니다"_s},
        {TextId::downloadingPackages1, u"사전 설치 패키지를 다운로드하는 중..."_s},
        {TextId::downloadFailed,
         u"다운로드하지 못했습니다. 다운로드를 완료할 수 없습니다. 나중에 다시 시도하십시오."_s},
        {TextId::latestInstalled, u"최신 버전의 Lumo가 설치되어 있습니다."_s},
        {TextId::deleteProfilesBackup, u"프로필 백업 삭제"_s},
        {TextId::deleteSettingsAllUsers, u"모든 사용자의 설정 삭제"_s},
        {TextId::agreementSentence,
         u"[다음]을 클릭하면 <<최종 사용자 사용권 계약>>, <<개인정보 처리방침>> 및 <<서비스 "
         u"약관>>에 동의하게 됩니다"_s},
        // "을(를)" is the usual particle after a placeholder whose last sound is unknown.
        {TextId::uninstallOldAndInstall,
         u"[다음]을 클릭하여 Lumo v.%1을(를) 제거하고 Lumo5를 설치하십시오."_s},
        {TextId::finish, u"마침"_s},
        {TextId::olderVersionInstalled, u"이전 버전이 설치되어 있습니다."_s},
        {TextId::connectFailed, u"서버에 연결하지 못했습니다."_s},
        {TextId::modulesFailed, u"오류가 발생하여 필요한 모듈을 설치하지 못했습니다."_s},
        {TextId::invalidAddress, u"잘못된 주소"_s},
        {TextId::instanceRunning, u"설치 프로그램이 이미 실행 중입니다."_s},
        {TextId::noConnection, u"연결 없음"_s},
        {TextId::no, u"아니요"_s},
        {TextId::ok, u"확인"_s},
        {TextId::preparingInstallation, u"설치를 준비하는 중..."_s},
        {TextId::beforeWeStart, u"시작하기 전에"_s},
        {TextId::installerTitle, u"VELMORA Lumo 설치 프로그램"_s},
        {TextId::installerExpired,
         u"이 설치 프로그램은 만료되었습니다. <<여기>>에서 최신 버전의 설치 프로그램을 "
         u"다운로드하여 설치하십시오."_s},
        {TextId::repairApp, u"앱 복구"_s},
        {TextId::selectAction, u"원하는 작업을 선택하십시오:"_s},
        {TextId::selectLanguage, u"설치 중에 사용할 언어를 선택하십시오:"_s},
        {TextId::selectIfYouWant, u"원하는 항목을 선택하십시오:"_s},
        {TextId::yes, u"예"_s},
        {TextId::aboutToUninstall, u"VELMORA Lumo 소프트웨어를 제거하려고 합니다."_s},
        {TextId::verifying, u"검증하는 중..."_s},
        {TextId::confirmCancel, u"취소하시겠습니까?"_s},
        {TextId::retry, u"다시 시도"_s},
        {TextId::closeInstaller, u"설치 프로그램 닫기"_s},
        {TextId::administratorRightsNeeded,
         u"VELMORA Lumo Software를 설치하려면 관리자 권한이 필요합니다."_s},
        {TextId::close, u"닫기"_s},
        {TextId::minimize, u"최소화"_s},
    });
}

} // namespace lumo::texts
