#include "galleries/chat/chat_header_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/room/chat_header.h"
#include "widgets/panels/adaptive_layout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatParticipant headerGalleryPerson(const QString& id, const QString& name)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    person.actorKind = QStringLiteral("user");
    return person;
}

QLabel* headerGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(12, 14, 12, 4);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

} // namespace

ChatHeaderGallery::ChatHeaderGallery() : _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("chat_header_gallery"));
    resize(1100, 720);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(ground);

    const ChatRoom launch = chatFixtureGroupRoom(QStringLiteral("launch"), QStringLiteral("Launch"));
    ChatRoom busy = chatFixtureGroupRoom(QStringLiteral("t1"), QStringLiteral("Press kit"), launch.id);
    busy.unreadCount = 120;
    ChatRoom quiet = chatFixtureGroupRoom(QStringLiteral("t2"), QStringLiteral("Venue"), launch.id);
    quiet.unreadCount = 4;
    ChatRoom nested = chatFixtureGroupRoom(QStringLiteral("t3"), QStringLiteral("Printer quotes"), busy.id);
    nested.createdBy = QStringLiteral("me");
    nested.inheritsMembership = false;
    _root->read(roomsNotifierProvider).setRooms({launch, busy, quiet, nested});

    const QList<ChatParticipant> people{
        headerGalleryPerson(QStringLiteral("me"), QStringLiteral("Me")),
        headerGalleryPerson(QStringLiteral("z"), QStringLiteral("Zed")),
        headerGalleryPerson(QStringLiteral("b"), QStringLiteral("Bob")),
        headerGalleryPerson(QStringLiteral("a"), QStringLiteral("alice")),
        headerGalleryPerson(QStringLiteral("p"), QStringLiteral("+15551234")),
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto add = [this, column](const QString& caption, ChatPane pane, ChatHeaderInputs inputs,
                              std::optional<double> viewport = std::nullopt) {
        _scopes.push_back(std::make_unique<StateContainer>(
            *_root, std::vector<ProviderOverride>{
                        chatPaneProvider.overrideWith(
                            [pane](StateContainer&) { return std::make_unique<ValueNotifier<ChatPane>>(pane); }),
                        chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                    }));
        column->addWidget(headerGalleryCaption(caption, this));
        auto* host = new QWidget(this);
        declareViewportWidth(host, viewport);
        auto* line = new QVBoxLayout(host);
        line->setContentsMargins(0, 0, 0, 0);
        auto* header = new ChatHeader(*_scopes.back(), host);
        line->addWidget(header);
        header->setInputs(std::move(inputs));
        column->addWidget(host);
    };

    ChatHeaderInputs group;
    group.room = launch;
    group.participants = people;
    group.pinnedCount = 3;
    group.upcomingMeetings = 1;
    group.loadState = ChatLoadState::loadedNonEmpty;
    add(QStringLiteral("Main pane"), ChatPane::primary, group);
    ChatHeaderInputs searching = group;
    searching.isSearchOpen = true;
    searching.isStartingCall = true;
    add(QStringLiteral("Searching, placing a call"), ChatPane::primary, searching);
    add(QStringLiteral("Narrow window (folded)"), ChatPane::primary, group, 700);

    ChatHeaderInputs thread;
    thread.room = busy;
    thread.loadState = ChatLoadState::loadedNonEmpty;
    add(QStringLiteral("Thread beside its room"), ChatPane::secondary, thread);
    ChatHeaderInputs deeper;
    deeper.room = nested;
    deeper.loadState = ChatLoadState::loadedNonEmpty;
    add(QStringLiteral("Private thread of a thread, main pane"), ChatPane::primary, deeper);

    ChatHeaderInputs rail = group;
    rail.isOnCall = true;
    add(QStringLiteral("Chat rail, already on a call"), ChatPane::rail, rail);

    ChatHeaderInputs embed;
    embed.room = chatFixtureGroupRoom(QStringLiteral("embed"), QStringLiteral("Support desk"));
    embed.room.type = ChatRoomType::embed;
    embed.room.embed = EmbedRoomInfo{};
    embed.room.embed->members = 14;
    add(QStringLiteral("Embed room"), ChatPane::primary, embed);

    ChatHeaderInputs standalone;
    standalone.room =
        chatFixtureGroupRoom(QStringLiteral("pending-standalone:1"), QStringLiteral("New thread"), launch.id);
    standalone.room.isPending = true;
    add(QStringLiteral("Pending standalone thread"), ChatPane::secondary, standalone);
    column->addStretch(1);
}

ChatHeaderGallery::~ChatHeaderGallery()
{
    // The headers go before the state they read.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
