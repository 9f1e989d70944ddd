#include "widgets/alerts/banner_reply_window.h"

#include "providers/notifications/notification_actions.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/control_test_support.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

class ReplyWindowTransport final : public NotificationActionTransport
{
public:
    QStringList sent;
    bool fail = false;
    QCoro::Task<void> send(QString, SendPermit, QString roomId, QString text) override
    {
        if (fail)
            throw std::runtime_error("unreachable");
        sent << roomId + QLatin1Char('|') + text;
        co_return;
    }
    QCoro::Task<void> markRead(QString, SendPermit) override { co_return; }
    QCoro::Task<void> mute(QString, SendPermit) override { co_return; }
};

TEST(BannerReplyWindowTest, SendsTheReplyForTheBannersRoomAndRecipientAndClosesOnlyWhenSent)
{
    test::ThemeGuard theme;
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    NotificationActionsEnv env;
    env.prefs = &prefs;
    env.signedInUserId = [] { return std::optional<QString>(); };
    NotificationActions::setEnvForTesting(std::move(env));
    auto transport = std::make_shared<ReplyWindowTransport>();
    NotificationActions::attachApp(transport);

    transport->fail = true;
    QPointer<BannerReplyWindow> window = BannerReplyWindow::open(QStringLiteral("chat:r1:m1:t1:ada"), 0);
    window->editor()->setPlainText(QStringLiteral("  on my way  "));
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    auto* failure = window->findChild<QLabel*>(QStringLiteral("banner-reply-failure"));
    ASSERT_TRUE(test::pumpUntil([&] { return failure->isVisible(); }));
    EXPECT_EQ(failure->text(), QStringLiteral("Couldn't send your reply."));
    EXPECT_TRUE(window->isVisible());

    transport->fail = false;
    QTest::mouseClick(window->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isNull(); })) << "closed and deleted once sent";
    EXPECT_EQ(transport->sent, QStringList{"r1|on my way"});
    NotificationActions::resetForTesting();
}

} // namespace
} // namespace tolvik
