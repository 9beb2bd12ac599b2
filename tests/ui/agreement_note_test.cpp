/*
 * Drives the main window's pages with clicks, keys and the accessibility interface to check its
 * blocks of linked text: the agreement note on the language page, the share text on the consent
 * page and the expired-installer text. Each SiteWindow points the window's site and privacy policy
 * at a local HttpTestServer and puts an OpenedUrls in place of the desktop's URL handlers. The
 * tests can then script how the terms page answers, count the requests that reach it and read
 * every address the window hands to the desktop. Each page coroutine is started through record
 * into an Outcome, which the test reads once the page has ended or been cancelled.
 */
#include "core/locale.h"
#include "documents/link_markup.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/ui/window_test_support.h"
#include "ui/agreement_note.h"
#include "ui/eula_view.h"
#include "ui/popup_frame.h"
#include "ui/style_builders.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

// Records the addresses the desktop would open, so no program starts during the tests.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registers this object's open slot, by name, as the handler for each scheme, so
    // QDesktopServices::openUrl calls open instead of starting a program.
    OpenedUrls() {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers must be removed before this object is destroyed; otherwise openUrl would later
    // call a deleted receiver.
    ~OpenedUrls() override {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Every address handed to the desktop, in the order the calls came.
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }

private:
    // The file and javascript schemes are caught too, so a click on such a link would be recorded
    // and a test can prove it never reached the desktop.
    static constexpr const char* schemes[] = {"http", "https", "mailto", "file", "javascript"};
};

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using lumo::test::HttpTestServer;
using lumo::test::LogCapture;
using lumo::test::ScriptedResponse;

// Index of the terms-of-use link in the agreement note; link 0 opens the licence pop-up and link 1
// the privacy policy pop-up, with no address of their own.
constexpr int termsLink = 2;

// A window whose site and privacy policy live on a local server.
struct SiteWindow {
    // Members are destroyed in reverse order, so the window goes before the server it talks to.
    // Holding the window in a unique_ptr lets a test destroy it early while the server keeps
    // running.
    HttpTestServer server;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    OpenedUrls opened;

    SiteWindow() {
        // The server's root address is the site, so terms checks arrive here as
        // "/ww/<section>/terms-of-use".
        window->setSiteAddress(server.urlString({}));
        // The English policy document is served under this prefix, so opening the policy needs no
        // outside network.
        window->privacyPolicy().setPolicyBase(server.urlString(u"/policy-"_s));
        server.setResponse("/policy-EN.html", ScriptedResponse::ok("<html><body><p>Policy</p>"
                                                                   "</body></html>"));
        showAndSettle(*window);
    }
    // Returns null when the window has no widget named "agreementNote", for example before the
    // language page is shown.
    LinkedTextBlock* note() const { return element<LinkedTextBlock>(*window, "agreementNote"); }
    // The terms address the note should link to for a site section; terms("de") is the server's
    // address followed by "/ww/de/terms-of-use".
    QString terms(const char* language) const {
        return server.urlString(u"/ww/%1/terms-of-use"_s.arg(QString::fromLatin1(language)));
    }
    // The terms target once the reachability check has given it, without its cache buster.
    QString termsTarget() const {
        // Waits up to five seconds for a target. EXPECT is used rather than ASSERT because the
        // function returns a value; on timeout the empty target that follows makes the caller's
        // comparison fail as well.
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return !note()->linkTarget(termsLink).isEmpty(); }, 5000));
        // RemoveQuery drops the "?cb=" cache-buster, so the result can be compared with terms().
        return note()->linkTarget(termsLink).toString(QUrl::RemoveQuery);
    }
    PopupFrame* popup(const char* name) const { return element<PopupFrame>(*window, name); }
};

// Clicks the middle of link `index` as it is laid out. A failed ASSERT here ends only this helper,
// not the calling test.
void clickLink(LinkedTextBlock* block, int index) {
    ASSERT_NE(block, nullptr);
    const QRect area = block->linkRect(index);
    // An empty rectangle means the link was not laid out, and a click there would land on plain
    // text.
    ASSERT_FALSE(area.isEmpty()) << "link " << index;
    QTest::mouseClick(block, Qt::LeftButton, {}, area.center());
    // Lets the click's queued handling run before the caller checks its effects.
    QApplication::processEvents();
}

TEST(LanguagePage, SwitchingLanguagesRetranslatesEveryTextAndRebuildsTheNote) {
    EnglishAfterwards english;
    SiteWindow site;
    MainWindow& window = *site.window;
    Outcome<Done> outcome;
    // Starts the language page; the Outcome receives Done only when Next ends it.
    record(window.showLanguagePage(), outcome);
    LinkedTextBlock* note = site.note();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // The note shows the English sentence from the first locale, parsed for its three links.
    EXPECT_EQ(note->pieces(), parseLinkedText(localized(0, TextId::agreementSentence), 3));
    EXPECT_EQ(note->linkCount(), 3);

    // Each rebuild of the note raises its revision, so the two clicks below must raise it by
    // exactly two.
    const quint64 before = note->revision();
    // Locale 7 is Japanese: text() now returns its strings, and the terms check goes to
    // "/ww/ja/terms-of-use".
    click(findButton(window, languageDisplayName(7)));
    const QString japaneseNote = plainText(parseLinkedText(text(TextId::agreementSentence), 3));
    EXPECT_EQ(note->text(), japaneseNote);
    EXPECT_EQ(note->linkText(0), u"使用許諾契約書"_s);
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), localized(7, TextId::selectLanguage));
    EXPECT_EQ(element<QLabel>(window, "windowTitleText")->text(),
              localized(7, TextId::installerTitle));
    EXPECT_EQ(window.windowTitle(), localized(7, TextId::installerTitle));
    EXPECT_EQ(element<QPushButton>(window, "nextButton")->text(), localized(7, TextId::next));

    // Switching back to the first locale rebuilds the note once more.
    click(findButton(window, languageDisplayName(0)));
    EXPECT_EQ(note->revision(), before + 2);
    EXPECT_EQ(note->text(), plainText(parseLinkedText(localized(0, TextId::agreementSentence), 3)));
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), localized(0, TextId::selectLanguage));
    EXPECT_EQ(window.windowTitle(), localized(0, TextId::installerTitle));
    EXPECT_EQ(element<QPushButton>(window, "nextButton")->text(), u"Next"_s);
    // Every rebuild checked its own terms page.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return site.server.requestsFor("/ww/ja/terms-of-use").size() == 1; }, 5000));

    // Next is the agreement; the chosen language stays.
    click(findButton(window, languageDisplayName(4)));
    // Next ends the page with Done, and locale 4 stays set afterwards.
    click(element(window, "nextButton"));
    EXPECT_TRUE(outcome.value);
    EXPECT_EQ(LocalizedStrings::instance().locale(), 4);
}

TEST(LanguagePage, StartsOnTheChineseNoteWhenTheUiStartsInChinese) {
    EnglishAfterwards english;
    // The locale is set before the window is built, so the page opens in Chinese without a click.
    LocalizedStrings::instance().setLocale(10);
    SiteWindow site;
    // A 200 answer for "zh" makes the localized terms page the link's target.
    site.server.setResponse("/ww/zh/terms-of-use", ScriptedResponse::ok("terms"));
    Outcome<Done> outcome;
    record(site.window->showLanguagePage(), outcome);
    EXPECT_TRUE(findButton<QRadioButton>(*site.window, languageDisplayName(10))->isChecked());
    EXPECT_EQ(site.note()->text(), plainText(parseLinkedText(text(TextId::agreementSentence), 3)));
    // Both Chinese locales share the site section "zh".
    EXPECT_EQ(site.termsTarget(), site.terms("zh"));
}

TEST(AgreementNote, TermsLinkLeadsToTheLocalizedPageOnlyWhenItAnswers200) {
    EnglishAfterwards english;
    // Each case scripts the German section's answers and names the section the terms link must end
    // on: only a 200 keeps "de", and every other answer falls back to "en".
    const struct {
        const char* name;
        QList<ScriptedResponse> german;
        const char* expected;
    } cases[] = {
        {"200", {ScriptedResponse::ok("<html>Nutzungsbedingungen</html>")}, "de"},
        {"404", {ScriptedResponse::withStatus(404)}, "en"},
        {"302 to a 404", {ScriptedResponse::redirect("/gone")}, "en"},
        {"500", {ScriptedResponse::withStatus(500, "down")}, "en"},
    };
    // Each case gets a fresh SiteWindow and sets German first, so no target or request carries
    // over from the previous case.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LocalizedStrings::instance().setLocale(1);
        SiteWindow site;
        site.server.setResponses("/ww/de/terms-of-use", testCase.german);
        Outcome<Done> outcome;
        record(site.window->showLanguagePage(), outcome);
        LinkedTextBlock* note = site.note();
        // termsTarget waits for the target before the requests are read, so by then the check has
        // been made.
        EXPECT_EQ(site.termsTarget(), site.terms(testCase.expected));
        const QList<lumo::test::RecordedRequest> checks =
            site.server.requestsFor("/ww/de/terms-of-use");
        ASSERT_FALSE(checks.isEmpty());
        // The check carries a "?cb=" query, so its answer cannot come from a cache.
        EXPECT_TRUE(checks.first().target.contains("?cb=")) << checks.first().target.toStdString();

        // Clicking the terms link hands the desktop exactly the link's target, query included.
        clickLink(note, termsLink);
        ASSERT_EQ(site.opened.urls.size(), 1);
        EXPECT_EQ(site.opened.urls.first(), note->linkTarget(termsLink));
        // The other links have actions, not addresses, whatever became of the terms page.
        EXPECT_TRUE(note->linkTarget(0).isEmpty());
        EXPECT_TRUE(note->linkTarget(1).isEmpty());
        // The licence link opens its pop-up inside the window, and the desktop count stays at one.
        clickLink(note, 0);
        EXPECT_TRUE(site.popup("eulaView")->isOpen());
        EXPECT_EQ(site.opened.urls.size(), 1);
    }
}

TEST(AgreementNote, ALateCheckNeverRetargetsTheNoteOfAnotherLanguage) {
    EnglishAfterwards english;
    SiteWindow site;
    ScriptedResponse slow = ScriptedResponse::ok("langsam");
    // The German answer comes 600 ms late, after the clicks below have already moved the note to
    // French.
    slow.delay = 600ms;
    site.server.setResponse("/ww/de/terms-of-use", slow);
    // French answers 404, so the French note's terms link falls back to "en".
    site.server.setResponse("/ww/fr/terms-of-use", ScriptedResponse::withStatus(404));
    Outcome<Done> outcome;
    record(site.window->showLanguagePage(), outcome);
    click(findButton(*site.window, languageDisplayName(1)));
    click(findButton(*site.window, languageDisplayName(2)));
    EXPECT_EQ(site.termsTarget(), site.terms("en"));
    // The German page answers 200 later, for a link that no longer exists.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return site.server.requestsFor("/ww/de/terms-of-use").size() == 1; }, 5000));
    // Waits 900 ms, longer than the 600 ms delay, so the late German 200 has surely arrived before
    // the target is checked again.
    QTest::qWait(900);
    EXPECT_EQ(site.note()->linkTarget(termsLink).toString(QUrl::RemoveQuery), site.terms("en"));
    // The note is still the French one, so the late answer changed neither the target nor the
    // text.
    EXPECT_EQ(site.note()->linkText(termsLink), u"Conditions d'utilisation"_s);
}

TEST(AgreementNote, AWindowClosedDuringTheCheckEndsItQuietly) {
    EnglishAfterwards english;
    SiteWindow site;
    ScriptedResponse slow = ScriptedResponse::ok("slow");
    // The English answer is held back for three seconds, much longer than the two seconds allowed
    // for the cancellation below.
    slow.delay = 3000ms;
    site.server.setResponse("/ww/en/terms-of-use", slow);
    Outcome<Done> outcome;
    record(site.window->showLanguagePage(), outcome);
    // Waits until the request has reached the server, so the check is in flight when the window is
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !site.server.requestsFor("/ww/en/terms-of-use").isEmpty(); }, 5000));
    // The capture starts only now, so the lines it counts come from the destruction.
    const LogCapture log;
    // Destroying the window must cancel the running check and end the page coroutine with
    // OperationCancelled.
    site.window.reset();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.lines().count(u"hlp::checkUriAsync was cancelled"_s) == 2; }, 2000))
        << log.text().toStdString();
    EXPECT_TRUE(outcome.cancelled);
}

TEST(AgreementNote, EulaLinkOpensTheLicenceRenderedAtStart) {
    EnglishAfterwards english;
    HttpTestServer server;
    MainWindow window;
    window.setSiteAddress(server.urlString({}));
    // The pop-ups wait until the first page has been painted, then come without any click.
    EXPECT_EQ(window.findChild<EulaView*>(u"eulaView"_s), nullptr);
    showAndSettle(window);
    // The licence view exists only after the first paint; qWaitFor keeps processing events until
    // findChild finds it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<EulaView*>(u"eulaView"_s); }));
    auto* eula = element<EulaView>(window, "eulaView");
    ASSERT_NE(eula, nullptr);
    EXPECT_FALSE(eula->isOpen());
    // Rendered before any page or link.
    const QString licence = eula->documentText()->toPlainText();
    EXPECT_TRUE(licence.startsWith(u"VELMORA Lumo Software End User License Agreement"_s))
        << licence.left(80).toStdString();
    EXPECT_TRUE(licence.contains(u"16. Miscellaneous"_s));
    // The title stays empty while the licence is only rendered and not yet opened.
    EXPECT_TRUE(eula->titleText()->text().isEmpty());

    Outcome<Done> outcome;
    record(window.showLanguagePage(), outcome);
    // Switches to German before opening the licence, to show that the licence text does not follow
    // the language.
    click(findButton(window, languageDisplayName(1)));
    clickLink(element<LinkedTextBlock>(window, "agreementNote"), 0);
    EXPECT_TRUE(eula->isOpen());
    EXPECT_TRUE(eula->panel()->isVisible());
    showAndSettle(window);
    // Settling again lays the pop-up out, so the scroll position reads as the user would see it.
    EXPECT_EQ(eula->documentText()->verticalScrollBar()->value(), 0) << "not at the title";
    // The licence is English in every language and is not rendered again.
    EXPECT_EQ(eula->documentText()->toPlainText(), licence);

    // The cancel confirmation closes it; "No" leaves it closed.
    window.onCloseRequested();
    EXPECT_FALSE(eula->isOpen());
    click(element(window, "cancelNo"));
    EXPECT_FALSE(eula->isOpen());
}

TEST(AgreementNote, LinksInTheLicenceOpenOnlyWebAndMailAddresses) {
    EnglishAfterwards english;
    OpenedUrls opened;
    HttpTestServer server;
    MainWindow window;
    window.setSiteAddress(server.urlString({}));
    showAndSettle(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<EulaView*>(u"eulaView"_s); }));
    auto* eula = element<EulaView>(window, "eulaView");
    QTextBrowser* browser = eula->documentText();
    // Puts five links of different schemes into the licence view, so each one can be clicked by
    // its visible word.
    browser->setHtml(u"<p><a href=\"https://www.velmora.example/licence\">secure</a> "
                     u"<a href=\"http://www.velmora.example/plain\">plain</a> "
                     u"<a href=\"mailto:legal@velmora.example\">mail</a> "
                     u"<a href=\"file:///etc/passwd\">local</a> "
                     u"<a href=\"javascript:alert(1)\">script</a></p>"_s);
    eula->open();
    showAndSettle(window);
    for (const QString& word : {u"secure"_s, u"plain"_s, u"mail"_s, u"local"_s, u"script"_s}) {
        QTextCursor cursor = browser->document()->find(word);
        ASSERT_FALSE(cursor.isNull()) << word.toStdString();
        // Moves the cursor one character into the word, so its rectangle lies inside the link
        // rather than on its edge.
        cursor.setPosition(cursor.selectionStart() + 1);
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {},
                          browser->cursorRect(cursor).center());
    }
    // Only the http, https and mailto links reach the desktop, in the order they were clicked; the
    // file and javascript links open nothing.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(u"https://www.velmora.example/licence"_s),
                                        QUrl(u"http://www.velmora.example/plain"_s),
                                        QUrl(u"mailto:legal@velmora.example"_s)}));
    // Following a link never replaces the licence.
    EXPECT_TRUE(browser->toPlainText().startsWith(u"secure plain mail"_s));
}

TEST(AgreementNote, LinksAreReachedAndActivatedWithTheKeyboard) {
    EnglishAfterwards english;
    SiteWindow site;
    MainWindow& window = *site.window;
    // The window must be active for key clicks to go to the focused widget.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const LogCapture log;
    Outcome<Done> outcome;
    record(window.showLanguagePage(), outcome);
    LinkedTextBlock* note = site.note();
    EXPECT_EQ(note->accessibleName(), note->text());
    // Puts focus on the last language button (locale 11) and presses Tab `presses` times,
    // returning where focus ends up; one press reaches link 0, two link 1, three link 2, and four
    // leave the note for Next.
    const auto tabFromLastLanguage = [&window](int presses) {
        findButton(window, languageDisplayName(11))->setFocus();
        for (int press = 0; press < presses; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    // Tab enters the note on its first link, the licence.
    ASSERT_EQ(tabFromLastLanguage(1), note);
    // Return activates the focused link; here link 0 opens the licence pop-up.
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_TRUE(site.popup("eulaView")->isOpen());
    site.popup("eulaView")->close();

    // The next Tab stays in the note, on the privacy policy.
    ASSERT_EQ(tabFromLastLanguage(2), note);
    // Space activates the focused link as Return does; here link 1 opens the privacy policy.
    QTest::keyClick(note, Qt::Key_Space);
    EXPECT_TRUE(site.popup("policyView")->isOpen());
    EXPECT_TRUE(log.contains(u"Privacy policy link clicked in agreement note"_s));
    site.popup("policyView")->close();

    // Past the third link, Tab goes on to Next.
    EXPECT_EQ(tabFromLastLanguage(3), note);
    // Each Tab moves within the note until its third link, so only the fourth leaves it.
    EXPECT_EQ(tabFromLastLanguage(4), element(window, "nextButton"));
}

TEST(ConsentPage, TheShareTextActsAsPartOfTheShareOption) {
    SiteWindow site;
    MainWindow& window = *site.window;
    Outcome<bool> outcome;
    record(window.askIfUserAgreeShareData(), outcome);
    showAndSettle(window);
    auto* share = element<QRadioButton>(window, "shareRadio");
    auto* shareText = element<LinkedTextBlock>(window, "shareText");
    auto* next = element<QPushButton>(window, "nextButton");
    ASSERT_TRUE(share && shareText && next);
    EXPECT_EQ(shareText->pieces(), parseShareDataText(text(TextId::shareDataOffer)));
    // Next stays disabled until one of the answers is chosen.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(shareText->textColor(), palette::grayText);

    // The pointer over the text lights the whole option; leaving it dims it again.
    QTest::mouseMove(shareText, QPoint(4, 6));
    QApplication::processEvents();
    EXPECT_EQ(shareText->textColor(), palette::white);
    EXPECT_TRUE(share->property("pointerOver").toBool());
    // Moving onto another widget is what counts as leaving the share text.
    QTest::mouseMove(element(window, "detailsText"));
    QApplication::processEvents();
    EXPECT_EQ(shareText->textColor(), palette::grayText);
    EXPECT_FALSE(share->property("pointerOver").toBool());

    // The policy link opens the policy and chooses nothing.
    const LogCapture log;
    // Link 0 of the share text is its only link, the privacy policy.
    clickLink(shareText, 0);
    EXPECT_FALSE(share->isChecked());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(site.popup("policyView")->isOpen());
    EXPECT_TRUE(log.contains(u"Privacy policy link clicked in share data section"_s));
    site.popup("policyView")->close();

    // Anywhere else on the text chooses sharing, which stays lit after the pointer leaves.
    QTest::mouseClick(shareText, Qt::LeftButton, {}, QPoint(4, 6));
    QApplication::processEvents();
    EXPECT_TRUE(share->isChecked());
    EXPECT_TRUE(next->isEnabled());
    QTest::mouseMove(element(window, "detailsText"));
    QApplication::processEvents();
    // A chosen option stays white even without the pointer over it.
    EXPECT_EQ(shareText->textColor(), palette::white);

    // Choosing "later" unchecks sharing and dims its text, and Next then answers false.
    click(element(window, "laterRadio"));
    EXPECT_FALSE(share->isChecked());
    EXPECT_EQ(shareText->textColor(), palette::grayText);
    click(next);
    EXPECT_EQ(outcome.value, std::optional(false));
}

// A block of linked text as a screen reader sees it: its links as children of their own.
struct LinkedBlockCase {
    // Label for SCOPED_TRACE only.
    const char* block;
    // Shows the page that holds the block.
    std::function<void(MainWindow&)> show;
    // Object name of the LinkedTextBlock to query.
    const char* name;
    // What pressing each link through the accessibility bus does, checked afterwards.
    std::function<void(SiteWindow&, int link)> pressed;
};

TEST(LinkedText, EveryLinkIsALinkForAssistiveToolsThatPressOpens) {
    const LinkedBlockCase cases[] = {
        {"agreement note",
         [](MainWindow& w) {
             // The lambda cannot capture, yet record keeps writing to the Outcome after the lambda
             // returns; a static gives it a lifetime that lasts through that.
             static Outcome<Done> o;
             record(w.showLanguagePage(), o);
         },
         "agreementNote",
         [](SiteWindow& site, int link) {
             // The terms link goes to the desktop, as the English page, because no section was
             // scripted to answer 200.
             if (link == termsLink) {
                 ASSERT_EQ(site.opened.urls.size(), 1);
                 EXPECT_EQ(site.opened.urls[0].toString(QUrl::RemoveQuery), site.terms("en"));
                 return;
             }
             // Link 0 opens the licence pop-up and link 1 the policy pop-up; each is closed again
             // so the next link starts uncovered.
             PopupFrame* popup = site.popup(link == 0 ? "eulaView" : "policyView");
             EXPECT_TRUE(popup->isOpen());
             popup->close();
         }},
        {"share text",
         [](MainWindow& w) {
             static Outcome<bool> o;
             record(w.askIfUserAgreeShareData(), o);
         },
         "shareText",
         [](SiteWindow& site, int) {
             EXPECT_TRUE(site.popup("policyView")->isOpen());
             // Pressing the share text's link must not choose sharing.
             EXPECT_FALSE(element<QRadioButton>(*site.window, "shareRadio")->isChecked());
             site.popup("policyView")->close();
         }},
        {"expired text",
         [](MainWindow& w) {
             static Outcome<int> o;
             record(w.showExpiredInstallerPage(), o);
         },
         "expiredText",
         [](SiteWindow& site, int) {
             // The expired text's only link hands the English downloads page to the desktop.
             EXPECT_EQ(site.opened.urls,
                       QList<QUrl>{QUrl(site.server.urlString(u"/ww/en/downloads"_s))});
         }},
    };
    for (const LinkedBlockCase& c : cases) {
        SCOPED_TRACE(c.block);
        SiteWindow site;
        MainWindow& window = *site.window;
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        c.show(window);
        showAndSettle(window);
        // c.name is a const char*, so it is compared through string_view to compare the text
        // rather than the pointer.
        if (c.name == std::string_view("agreementNote"))
            site.termsTarget(); // the terms link has its target once the site answered
        auto* block = element<LinkedTextBlock>(window, c.name);
        ASSERT_NE(block, nullptr);
        // The block's accessible interface, whose children must match its links one for one.
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(block);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(QAccessible::Name), block->text());
        ASSERT_EQ(text->childCount(), block->linkCount());
        ASSERT_GT(block->linkCount(), 0);
        // Accessible rectangles are in screen coordinates, so the block's rectangle is mapped to
        // the screen before comparing.
        const QRect blockOnScreen(block->mapToGlobal(QPoint(0, 0)), block->size());
        for (int index = 0; index < block->linkCount(); ++index) {
            SCOPED_TRACE(index);
            QAccessibleInterface* link = text->child(index);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->role(), QAccessible::Link);
            EXPECT_EQ(link->text(QAccessible::Name), block->linkText(index));
            EXPECT_EQ(link->parent(), text);
            EXPECT_EQ(text->indexOfChild(link), index);
            EXPECT_TRUE(blockOnScreen.contains(link->rect())) << "on screen where it is drawn";
            // A hit test at the middle of the link must find this same child, so assistive tools
            // can locate the link by position.
            EXPECT_EQ(text->childAt(link->rect().center().x(), link->rect().center().y()), link);
            EXPECT_TRUE(link->state().focusable);

            // The keyboard's link is the focused one, for the reader as on screen.
            block->focusLink(index);
            EXPECT_TRUE(link->state().focused);
            EXPECT_EQ(text->focusChild(), link);

            QAccessibleActionInterface* actions = link->actionInterface();
            ASSERT_NE(actions, nullptr);
            ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            // Cleared before each press, so `pressed` sees only the addresses from this press.
            site.opened.urls.clear();
            actions->doAction(QAccessibleActionInterface::pressAction());
            // Lets the press's queued handling run before its effects are checked.
            QApplication::processEvents();
            c.pressed(site, index);
        }
    }
}

TEST(LinkedText, ANewTextGivesNewLinksToAssistiveTools) {
    EnglishAfterwards english;
    SiteWindow site;
    MainWindow& window = *site.window;
    Outcome<Done> outcome;
    record(window.showLanguagePage(), outcome);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(site.note());
    // Holds the first child interface of the English note so it can be checked after the rebuild.
    QAccessibleInterface* english0 = text->child(0);
    ASSERT_NE(english0, nullptr);
    EXPECT_EQ(english0->text(QAccessible::Name), u"EULA"_s);
    // Switching to Japanese rebuilds the note, which must drop the old link interfaces and create
    // three new ones.
    click(findButton(window, languageDisplayName(7)));
    EXPECT_FALSE(english0->isValid()) << "the link of the old text is gone";
    ASSERT_EQ(text->childCount(), 3);
    EXPECT_EQ(text->child(0)->text(QAccessible::Name), u"使用許諾契約書"_s);
    EXPECT_TRUE(text->child(0)->isValid());
}

TEST(ExpiredPage, TheGermanLinkIsFollowedByTheRestOfTheSentenceAndOpensTheDownloads) {
    EnglishAfterwards english;
    // German must be set before the window is built, so the expired page opens in it.
    LocalizedStrings::instance().setLocale(1);
    SiteWindow site;
    Outcome<int> outcome;
    record(site.window->showExpiredInstallerPage(), outcome);
    showAndSettle(*site.window);
    auto* expired = element<LinkedTextBlock>(*site.window, "expiredText");
    ASSERT_NE(expired, nullptr);
    ASSERT_EQ(expired->linkCount(), 1);
    EXPECT_EQ(expired->linkText(0), u"hier"_s);
    // The link word comes before the end of the sentence, so the sentence goes on after the link.
    EXPECT_TRUE(expired->text().endsWith(u"hier herunter und installieren Sie sie."_s));
    clickLink(expired, 0);
    // The link opens the German downloads page, taken from the site address.
    EXPECT_EQ(site.opened.urls, QList<QUrl>{QUrl(site.server.urlString(u"/ww/de/downloads"_s))});
    // Following the link does not end the page; it keeps waiting for a button.
    EXPECT_FALSE(outcome.value);
}

} // namespace
} // namespace lumo::ui

#include "agreement_note_test.moc"
