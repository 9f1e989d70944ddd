#include "screens/chat/composer/composer_mentions.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "utils/logging/logging.h"

#include "providers/search/mention_search.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {
namespace {

// The tasks and documents a composer offers to mention are read as the window's account, not as
// whoever the process signed in last.
TEST(ComposerMentionEntities, AreReadAsTheWindowsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    ChatRoom room;
    room.id = QStringLiteral("r1");
    StateContainer scope(window.state(), std::vector<ProviderOverride>{
                                             selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(room))});
    const QString path = QStringLiteral("/api/entities/mentionable");

    try {
        test::waitForTask(ComposerMentionContext::forWindow(scope).loadEntities());
    } catch (...) {
        // The stand-in may not know the room; who asked is what is checked.
        logCaughtFailure(logCategory("test"), "mentionable entities", QtDebugMsg);
    }
    const auto heard = process.backend()->requestsTo(path);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last().bearerToken(), ada.credentials().currentToken()->toUtf8());
}

// The people a composer searches to mention are searched as whoever is signed in on the window
// at each search: Ada, then Bob after a switch; signed out or once the window is gone, nothing goes.
TEST(ComposerMentionSearch, SearchesAsTheWindowsAccountOfEachSearch)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);
    const ComposerMentionContext context = ComposerMentionContext::forWindow(window->state());
    ASSERT_TRUE(context.makeSearch);
    const std::unique_ptr<MentionSearch> search = context.makeSearch();
    ASSERT_NE(search, nullptr);
    const QString path = QStringLiteral("/api/v1/search");
    // Waits for the search's request to be heard (or a short while, when none should go).
    const auto searchOnce = [&](const QString& query) {
        const qsizetype before = process.backend()->requestsTo(path).size();
        search->update(query);
        process.clock().advanceMs(MentionSearch::kDebounceMs);
        test::pumpUntil([&] { return process.backend()->requestsTo(path).size() > before; }, 300);
    };

    process.backend()->clearRequestLog();
    searchOnce(QStringLiteral("an"));
    EXPECT_TRUE(process.backend()->requestsTo(path).isEmpty());

    window->signIn(ada);
    searchOnce(QStringLiteral("ann"));
    window->signOut();
    window->signIn(bob);
    searchOnce(QStringLiteral("anna"));
    const auto heard = process.backend()->requestsTo(path);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].bearerToken(), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(heard[1].bearerToken(), bob.credentials().currentToken()->toUtf8());

    window.reset();
    process.backend()->clearRequestLog();
    searchOnce(QStringLiteral("annabel"));
    EXPECT_TRUE(process.backend()->requestsTo(path).isEmpty());
}

} // namespace
} // namespace tolvik
