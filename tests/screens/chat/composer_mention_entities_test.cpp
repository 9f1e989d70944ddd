#include "screens/chat/composer/composer_mentions.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "utils/logging/logging.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tolvik
