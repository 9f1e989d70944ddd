#include "widgets/agents/alert_url_dialog.h"
#include "providers/processes/automation_error_text.h"

#include "services/auth_http/dio_request.h"
#include "services/http/http_response.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

std::exception_ptr alertRefusal(int status, QByteArray body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return std::make_exception_ptr(
        DioException(DioErrorKind::BadResponse, HttpRequest{}, QStringLiteral("refused"), {}, response));
}

TEST(AutomationErrorTextTest, UsesTheDetailOfARefusalElseTheFallback)
{
    const QString fallback = QStringLiteral("Could not delete this automation");
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        QString expected;
    };
    const Case cases[] = {
        {"detail text", alertRefusal(400, R"({"detail":"Cron is invalid"})"), QStringLiteral("Cron is invalid")},
        {"detail list", alertRefusal(422, R"({"detail":[{"msg":"bad","loc":["body","name"]}]})"),
         QStringLiteral(R"([{"msg":"bad","loc":["body","name"]}])")},
        {"detail object", alertRefusal(409, R"({"detail":{"code":"busy"}})"), QStringLiteral(R"({"code":"busy"})")},
        {"detail number", alertRefusal(400, R"({"detail":7})"), QStringLiteral("7")},
        {"null detail", alertRefusal(400, R"({"detail":null})"), fallback},
        {"no detail", alertRefusal(400, R"({"message":"nope"})"), fallback},
        {"plain text body", alertRefusal(502, "Bad gateway"), fallback},
        {"json list body", alertRefusal(400, R"(["detail"])"), fallback},
        {"time-out without an answer",
         std::make_exception_ptr(DioException(DioErrorKind::ReceiveTimeout, HttpRequest{}, QStringLiteral("timeout"))),
         fallback},
        {"another failure", std::make_exception_ptr(std::runtime_error("{\"detail\":\"x\"}")), fallback},
        {"no failure", std::exception_ptr{}, fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automationErrorText(c.error, fallback), c.expected) << c.name;
}

class AlertUrlDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        overlays = new OverlayHost(window.get());
        snacks = std::make_unique<SnackBarHost>(overlays);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    std::unique_ptr<SnackBarHost> snacks;
};

TEST_F(AlertUrlDialogTest, ShowsUrlAndMaskedTokenAndClosesOnlyWithDone)
{
    auto shown = showAlertUrlDialog(window.get(), WebhookSecret{QStringLiteral("tok-secret"),
                                                                QStringLiteral("https://api.example/hooks/t1"), 7319});
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
    ASSERT_EQ(routes.size(), 1);
    PanelRoute* route = routes.first();
    auto* panel = dynamic_cast<AdaptivePanel*>(route->content());
    ASSERT_NE(panel, nullptr);

    const QList<CopyField*> fields = route->findChildren<CopyField*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->label(), QStringLiteral("URL"));
    EXPECT_EQ(fields[0]->value(), QStringLiteral("https://api.example/hooks/t1"));
    EXPECT_FALSE(fields[0]->isSecret());
    EXPECT_EQ(fields[1]->label(), QStringLiteral("Token"));
    EXPECT_EQ(fields[1]->value(), QStringLiteral("tok-secret"));
    EXPECT_TRUE(fields[1]->valueWidget()->property(CopyField::kAnalyticsMaskProperty).toBool());

    QStringList texts;
    for (const QLabel* label : route->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Alert URL")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Copy the token now: it is shown only once. Send alerts to this URL with an \"Authorization: Bearer "
        "<token>\" header and a JSON body that includes issue_key.")));
    // The version is not shown anywhere.
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("7319"))) << text.toStdString();

    QTest::keyClick(route, Qt::Key_Escape);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(route->isFinished());

    QTest::mouseClick(route->findChild<AppButton*>(QStringLiteral("oneTimeSecretDone")), Qt::LeftButton);
    test::waitForTask(std::move(shown));
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
}

} // namespace
} // namespace tolvik
