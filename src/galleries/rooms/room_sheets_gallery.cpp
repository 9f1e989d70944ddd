#include "galleries/rooms/room_sheets_gallery.h"

#include "galleries/kit/gallery_backdrop.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/threads_directory.h"
#include "utils/time/clock.h"
#include "widgets/chat/actions/message_info_sheet.h"
#include "widgets/chat/actions/message_reactions_sheet.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

QList<ChatParticipant> roomSheetsRoster()
{
    QList<ChatParticipant> roster;
    const char* names[][2] = {{"me", "You"}, {"noor", "Noor Haddad"}, {"bob", "Bob Lindqvist"}, {"alice", "Alice Moreau"}};
    for (const auto& n : names) {
        ChatParticipant p;
        p.id = QString::fromLatin1(n[0]);
        p.name = QString::fromUtf8(n[1]);
        roster.append(p);
    }
    ChatParticipant agent;
    agent.id = QStringLiteral("wendo");
    agent.name = QStringLiteral("Wendo");
    agent.actorKind = QStringLiteral("agent");
    roster.append(agent);
    return roster;
}

// A few transcript lines under which a sheet opens once the page shows.
class RoomSheetsGalleryPage : public GalleryBackdrop
{
public:
    explicit RoomSheetsGalleryPage(std::function<void(QWidget*)> open) : _open(std::move(open))
    {
        setObjectName(QStringLiteral("room_sheets_gallery"));
        resize(900, 700);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        addConversationLines(column, {"Noor: Launch checklist is done.", "Bob: Great work, everyone!",
                                      "You: Shipping it after lunch."});
        column->addStretch(1);
        hostOverlays();
    }

protected:
    void afterShown() override
    {
        if (_opened)
            return;
        _opened = true;
        _open(this);
    }

private:
    std::function<void(QWidget*)> _open;
    bool _opened = false;
};

} // namespace

std::unique_ptr<QWidget> createReactionsSheetGallery()
{
    return std::make_unique<RoomSheetsGalleryPage>([](QWidget* page) {
        MessageReactionsSheetInputs in;
        in.reactions.insert(QStringLiteral("👍"), {QStringLiteral("noor"), QStringLiteral("me"), QStringLiteral("bob")});
        in.reactions.insert(QStringLiteral("🎉"), {QStringLiteral("alice")});
        in.reactions.insert(QStringLiteral("❤"), {QStringLiteral("me"), QStringLiteral("gone")});
        in.participants = roomSheetsRoster();
        in.currentUserId = QStringLiteral("me");
        MessageReactionsSheet::show(page, std::move(in));
    });
}

std::unique_ptr<QWidget> createMessageInfoGallery(bool failed)
{
    return std::make_unique<RoomSheetsGalleryPage>([failed](QWidget* page) {
        MessageInfoSheetInputs in;
        in.roomId = QStringLiteral("launch");
        in.message.id = QStringLiteral("m1");
        in.members = roomSheetsRoster();
        in.viewerId = QStringLiteral("me");
        const Instant now = Clock::instance().now();
        in.load = [failed, now]() -> QCoro::Task<std::optional<MessageReceiptInfo>> {
            return [](bool fail, Instant at) -> QCoro::Task<std::optional<MessageReceiptInfo>> {
                if (fail)
                    co_return std::nullopt;
                MessageReceiptInfo info;
                info.deliveredAt.insert(QStringLiteral("noor"), at.plusMillis(-3600000));
                info.deliveredAt.insert(QStringLiteral("bob"), at.plusMillis(-3500000));
                info.reads.append(MessageReadReceipt{QStringLiteral("bob"), at.plusMillis(-600000)});
                co_return info;
            }(failed, now);
        };
        MessageInfoSheet::show(page, std::move(in));
    });
}

namespace {

class ThreadsDirectoryGallery : public QWidget
{
public:
    ThreadsDirectoryGallery()
    {
        setObjectName(QStringLiteral("threads_directory_gallery"));
        resize(420, 640);
        const ChatRoom room = chatFixtureGroupRoom(QStringLiteral("launch"), QStringLiteral("Launch"));
        QList<ChatRoom> rooms{room};
        const char* names[] = {"Press kit", "Venue", "Catering", "Guest list"};
        int n = 0;
        for (const char* name : names) {
            rooms.append(chatFixtureGroupRoom(QStringLiteral("t%1").arg(++n), QString::fromUtf8(name), room.id));
        }
        _state.read(roomsNotifierProvider).setRooms(rooms);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ThreadsDirectory(_state, room, this));
    }
    // The rows read the state until they go: they leave before it does.
    ~ThreadsDirectoryGallery() override
    {
        qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    }

private:
    StateContainer _state;
};

} // namespace

std::unique_ptr<QWidget> createThreadsDirectoryGallery()
{
    return std::make_unique<ThreadsDirectoryGallery>();
}

} // namespace tolvik
