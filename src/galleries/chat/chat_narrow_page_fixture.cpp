#include "galleries/chat/chat_narrow_page_fixture.h"

#include "galleries/chat/chat_room_fixture.h"
#include "galleries/chat/chats_sidebar_fixture.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "widgets/routing/navigator.h"

#include <QVBoxLayout>

namespace tolvik {

ChatNarrowPageFixture::ChatNarrowPageFixture() : _state(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("chat_narrow_page_fixture"));
    constexpr int kNarrowFixtureWidth = 420;
    resize(kNarrowFixtureWidth, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new Navigator(this);
    column->addWidget(navigator);
    navigator->setRoot(new ChatsSidebarFixture(false));
    // The fixture's room is already the selected one; nothing is handed back.
    ChatDetailPageHooks hooks;
    hooks.content = [](const QString&) { return new ChatRoomFixture(kNarrowFixtureWidth); };
    hooks.selectedChat = [] { return std::optional<QString>(QStringLiteral("r-launch")); };
    hooks.selectChat = [](const QString&) {};
    hooks.releaseSelection = [](const QString&, const std::optional<QString>&) {};
    hooks.slideIn = false;
    ChatDetailPage::open(*navigator, *_state, QStringLiteral("r-launch"), std::move(hooks));
}

ChatNarrowPageFixture::~ChatNarrowPageFixture() = default;

} // namespace tolvik
