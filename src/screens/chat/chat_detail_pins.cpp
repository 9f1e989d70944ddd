// The room's pinned messages under the header: the bar, always there, and
// the panel the header's pinned button opens and closes.
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_header_area.h"

#include "providers/chat/holder/chat_notifier.h"
#include "core/links/internal_links.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/room/pinned_message_bar.h"
#include "screens/chat/views/room/pinned_messages_panel.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {
constexpr int kChatDetailUnpinFailedMs = 3000;
} // namespace

PinnedMessagesPanel* RoomHeaderArea::pinnedPanel() const
{
    return static_cast<PinnedMessagesPanel*>(_pinnedPanel.data());
}

QWidget* RoomHeaderArea::buildPinnedViews(QWidget* parent)
{
    auto* home = new QWidget(parent);
    home->setObjectName(QStringLiteral("room_pinned_slot"));
    _pinnedHome = new QVBoxLayout(home);
    _pinnedHome->setContentsMargins(0, 0, 0, 0);
    _pinnedHome->setSpacing(0);
    _pinnedBar = new PinnedMessageBar(_s.state, home);
    _pinnedHome->addWidget(_pinnedBar);
    connect(_header, &ChatHeader::pinnedToggled, this, &RoomHeaderArea::togglePinnedPanel);
    return home;
}

void RoomHeaderArea::refreshPinnedViews(const ChatRoom& room)
{
    QPointer<ChatDetailScreen> self(&_screen);
    auto jump = [self](const QString& messageId) {
        if (self)
            self->unreadJumps().jumpToMessage(messageId);
    };
    PinnedMessageBarInputs bar;
    bar.roomId = room.id;
    bar.documentId = room.pinnedDocumentId && !room.pinnedDocumentId->isEmpty() ? room.pinnedDocumentId
                                                                                : room.documentId;
    bar.documentName = room.name.value_or(QString());
    bar.onJumpToMessage = jump;
    bar.onOpenLink = [area = QPointer<RoomHeaderArea>(this)](const QString& link) {
        if (area)
            area->openBodyLink(link);
    };
    bar.notice = _s.env.notice;
    _pinnedBar->setInputs(std::move(bar));
    if (!_pinnedPanel)
        return;
    PinnedMessagesPanelInputs panel = pinnedPanel()->inputs();
    panel.roomId = room.id;
    panel.participants = _screen.participantsFor(room);
    pinnedPanel()->setInputs(std::move(panel));
}

void RoomHeaderArea::togglePinnedPanel()
{
    if (_pinnedPanel) {
        _pinnedPanel->hide();
        _pinnedPanel->deleteLater();
        _pinnedPanel = nullptr;
        return;
    }
    if (!_s.shown)
        return;
    QPointer<ChatDetailScreen> self(&_screen);
    PinnedMessagesPanelInputs inputs;
    inputs.roomId = _s.shown->id;
    inputs.participants = _screen.participantsFor(*_s.shown);
    inputs.onJumpToMessage = [self](const QString& messageId) {
        if (self)
            self->unreadJumps().jumpToMessage(messageId);
    };
    QPointer<RoomHeaderArea> area(this);
    inputs.onUnpin = [area](const QString& messageId) {
        if (area)
            area->unpinFromPanel(messageId);
    };
    inputs.onClose = [area] {
        if (area && area->_pinnedPanel)
            area->togglePinnedPanel();
    };
    auto* panel = new PinnedMessagesPanel(_s.state, std::move(inputs), _s.env.pinnedMessages, _pinnedHome->parentWidget());
    _pinnedPanel = panel;
    _pinnedHome->insertWidget(0, panel);
}

void RoomHeaderArea::unpinFromPanel(const QString& messageId)
{
    if (!_screen.hasChatHolder())
        return;
    QPointer<RoomHeaderArea> self(this);
    QPointer<ChatNotifier> holder(&ChatNotifier::of(_s.state));
    spawn(
        [](QPointer<RoomHeaderArea> area, QPointer<ChatNotifier> chat, QString id) -> QCoro::Task<void> {
            if (!chat)
                co_return;
            const bool done = co_await chat->actions().messageCommands().unpinMessage(id);
            if (!done && area)
                area->_s.showNotice(QStringLiteral("Failed to unpin message. Please try again."),
                                    kChatDetailUnpinFailedMs);
        }(self, holder, messageId),
        "unpin from the pinned panel");
}

void RoomHeaderArea::openBodyLink(const QString& link)
{
    // Beside the chat when the layout allows it, else at the item's own page.
    const QString prefix = QStringLiteral("document:");
    if (link.startsWith(prefix)) {
        const QString id = decodedLinkId(link.mid(prefix.size()).trimmed());
        if (id.isEmpty())
            return;
        if (_s.state.read(besideChatOpenerProvider).openBesideChat({LinkedColumnItemKind::document, id}))
            return;
    }
    const std::optional<QString> location = bodyLinkRoute(link);
    auto* router = _screen.window() ? _screen.window()->findChild<RouterView*>() : nullptr;
    if (location && router)
        router->go(*location);
}

} // namespace tolvik
