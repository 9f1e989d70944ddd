#pragma once

#include "models/chat/rooms/chat_room.h"
#include "screens/chat/views/threads/thread_list_row.h"
#include "widgets/chat_list/chat_list_row.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// A profile picture's bytes by address; none when it cannot be had.
using ProfileImageLoad = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

// The profile images of the window's account signed in when one is loaded; none while signed out.
ProfileImageLoad sharePickerProfileImages(StateContainer& state);

// A profile picture for an avatar, decoded at 104 by 104 pixels and never
// upscaled, from the account's profile image cache; none for an absent or empty
// address (the avatar then shows its initial), a failed load or no cache.
[[nodiscard]] QCoro::Task<std::optional<QImage>> profileAvatarImage(ProfileImageLoad images,
                                                                   std::optional<QString> avatarUrl);

// The round avatar of a room in the share pickers: the picture over the
// initial, the assistant look for assistant rooms, the mail look for mail rooms.
QWidget* sharePickerRoomAvatar(ProfileImageLoad images, const std::optional<QString>& avatarUrl, const QString& name,
                               const ChatRoom& room);

// A room in a share picker: a chat list row with its preview, time, counts
// and a selection circle.
struct SharePickerChatRowInputs
{
    ChatRoom room;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> currentUserId;
    bool selected = false;
    std::function<void()> onTap;
    QWidget* threadToggle = nullptr; // taken over
};
class SharePickerChatRow : public ChatListRow
{
public:
    SharePickerChatRow(StateContainer& state, SharePickerChatRowInputs inputs, QWidget* parent = nullptr);
};

// A thread in a share picker, indented by depth, with a selection circle.
class SharePickerThreadRow : public ThreadListRow
{
public:
    SharePickerThreadRow(StateContainer& state, const ChatRoom& thread, bool selected, std::function<void()> onTap,
                         QWidget* parent = nullptr);
};

// A person to start a new conversation with; drawn at 55 % while dimmed and not selected.
struct SharePickerMemberRowInputs
{
    QString name;
    QString userId;
    std::optional<QString> avatarUrl;
    bool selected = false;
    bool dimmed = false;
    std::function<void()> onTap;
};
class SharePickerMemberRow : public ChatListRow
{
public:
    SharePickerMemberRow(StateContainer& state, SharePickerMemberRowInputs inputs, QWidget* parent = nullptr);
    double opacity() const { return _opacity; }

private:
    double _opacity;
};
// 0.55 while dimmed and not selected, else 1.
double sharePickerMemberOpacity(bool dimmed, bool selected);

} // namespace tolvik
