#pragma once

#include "models/chat/media/chat_media_index.h"
#include "providers/room_info/room_info_calls.h"
#include "widgets/chat_media/chat_media_services.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class ChatNotifier;
class PanelRoute;
class StateContainer;

// What the sheet's actions do outside the sheet. Unset members take the
// window's router: "/chats" with the room selected, and the person's profile
// page pushed as a full page.
struct ContactInfoActions
{
    std::function<void(const QString& roomId)> openRoom;
    std::function<void(const QString& userId)> openProfile;
    // The chat state that finds the direct room and selects it; none: the container's.
    ChatNotifier* chat = nullptr;
    // The account's chat (starred messages, muting); none: the window's account's.
    std::optional<RoomInfoCalls> calls;
    // The account's media the gallery's pictures load through.
    ChatMediaServices media;
    // Opens the full-screen media viewer; none: the window's, with the gallery actions.
    std::function<void(const ChatMediaIndex& index)> openGallery;
};

// One person as seen from a conversation (or from a document when `chatId`
// is none): header with presence, Message, Call and Info, the mute switch of
// a direct room, and the folding media, starred, encryption and shared-group
// sections.
class ContactInfoSheet : public QWidget
{
    Q_OBJECT

public:
    enum class Section { media, starred, encryption, groups };

    ContactInfoSheet(StateContainer& state, QString userId, std::optional<QString> chatId,
                     ContactInfoActions actions = {}, PanelRoute* route = nullptr, QWidget* parent = nullptr);
    ~ContactInfoSheet() override;

    const QString& userId() const { return _userId; }
    const std::optional<QString>& chatId() const { return _chatId; }
    bool isOwnProfile() const;
    bool isDirectContext() const;
    bool isExpanded(Section section) const { return _expanded.contains(static_cast<int>(section)); }
    void toggle(Section section);

    [[nodiscard]] QCoro::Task<void> message();
    [[nodiscard]] QCoro::Task<void> call();
    void info();
    [[nodiscard]] QCoro::Task<void> toggleMute(bool currentlyMuted);

private:
    void render();
    void close();
    QWidget* buildSectionBody(Section section);
    // The chat of the window's account (throws while signed out).
    RoomInfoCalls calls() const;
    [[nodiscard]] QCoro::Task<void> loadStarred();
    void openGallery(const ChatMediaItem& item);

    StateContainer& _state;
    QString _userId;
    std::optional<QString> _chatId;
    ContactInfoActions _actions;
    QPointer<PanelRoute> _route;
    QSet<int> _expanded;
    bool _messaging = false;
    bool _calling = false;
    // The starred ids of the conversation while the starred section is unfolded.
    std::optional<QSet<QString>> _starredIds;
    bool _starredAsked = false;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
};

// Opens "Contact info" for `userId` beside the content (a bottom sheet on
// narrow windows); `chatId` is the conversation it was opened from.
// Completes when the sheet closes.
[[nodiscard]] QCoro::Task<void> showContactInfo(QWidget* context, StateContainer& state, QString userId,
                                                std::optional<QString> chatId = std::nullopt,
                                                ContactInfoActions actions = {});

} // namespace tolvik
