#include "services/feedback/bug_report_service.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

class BugReportServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        me = backend.createAccount(QStringLiteral("me@example.com"), QStringLiteral("Me"));
        token = me.accessToken;
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // The notice a report ends with, or the failure text.
    QString outcome(const BugReport& report)
    {
        try {
            return bug_report::resultNotice(test::waitForTask(bug_report::upload(report, [this] { return token; }))).text;
        } catch (...) {
            return bug_report::failureText(std::current_exception());
        }
    }

    void script(int status, const QByteArray& body)
    {
        devbackend::ScriptedAnswer answer;
        answer.status = status;
        answer.body = body;
        answer.headers = {{"Content-Type", "application/json"}};
        backend->overrideRoute("POST", kPath, answer);
    }

    static inline const QString kPath = QStringLiteral("/api/v1/bug-reports/");
    test::DevBackendFixture backend;
    test::DevBackendAccount me;
    std::optional<QString> token; // the sender's
};

namespace {

const QString kSubmitted =
    QStringLiteral("Submitted — we'll rate it and credits land in your wallet once the reward is verified.");

TEST_F(BugReportServiceTest, TextReportGoesAsJsonInItsOrder)
{
    const BugReport report{QStringLiteral("The list jumps on scroll"), std::nullopt, {}, QStringLiteral("tasks/board")};
    EXPECT_EQ(outcome(report), kSubmitted);
    const auto requests = backend->requestsTo(kPath, "POST");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + me.accessToken.toUtf8());
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body,
              QByteArray(R"({"error_type":"user_feedback","error_message":"The list jumps on scroll",)"
                         R"("user_description":"The list jumps on scroll","page_url":"tasks/board",)"
                         R"("user_agent":"Brisko Qt Linux"})"));
    // The same text again is a duplicate for the stand-in.
    EXPECT_EQ(outcome(report), QStringLiteral("Already reported — we have this one"));
}

TEST_F(BugReportServiceTest, ScreenshotGoesAsMultipartWithEmptyTexts)
{
    const QByteArray png("\x89PNG\r\n\x1a\nbytes", 13);
    for (const QString& name : {QStringLiteral("shot.heic"), QString()}) {
        const BugReport report{QString(), png, name, QStringLiteral("mobile_more")};
        EXPECT_TRUE(outcome(report).startsWith(QStringLiteral("Diagnosis: ")));
        const auto requests = backend->requestsTo(kPath, "POST");
        ASSERT_FALSE(requests.isEmpty());
        const auto parts = requests.last().formParts();
        ASSERT_TRUE(parts.has_value());
        QStringList names;
        for (const auto& part : *parts)
            names.append(QString::fromLatin1(part.name));
        EXPECT_EQ(names, (QStringList{"error_type", "error_message", "user_description", "page_url", "user_agent",
                                      "screenshot"}));
        EXPECT_EQ((*parts)[1].data, QByteArray());
        EXPECT_EQ((*parts)[3].data, QByteArray("mobile_more"));
        EXPECT_EQ((*parts)[4].data, QByteArray("Brisko Qt Linux"));
        EXPECT_EQ((*parts)[5].fileName, name.isEmpty() ? QStringLiteral("screenshot.png") : name);
        EXPECT_EQ((*parts)[5].contentType, QByteArray("application/octet-stream"));
        EXPECT_EQ((*parts)[5].data, png);
    }
}

TEST_F(BugReportServiceTest, AnswersBecomeTheirNotices)
{
    const struct
    {
        const char* name;
        int status;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"duplicate refusal", 201, R"({"success":false,"reason":"duplicate"})",
         QStringLiteral("Already reported — we have this one")},
        {"rate limited", 200, R"({"success":false,"reason":"rate_limited"})",
         QStringLiteral("Too many bug reports today. Try again tomorrow.")},
        {"other reason", 200, R"({"success":false,"reason":"spam"})", QStringLiteral("Could not send: spam")},
        {"no reason", 200, R"({"success":false})", QStringLiteral("Could not send: ")},
        {"full diagnosis", 201,
         R"({"task_id":"t1","diagnosis":"Overflow","project_name":"P","subtask_count":3,"estimated_hours":4,)"
         R"("assigned_to_name":"Ana"})",
         QStringLiteral("Diagnosis: Overflow\nCreated mission in P with 3 subtasks (~4.0h) → Ana\n"
                        "We're rating your report for credits.")},
        {"bare diagnosis", 201, R"({"success":true,"task_id":"t1","diagnosis":"Overflow","project_name":""})",
         QStringLiteral("Diagnosis: Overflow\nCreated mission with 0 subtasks\nWe're rating your report for credits.")},
        {"diagnosis without task", 201, R"({"diagnosis":"Overflow"})", kSubmitted},
        {"empty diagnosis", 201, R"({"diagnosis":"","task_id":"t1"})", kSubmitted},
        // Any 2xx is a success, whatever its body.
        {"202 without body", 202, "", kSubmitted},
        {"204", 204, "", kSubmitted},
        {"200 with a list", 200, "[1]", kSubmitted},
        {"server error", 500, R"({"detail":"boom"})", QStringLiteral("Bug submission failed: Exception: Server error (500)")},
        {"not found", 404, "", QStringLiteral("Bug submission failed: Exception: Server error (404)")},
    };
    for (const auto& c : cases) {
        script(c.status, c.body);
        EXPECT_EQ(outcome({QStringLiteral("A long enough text"), std::nullopt, {}, QStringLiteral("chat")}), c.expected)
            << c.name;
    }
    const BugReportNotice diagnosed = bug_report::resultNotice(Json{{"task_id", "t"}, {"diagnosis", "d"}});
    EXPECT_EQ(diagnosed.durationMs, 8000);
    EXPECT_EQ(bug_report::resultNotice(Json{{"success", false}}).durationMs, 4000);
}

TEST_F(BugReportServiceTest, SignedOutFailsBeforeSending)
{
    token.reset();
    EXPECT_EQ(outcome({QStringLiteral("A long enough text"), std::nullopt, {}, QStringLiteral("chat")}),
              QStringLiteral("Bug submission failed: Exception: Not authenticated"));
    EXPECT_TRUE(backend->requestsTo(kPath).isEmpty());
}

TEST(BugReportRulesTest, CountsLimitsAndFileKinds)
{
    const struct
    {
        QString text;
        bool screenshot;
        bool canSend;
        const char* line;
        bool warning;
    } cases[] = {
        {QStringLiteral("123456789"), false, false, "1 more characters needed", true},
        {QStringLiteral("  12345  "), false, false, "5 more characters needed", true},
        {QStringLiteral("1234567890"), false, true, "Describe with at least 10 characters", false},
        {QStringLiteral("          "), false, false, "Describe with at least 10 characters", false},
        {QString(), false, false, "Describe with at least 10 characters", false},
        {QString(), true, true, "Text is optional when a screenshot is attached", false},
        {QStringLiteral("abc"), true, true, "Text is optional when a screenshot is attached", false},
    };
    for (const auto& c : cases) {
        bool warning = !c.warning;
        EXPECT_EQ(bug_report::canSend(c.text, c.screenshot), c.canSend) << c.text.toStdString();
        EXPECT_EQ(bug_report::helperLine(c.text, c.screenshot, &warning), QLatin1String(c.line));
        EXPECT_EQ(warning, c.warning) << c.text.toStdString();
    }
    EXPECT_EQ(bug_report::fileTooLargeMessage(8388609), QStringLiteral("Screenshot is 8.0 MB. Max is 8 MB."));
    EXPECT_EQ(bug_report::clipboardTooLargeMessage(12 * 1024 * 1024 + 600 * 1024),
              QStringLiteral("Clipboard image is too large (12.6 MB)."));
    for (const char* path : {"a.png", "b.JPG", "c.jpeg", "d.gif", "e.webp", "f.HEIC", "/x.y/shot.png"})
        EXPECT_TRUE(bug_report::isAcceptedImagePath(QLatin1String(path))) << path;
    for (const char* path : {"a.pdf", "png", "a.png.zip", "/dir.png/file", "a.tiff", ""})
        EXPECT_FALSE(bug_report::isAcceptedImagePath(QLatin1String(path))) << path;
}

} // namespace
} // namespace tolvik
