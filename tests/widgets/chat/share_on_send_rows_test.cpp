#include "widgets/chat/composer/share_on_send_rows.h"

#include "providers/chat/composer/share_on_send_controller.h"
#include "screens/chat/composer/message_input.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

UnreadableLink shareRowsLink(const QString& kind, const QString& id, std::optional<QString> title, qint64 missing,
                             bool canShare)
{
    UnreadableLink link;
    link.kind = kind;
    link.id = id;
    link.title = std::move(title);
    link.missing = missing;
    link.canShare = canShare;
    if (canShare)
        link.audience = UnreadableLinkAudience{QStringLiteral("room"), QStringLiteral("Everyone in this room"), true};
    return link;
}

TEST(ShareOnSendRows, SentenceCountsReadersAndOffersSharingWhereAllowed)
{
    EXPECT_EQ(ShareOnSendRows::rowSentence(
                  shareRowsLink(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Plan"), 11, true)),
              QStringLiteral("11 people here can't open “Plan” · Share it with everyone in this room when I send"));
    EXPECT_EQ(ShareOnSendRows::rowSentence(
                  shareRowsLink(QStringLiteral("document"), QStringLiteral("d1"), std::nullopt, 1, false)),
              QStringLiteral("One person here can't open a link in this message"));
}

TEST(ShareOnSendRows, RowsFollowTheControllerAndTheSwitchStoresTheChoice)
{
    test::FakeClock clock;
    ShareOnSendController controller([](QString, QString) -> QCoro::Task<QList<UnreadableLink>> {
        co_return QList<UnreadableLink>{
            shareRowsLink(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Plan"), 11, true),
            shareRowsLink(QStringLiteral("document"), QStringLiteral("d1"), std::nullopt, 2, false)};
    });
    // Inside a shown composer, as in the app: the rows show themselves only with links.
    QWidget composer;
    ShareOnSendRows& rows = *new ShareOnSendRows(&composer);
    bindShareOnSendRows(rows, &controller);
    composer.show();
    EXPECT_FALSE(rows.isVisible());

    const QString text = QStringLiteral("@[task:t1:Plan] and @[doc:d1:Spec]");
    controller.update(text, QStringLiteral("r1"));
    clock.advanceMs(600);
    ASSERT_TRUE(test::pumpUntil([&rows] { return rows.isVisible(); }));
    ASSERT_NE(rows.findChild<QWidget*>(QStringLiteral("share-on-send-task:t1")), nullptr);
    QWidget* document = rows.findChild<QWidget*>(QStringLiteral("share-on-send-document:d1"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->findChild<AppSwitch*>(), nullptr) << "a link that cannot be shared has no switch";

    auto* toggle = rows.findChild<QWidget*>(QStringLiteral("share-on-send-task:t1"))->findChild<AppSwitch*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->value());
    Q_EMIT toggle->toggled(false);
    EXPECT_TRUE(controller.shareFor(text).isEmpty());

    // Removing the links hides the rows at once; a private or e-mail draft shows none.
    controller.update(QStringLiteral("nothing linked"), QStringLiteral("r1"));
    test::drainEvents();
    EXPECT_FALSE(rows.isVisible());
    controller.update(text, QStringLiteral("r1"));
    clock.advanceMs(600);
    ASSERT_TRUE(test::pumpUntil([&rows] { return rows.isVisible(); }));
    rows.setSuppressed(true);
    EXPECT_FALSE(rows.isVisible());
}

} // namespace
} // namespace tolvik
