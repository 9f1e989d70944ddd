#include "galleries/rooms/room_shared_items_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/room_info_reads.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "screens/room_info/groups_in_common_section.h"
#include "screens/room_info/room_media_section.h"
#include "screens/room_info/starred_messages_section.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

const char* const kSharedGalleryMe = "u-me";
const char* const kSharedGalleryRoom = "pending-room:gallery"; // never asks the backend

// A few coloured pictures of the viewer's own, written once to the temporary folder.
QString sharedGalleryPicture(int index)
{
    static const QColor hues[] = {QColor(0x4f, 0x7c, 0xac), QColor(0xd9, 0x8c, 0x3f), QColor(0x5a, 0x9e, 0x6f),
                                  QColor(0x9b, 0x59, 0xb6), QColor(0xc0, 0x39, 0x2b)};
    const QString folder = QDir::temp().filePath(QStringLiteral("tolvik-gallery-media"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("shared-%1.png").arg(index));
    if (!QFile::exists(path)) {
        QImage image(240, 240, QImage::Format_RGB32);
        image.fill(hues[index % 5]);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hues[(index + 2) % 5]);
        painter.drawEllipse(QRectF(40 + index * 12, 60, 120, 120));
        painter.end();
        image.save(path);
    }
    return path;
}

RoomMediaRowLists sharedGalleryMedia()
{
    RoomMediaRowLists rows;
    for (int i = 0; i < 5; ++i)
        rows.files.push_back(Json{{"id", "p" + std::to_string(i)},
                                  {"file_url", sharedGalleryPicture(i)},
                                  {"message_type", i == 1 ? "video" : "image"},
                                  {"user_id", kSharedGalleryMe},
                                  {"sender_name", "Ada Quill"},
                                  {"created_at", "2025-03-04T09:30:00Z"}});
    rows.files.push_back(Json{{"id", "d1"}, {"file_url", "https://127.0.0.1:1/q1.pdf"}, {"file_name", "Q1 report.pdf"},
                              {"file_size", 1288490}, {"message_type", "file"}, {"sender_name", "Bo Lind"},
                              {"created_at", "2025-03-02T12:00:00Z"}});
    rows.files.push_back(Json{{"id", "d2"}, {"file_url", "https://127.0.0.1:1/plan.xlsx"}, {"file_name", "Plan.xlsx"},
                              {"file_size", 18230}, {"message_type", "file"}, {"sender_name", "Ada Quill"},
                              {"created_at", "2025-02-27T08:15:00Z"}});
    rows.files.push_back(Json{{"id", "d3"}, {"file_url", "https://127.0.0.1:1/notes"}, {"file_name", ""},
                              {"message_type", "file"}, {"created_at", "2025-02-20T08:15:00Z"}});
    rows.texts.push_back(Json{{"id", "t1"},
                              {"content", "Specs: https://docs.tolvik.test/specs and the board http://board.test/q1"},
                              {"sender_name", "Bo Lind"},
                              {"created_at", "2025-03-03T16:40:00Z"}});
    rows.texts.push_back(Json{{"id", "t2"}, {"content", "https://a-very-long-address.test/with/a/path/that/goes/on/and/on?x=1"},
                              {"sender_name", "Ada Quill"}, {"created_at", "2025-03-01T10:00:00Z"}});
    return rows;
}

std::vector<Json> sharedGalleryStarred()
{
    return {Json{{"message_id", "s1"},
                 {"chat_messages", {{"sender_name", "Bo Lind"}, {"content", "Launch moves to Thursday, 10:00."},
                                    {"message_type", "text"}, {"created_at", "2025-03-04T09:30:00Z"}}}},
            Json{{"message_id", "s2"},
                 {"chat_messages", {{"sender_name", "Ada Quill"}, {"content", ""}, {"message_type", "image"},
                                    {"created_at", "2025-03-02T14:05:00Z"}}}},
            Json{{"message_id", "s3"}, {"chat_messages", "not a map"}}};
}

std::vector<Json> sharedGalleryGroups()
{
    return {Json{{"id", "g1"}, {"name", "Design crit"}, {"member_count", 6}},
            Json{{"id", "g2"}, {"name", "Untitled Chat"}, {"member_count", 2}},
            Json{{"id", "g3"}, {"title", "Launch"}, {"member_count", 1}},
            Json{{"id", kSharedGalleryRoom}, {"name", "This room"}, {"member_count", 2}}};
}

QCoro::Task<RoomMediaRowLists> sharedGalleryReadMedia(bool fail)
{
    if (fail)
        throw std::runtime_error("offline");
    co_return sharedGalleryMedia();
}

QCoro::Task<std::vector<Json>> sharedGalleryReadStarred()
{
    co_return sharedGalleryStarred();
}

QCoro::Task<std::vector<Json>> sharedGalleryReadGroups()
{
    co_return sharedGalleryGroups();
}

} // namespace

RoomSharedItemsGallery::RoomSharedItemsGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("room-shared-items-gallery"));
    resize(400, 520);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    const bool fail = look == QLatin1String("media_failed");
    // The failed look still has the room's loaded messages to show.
    QList<ChatMessage> loaded;
    if (fail) {
        for (int i = 0; i < 2; ++i) {
            ChatMessage message;
            message.id = QStringLiteral("l%1").arg(i);
            message.roomId = QString::fromLatin1(kSharedGalleryRoom);
            message.senderId = QString::fromLatin1(kSharedGalleryMe);
            message.messageType = MessageType::image;
            message.fileUrl = sharedGalleryPicture(i + 2);
            message.createdAt = Instant::fromSeconds(1740000000 + i);
            loaded.append(message);
        }
    }
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            ownUserIdProvider.overrideWithValue(std::optional<QString>(QString::fromLatin1(kSharedGalleryMe))),
            roomMessagesProvider.overrideWith([loaded](StateContainer& c, const QString&) {
                return ComputedNotifier<MessageList>::create(c, [loaded](Watch&) { return MessageList{loaded}; });
            }),
            starredMessagesProvider.overrideWith([](StateContainer&, const QString& id) {
                return std::make_unique<StarredMessagesNotifier>(id, [](const QString&) {
                    return QList<QPointer<StarredMessagesNotifier>>();
                });
            }),
            roomMediaReaderProvider.overrideWithValue(
                std::make_shared<const RoomMediaReader>([fail](QString) { return sharedGalleryReadMedia(fail); })),
            starredRowsReaderProvider.overrideWithValue(
                std::make_shared<const StarredRowsReader>([](QString) { return sharedGalleryReadStarred(); })),
            commonGroupsReaderProvider.overrideWithValue(
                std::make_shared<const CommonGroupsReader>([](QString) { return sharedGalleryReadGroups(); })),
        });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 16);
    const QString room = QString::fromLatin1(kSharedGalleryRoom);
    if (look == QLatin1String("starred")) {
        column->addWidget(new StarredMessages(*_state, room, [](const QString&) {}, this));
    } else if (look == QLatin1String("groups")) {
        column->addWidget(new GroupsInCommon(*_state, QStringLiteral("u-bo"), room, [](const QString&) {}, this));
    } else {
        auto* media = new RoomMediaSection(*_state, room, this);
        if (look == QLatin1String("links"))
            media->setSubTab(RoomMediaSection::SubTab::links);
        else if (look == QLatin1String("docs"))
            media->setSubTab(RoomMediaSection::SubTab::docs);
        column->addWidget(media);
    }
    column->addStretch(1);
}

RoomSharedItemsGallery::~RoomSharedItemsGallery() = default;

} // namespace tolvik
