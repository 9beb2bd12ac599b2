/*
 * Tests validateRepositories. https and file URLs pass without any connection, with the scheme
 * matched in any case. Plain http passes only for an IPv4 loopback address that accepts a
 * connection; [::1] is refused even while listening. Validation stops at the first repository that
 * is not allowed.
 */
#include "core/logger.h"
#include "repository/repository_validation.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"

#include <QCoroTask>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::LogCapture;

struct DebugLevel {
    DebugLevel() { Logger::instance().setLevel(Debug); }
    ~DebugLevel() { Logger::instance().setLevel(Info); }
};

TEST(ValidateRepositories, SecureAndFolderRepositoriesNeedNoConnection) {
    const DebugLevel debug;
    const LogCapture log;
    EXPECT_TRUE(QCoro::waitFor(validateRepositories(
        {"https://repo.example/r/", "file:///srv/repo/", "HTTPS://REPO.EXAMPLE/X/"})));
    // The three URLs, the folder one included, give three such lines.
    EXPECT_EQ(log.lines().count("  valid: is https"), 3);
    EXPECT_TRUE(log.contains("all URLs valid"));
}

TEST(ValidateRepositories, PlainHttpIsAllowedOnlyToAnIpv4LoopbackAddress) {
    // A listening server gives a port that accepts connections. The IPv6 case is added only if the
    // host can listen on ::1.
    QTcpServer ipv4;
    ASSERT_TRUE(ipv4.listen(QHostAddress::LocalHost));
    const QString port = QString::number(ipv4.serverPort());
    QTcpServer ipv6;
    const bool haveIpv6 = ipv6.listen(QHostAddress::LocalHostIPv6);

    struct Case {
        QString url;
        bool valid;
        QString line;
    };
    std::vector<Case> cases = {
        {"http://127.0.0.1:" + port + "/r/", true, "host=127.0.0.1 valid: resolves to localhost"},
        {"HTTP://127.0.0.1:" + port + "/r/", true, "host=127.0.0.1 valid: resolves to localhost"},
        {"http://127.0.0.1:" + QString::number(test::closedLoopbackPort()) + "/r/", false,
         // In the numbering of the download lines: Qt's socket layer numbers a refusal 0.
         "Error while validating insecure repo: msg=Connection refused, code=0x01"},
    };
    if (haveIpv6) {
        const QString port6 = QString::number(ipv6.serverPort());
        cases.push_back({"http://[::1]:" + port6 + "/r/", false,
                         " host=::1, port=" + port6 + " invalid: disallowed"});
    }
    const DebugLevel debug;
    for (const Case& test : cases) {
        const LogCapture log;
        EXPECT_EQ(QCoro::waitFor(validateRepositories({test.url})), test.valid)
            << test.url.toStdString();
        EXPECT_TRUE(log.contains(test.line)) << log.lines().join(u'\n').toStdString();
    }
}

TEST(ValidateRepositories, StopsAtTheFirstRepositoryNotAllowed) {
    const DebugLevel debug;
    const LogCapture log;
    // The refused repository comes first, so the https one is never checked and "all URLs valid"
    // is never logged.
    const QString refused = "http://127.0.0.1:" + QString::number(test::closedLoopbackPort()) + "/";
    EXPECT_FALSE(QCoro::waitFor(validateRepositories({refused, "https://repo.example/"})));
    EXPECT_FALSE(log.contains("Checking https://repo.example/"));
    EXPECT_FALSE(log.contains("all URLs valid"));
}

} // namespace
} // namespace lumo
