#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "services/cache/chat_cache_manager.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/room_removals.h"
#include "services/session/account_session.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The window's chat holder outlives the accounts it follows: its per-account services are the
// window's account's at each use, none while signed out, and never a previous account's.
TEST(ChatWindowServices, FollowTheWindowsAccountAndHoldNothingSignedOut)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    ChatNotifier::Options options;
    fillChatNotifierWindowServices(options, window.state());

    EXPECT_EQ(options.mediaPrefetch(), nullptr);
    EXPECT_EQ(options.roomRemovals(), nullptr);
    // Signed out there are no account's caches to empty.
    EXPECT_EQ(options.mediaCaches(), nullptr);

    AccountSession& adas = window.signIn(ada);
    EXPECT_EQ(options.mediaPrefetch(), &MediaPrefetchService::of(adas));
    EXPECT_EQ(options.roomRemovals(), &RoomRemovals::of(adas));
    EXPECT_EQ(options.mediaCaches(), &ChatCacheManager::of(adas));

    window.signOut();
    EXPECT_EQ(options.mediaPrefetch(), nullptr);
    EXPECT_EQ(options.roomRemovals(), nullptr);
    EXPECT_EQ(options.mediaCaches(), nullptr);

    AccountSession& bobs = window.signIn(bob);
    EXPECT_EQ(options.mediaPrefetch(), &MediaPrefetchService::of(bobs));
    EXPECT_EQ(options.roomRemovals(), &RoomRemovals::of(bobs));
    EXPECT_EQ(options.mediaCaches(), &ChatCacheManager::of(bobs));
}

} // namespace
} // namespace tolvik
