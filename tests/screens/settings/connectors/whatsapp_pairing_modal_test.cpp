#include "services/connectors/whatsapp_api_service.h"
#include "providers/connectors/whatsapp_pairing_link.h"
#include "services/http/transport_error.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"
#include "widgets/connectors/whatsapp_qr_image.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tolvik {
namespace {

TEST(WhatsAppPairingTest, FriendlyErrorsByFailure)
{
    const QString generic = QStringLiteral("Something went wrong. Please retry.");
    const QString bridge =
        QStringLiteral("WhatsApp bridge is not running.\nStart it locally with:\ngo run . (in whatsapp-bridge/)");
    struct Case
    {
        std::exception_ptr error;
        QString message;
    };
    const Case cases[] = {
        {std::make_exception_ptr(WhatsAppLinkHttpError(401, Json{{"detail", "expired"}})),
         QStringLiteral("Session expired — please log in again.")},
        {std::make_exception_ptr(WhatsAppLinkHttpError(429, Json::object())),
         QStringLiteral("Too many requests. Wait a moment and retry.")},
        {std::make_exception_ptr(WhatsAppLinkHttpError(500, Json("Internal Server Error"))), generic},
        {std::make_exception_ptr(WhatsAppLinkHttpError(500, Json{{"detail", "Bridge busy"}})), QStringLiteral("Bridge busy")},
        {std::make_exception_ptr(WhatsAppLinkHttpError(400, Json{{"detail", 42}})), QStringLiteral("42")},
        {std::make_exception_ptr(WhatsAppLinkHttpError(502, Json::object())), bridge},
        // A connection failure wins whatever the status says.
        {std::make_exception_ptr(WhatsAppLinkHttpError(401, Json::object(), true)), bridge},
        {std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused"))),
         bridge},
        {std::make_exception_ptr(TransportError(TransportErrorKind::Timeout, false, QStringLiteral("slow"))), generic},
        {std::make_exception_ptr(std::runtime_error("boom")), generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhatsAppPairingModal::friendlyError(c.error), c.message) << c.message.toStdString();
}

TEST(WhatsAppPairingTest, TheQrImageIsTheCodeDarkOnWhite)
{
    const WhatsAppQrModules modules = encodeWhatsAppQr(QStringLiteral("2@Zm9vYmFy,abcdefghijklmnop,qrstuvwxyz=="));
    ASSERT_GE(modules.size, 21);
    // The finder pattern's corner is dark, the gap inside it light.
    EXPECT_TRUE(modules.isDark(0, 0));
    EXPECT_FALSE(modules.isDark(1, 1));
    EXPECT_TRUE(encodeWhatsAppQr(QString()).isEmpty());

    WhatsAppQrImage image;
    EXPECT_EQ(image.size(), QSize(220, 220));
    image.setCode(QStringLiteral("2@Zm9vYmFy"));
    const QImage pixels = image.grab().toImage();
    EXPECT_EQ(pixels.pixelColor(2, 2), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < pixels.height(); y += 2)
        for (int x = 0; x < pixels.width(); x += 2)
            dark += pixels.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
    EXPECT_GT(dark, 200);
}

class WhatsAppPairingFlowTest : public ::testing::Test
{
protected:
    QCoro::Task<std::optional<bool>> open()
    {
        WhatsAppPairingDeps deps;
        deps.link = std::make_shared<WhatsAppPairingLink>(&link);
        deps.events = hand.source();
        deps.onConnect = hand.reconnects();
        deps.invalidateConnection = [this] { ++invalidations; };
        QCoro::Task<std::optional<bool>> shown = WhatsAppPairingModal::show(&window.window, nullptr, std::move(deps));
        test::drainEvents();
        return shown;
    }
    WhatsAppPairingModal* modal() const { return window.window.findChild<WhatsAppPairingModal*>(); }
    void qr(const char* code, std::optional<const char*> at)
    {
        Json data = Json::object();
        if (code)
            data["qr"] = code;
        if (at)
            data["generated_at"] = *at;
        hand.send(QStringLiteral("whatsapp.qr"), data);
        test::drainEvents();
    }
    std::optional<bool> finish(QCoro::Task<std::optional<bool>> shown)
    {
        clock.advanceMs(2000);
        for (int i = 0; i < 20; ++i) {
            clock.advanceMs(100);
            test::drainEvents();
        }
        return test::waitForTask(std::move(shown), 2000);
    }

    test::FakeClock clock;
    test::SnackWindow window;
    test::FakeWhatsAppLink link;
    test::HandWhatsAppEvents hand;
    int invalidations = 0;
};

TEST_F(WhatsAppPairingFlowTest, WaitsShowsTheNewestCodeAndClosesPairedTwoSecondsAfterSuccess)
{
    QCoro::Task<std::optional<bool>> shown = open();
    ASSERT_TRUE(modal());
    EXPECT_EQ(link.connectCalls, 1);
    EXPECT_EQ(modal()->body(), WhatsAppPairingModal::Body::waiting);
    EXPECT_EQ(modal()->bodyText(), QStringLiteral("Waiting for QR…"));
    EXPECT_FALSE(modal()->retryButton()->isVisibleTo(modal()));

    qr("newer", "2026-12-19T12:00:05Z");
    qr("older", "2026-12-19T12:00:01Z");
    EXPECT_EQ(modal()->body(), WhatsAppPairingModal::Body::code);
    EXPECT_EQ(modal()->qr(), QStringLiteral("newer"));
    EXPECT_EQ(modal()->qrImage()->code(), QStringLiteral("newer"));
    qr(nullptr, "2026-12-19T12:00:09Z");
    EXPECT_EQ(modal()->qr(), QStringLiteral("newer"));

    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "connecting"}});
    test::drainEvents();
    EXPECT_EQ(modal()->body(), WhatsAppPairingModal::Body::code);
    EXPECT_EQ(invalidations, 0);

    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    test::drainEvents();
    EXPECT_EQ(modal()->bodyText(), QStringLiteral("Connected!"));
    EXPECT_EQ(invalidations, 1);
    clock.advanceMs(1900);
    test::drainEvents();
    ASSERT_TRUE(modal());
    EXPECT_EQ(finish(std::move(shown)), std::optional<bool>(true));
    EXPECT_EQ(hand.listeners(), 0u);
    EXPECT_EQ(hand.hooks(), 0u);
}

TEST_F(WhatsAppPairingFlowTest, SuccessWhileAnErrorIsShownReplacesItAndStillCloses)
{
    link.connectFailure = std::make_exception_ptr(WhatsAppLinkHttpError(429, Json::object()));
    QCoro::Task<std::optional<bool>> shown = open();
    ASSERT_TRUE(modal());
    EXPECT_EQ(modal()->bodyText(), QStringLiteral("Too many requests. Wait a moment and retry."));
    EXPECT_TRUE(modal()->retryButton()->isVisibleTo(modal()));
    // A code event keeps the message on show.
    qr("2@abc", "1");
    EXPECT_EQ(modal()->body(), WhatsAppPairingModal::Body::error);

    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    test::drainEvents();
    EXPECT_EQ(modal()->bodyText(), QStringLiteral("Connected!"));
    EXPECT_FALSE(modal()->retryButton()->isVisibleTo(modal()));
    EXPECT_EQ(finish(std::move(shown)), std::optional<bool>(true));
}

TEST_F(WhatsAppPairingFlowTest, StartAnswersRetryAndCodesThatRaceTheStart)
{
    // A code that arrives while the start call is out stays; the start's own is ignored.
    link.connectGate.emplace();
    link.connectAnswer = Json{{"qr", "from-start"}};
    QCoro::Task<std::optional<bool>> shown = open();
    EXPECT_EQ(modal()->body(), WhatsAppPairingModal::Body::loading);
    qr("from-event", "5");
    EXPECT_EQ(modal()->body(), WhatsAppPairingModal::Body::code);
    link.connectGate->complete();
    test::drainEvents();
    EXPECT_EQ(modal()->qr(), QStringLiteral("from-event"));

    // After a reconnect the re-read's code shows, and any later event replaces it.
    link.connectGate.reset();
    link.connectAnswer = Json{{"qr", "re-read"}};
    hand.reconnect();
    test::drainEvents();
    EXPECT_EQ(modal()->qr(), QStringLiteral("re-read"));
    qr("older-event", "1");
    EXPECT_EQ(modal()->qr(), QStringLiteral("older-event"));

    // A start answer whose code is not text is a failed start; Retry starts over.
    link.connectAnswer = Json{{"qr", 7}};
    modal()->retryButton()->activate();
    test::drainEvents();
    ASSERT_TRUE(modal()->error());
    EXPECT_EQ(*modal()->error(), QStringLiteral("Something went wrong. Please retry."));
    EXPECT_FALSE(modal()->qr());
    link.connectAnswer = Json{{"status", "active"}};
    modal()->retryButton()->activate();
    test::drainEvents();
    EXPECT_TRUE(modal()->isDone());
    EXPECT_EQ(finish(std::move(shown)), std::optional<bool>(true));
}

TEST_F(WhatsAppPairingFlowTest, ADialogWithoutAHandleOnDesktopWidthsASheetWithOneWhenNarrow)
{
    QCoro::Task<std::optional<bool>> shown = open();
    ASSERT_TRUE(modal());
    auto* panel = qobject_cast<AdaptivePanel*>(PanelRoute::of(modal())->content());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isSheetForm());
    EXPECT_FALSE(panel->handle()->isVisible());
    EXPECT_GT(panel->geometry().top(), 0);
    EXPECT_LT(panel->width(), window.window.width() / 2);
    // Body and title show whole inside the dialog.
    const QRect body(modal()->findChild<QWidget*>(QStringLiteral("whatsapp_pairing_body"))->mapTo(panel, QPoint()),
                     QSize(panel->width(), 240));
    EXPECT_LE(body.bottom(), panel->height());

    window.window.resize(480, 700);
    test::drainEvents();
    EXPECT_TRUE(panel->isSheetForm());
    EXPECT_TRUE(panel->handle()->isVisible());
    EXPECT_EQ(panel->width(), 480);
    EXPECT_EQ(panel->geometry().bottom(), window.window.height() - 1);
    PanelRoute::of(modal())->dismiss();
    EXPECT_EQ(finish(std::move(shown)), std::nullopt);
}

TEST_F(WhatsAppPairingFlowTest, DismissingGivesNoResultAndLaterEventsAreIgnored)
{
    QCoro::Task<std::optional<bool>> shown = open();
    ASSERT_TRUE(modal());
    PanelRoute* route = PanelRoute::of(modal());
    ASSERT_TRUE(route);
    route->dismiss();
    EXPECT_EQ(finish(std::move(shown)), std::nullopt);
    EXPECT_EQ(hand.listeners(), 0u);
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    test::drainEvents();
    EXPECT_EQ(invalidations, 0);
}

} // namespace
} // namespace tolvik
