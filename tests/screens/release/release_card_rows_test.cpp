#include "screens/release/release_card_rows.h"

#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "models/chat/messages/chat_message.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_side_slot.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

namespace tolvik {
namespace {

ChatMessage releaseRowsCardMessage()
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.messageType = MessageType::system;
    message.metadata = Json{{"release_card",
                             Json{{"v", 1},
                                  {"sha", "0123456789abcdef0123456789abcdef01234567"},
                                  {"status", "go"},
                                  {"stages", Json::array()}}}};
    return message;
}

struct ReleaseRowsWindow
{
    explicit ReleaseRowsWindow(bool cardsFeatureOpen)
        : scope(root, {featurePolicyDecisionProvider.overrideWith([cardsFeatureOpen](StateContainer& c,
                                                                                      const AppFeature& feature) {
              return ComputedNotifier<FeaturePolicyDecision>::create(c, [cardsFeatureOpen, feature](Watch&) {
                  return cardsFeatureOpen && feature == AppFeature::releaseFlowCards
                      ? FeaturePolicyDecision::open()
                      : FeaturePolicyDecision::closedByRelease();
              });
          })})
    {
    }
    StateContainer root;
    StateContainer scope;
    QWidget context;
};

// The transcript draws release cards only through the rows the release feature lends it.
TEST(ReleaseCardRowsTest, TranscriptDrawsCardsOnlyOnceTheReleaseFeatureInstallsThem)
{
    ReleaseRowsWindow window(true);
    const ChatMessage card = releaseRowsCardMessage();
    EXPECT_FALSE(releaseCardsShown(window.scope));
    EXPECT_EQ(releaseCardRowIn(window.scope, card, &window.context), nullptr);

    installReleaseCardRows(window.scope);
    EXPECT_TRUE(releaseCardsShown(window.scope));
    std::unique_ptr<QWidget> row(releaseCardRowIn(window.scope, card, &window.context));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("release-card-row"));
    EXPECT_EQ(releaseReviewCardRowIn(window.scope, card, &window.context), nullptr) << "no review in the message";

    ChatMessage deleted = card;
    deleted.isDeleted = true;
    EXPECT_EQ(releaseCardRowIn(window.scope, deleted, &window.context), nullptr);
    ChatMessage plain = card;
    plain.metadata.reset();
    EXPECT_EQ(releaseCardRowIn(window.scope, plain, &window.context), nullptr);
}

TEST(ReleaseCardRowsTest, InstalledRowsStayOffWhileTheFeatureIsClosed)
{
    ReleaseRowsWindow window(false);
    installReleaseCardRows(window.scope);
    EXPECT_FALSE(releaseCardsShown(window.scope));
    EXPECT_EQ(releaseCardRowIn(window.scope, releaseRowsCardMessage(), &window.context), nullptr);
}

} // namespace
} // namespace tolvik
