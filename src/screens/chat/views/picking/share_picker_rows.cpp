#include "screens/chat/views/picking/share_picker_rows.h"

#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/room_list_preview.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_sender_labels.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/chat/transcript/pick_mark.h"
#include "widgets/people/person_avatar.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>

namespace tolvik {

namespace {

constexpr int kSharePickerAvatarPixels = 104;

QImage sharePickerAvatarDecoded(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    // Decoded at 104 by 104 at most: large photos shrink, small ones stay.
    if (image.width() > kSharePickerAvatarPixels || image.height() > kSharePickerAvatarPixels)
        image = image.scaled(kSharePickerAvatarPixels, kSharePickerAvatarPixels, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

QCoro::Task<void> sharePickerAvatarFill(ProfileImageLoad images, QPointer<ChatListAvatar> avatar,
                                        std::optional<QString> url)
{
    const std::optional<QImage> image = co_await profileAvatarImage(std::move(images), std::move(url));
    if (avatar && image)
        avatar->setImage(*image);
}

// The sender label of the room's last message, read once. The roster comes
// from the window's chat holder only when it exists already.
QString sharePickerSenderLabel(StateContainer& state, const ChatRoom& room)
{
    const bool hasChat = state.contains(chatProvider);
    auto label = ComputedNotifier<QString>::create(state, [room, hasChat](Watch& w) {
        const QList<ChatParticipant> roster =
            hasChat ? w.watch(chatParticipantsByRoomProvider(room.id)) : QList<ChatParticipant>{};
        return roomSenderLabel(w, room, roster);
    });
    const QString value = label->state();
    label->dispose();
    return value;
}

ChatListRowConfig sharePickerChatConfig(StateContainer& state, SharePickerChatRowInputs& inputs)
{
    const ChatRoom& room = inputs.room;
    ChatListRowConfig config;
    config.leading = sharePickerRoomAvatar(sharePickerProfileImages(state), inputs.avatarUrl, inputs.name, room);
    config.title = inputs.name;
    config.mirror = room.mirror;
    const QString sender = sharePickerSenderLabel(state, room);
    config.preview = chatListPreview(room, inputs.currentUserId,
                                     sender.isEmpty() ? std::nullopt : std::optional<QString>(sender));
    config.time = formatRelativeTime(room.lastMessageAt.value_or(room.createdAt), Clock::instance().now(),
                                     RelativeTimeStyle::compact);
    config.threadToggle = inputs.threadToggle;
    config.unreadCount = static_cast<int>(room.unreadCount);
    config.mentionCount = static_cast<int>(room.unreadMentionCount);
    config.pinned = false;
    config.muted = ChatRoomExtensions::isMuted(room);
    config.trailing = new SelectionCircle(inputs.selected);
    config.selected = inputs.selected;
    config.active = false;
    return config;
}

ThreadListRowOptions sharePickerThreadOptions(const ChatRoom& thread, bool selected, std::function<void()> onTap)
{
    ThreadListRowOptions options;
    options.thread = thread;
    options.onTap = std::move(onTap);
    options.indented = true;
    options.selectionCircle = new SelectionCircle(selected);
    options.selected = selected;
    options.active = false;
    return options;
}

ChatListRowConfig sharePickerMemberConfig(StateContainer& state, SharePickerMemberRowInputs& inputs)
{
    QString name = inputs.name;
    if (const std::optional<User> cached = state.read(userCacheProvider).state().find(inputs.userId)) {
        if (!cached->displayName.trimmed().isEmpty())
            name = cached->displayName.trimmed();
    }
    PersonAvatarConfig avatar;
    avatar.name = name;
    avatar.id = inputs.userId;
    avatar.avatarUrl = inputs.avatarUrl.value_or(QString());
    avatar.size = PersonAvatarSize::lg;
    ChatListRowConfig config;
    config.leading = new PersonAvatar(avatar);
    config.title = name;
    config.preview = QStringLiteral("New conversation");
    config.trailing = new SelectionCircle(inputs.selected);
    config.selected = inputs.selected;
    return config;
}

} // namespace

ProfileImageLoad sharePickerProfileImages(StateContainer& state)
{
    return [window = QPointer<StateContainer>(&state)](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        if (!window)
            co_return std::nullopt;
        co_return co_await window->read(chatAccountCallsProvider).profileImage(std::move(url));
    };
}

QCoro::Task<std::optional<QImage>> profileAvatarImage(ProfileImageLoad images, std::optional<QString> avatarUrl)
{
    if (!images || !avatarUrl || avatarUrl->isEmpty())
        co_return std::nullopt;
    const std::optional<QByteArray> bytes = co_await images(*avatarUrl);
    if (!bytes)
        co_return std::nullopt;
    const QImage image = sharePickerAvatarDecoded(*bytes);
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

QWidget* sharePickerRoomAvatar(ProfileImageLoad images, const std::optional<QString>& avatarUrl, const QString& name,
                               const ChatRoom& room)
{
    ChatListAvatarConfig config;
    config.imageUrl = avatarUrl && !avatarUrl->isEmpty() ? avatarUrl : std::nullopt;
    config.initial = chatListInitial(name);
    config.isAgent = room.type == ChatRoomType::assistant;
    config.isMail = room.type == ChatRoomType::mail || room.mailAggregationType.has_value();
    auto* avatar = new ChatListAvatar(config);
    if (config.imageUrl)
        spawn(sharePickerAvatarFill(std::move(images), avatar, config.imageUrl), "share picker avatar");
    return avatar;
}

SharePickerChatRow::SharePickerChatRow(StateContainer& state, SharePickerChatRowInputs inputs, QWidget* parent)
    : ChatListRow(sharePickerChatConfig(state, inputs), parent)
{
    setObjectName(QStringLiteral("share-picker-chat-row"));
    if (inputs.onTap)
        connect(this, &ChatListRow::tapped, this, std::move(inputs.onTap));
}

SharePickerThreadRow::SharePickerThreadRow(StateContainer& state, const ChatRoom& thread, bool selected,
                                           std::function<void()> onTap, QWidget* parent)
    : ThreadListRow(state, sharePickerThreadOptions(thread, selected, std::move(onTap)), parent)
{
    setObjectName(QStringLiteral("share-picker-thread-row"));
}

double sharePickerMemberOpacity(bool dimmed, bool selected)
{
    return dimmed && !selected ? 0.55 : 1.0;
}

SharePickerMemberRow::SharePickerMemberRow(StateContainer& state, SharePickerMemberRowInputs inputs, QWidget* parent)
    : ChatListRow(sharePickerMemberConfig(state, inputs), parent),
      _opacity(sharePickerMemberOpacity(inputs.dimmed, inputs.selected))
{
    setObjectName(QStringLiteral("share-picker-member-row"));
    if (inputs.onTap)
        connect(this, &ChatListRow::tapped, this, std::move(inputs.onTap));
    if (_opacity < 1.0) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(_opacity);
        setGraphicsEffect(effect);
    }
}

} // namespace tolvik
