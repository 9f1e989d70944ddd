#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/mail/room_audience.h"
#include "providers/mail/room_audience_calls.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class RoomAccessCard;
class StateContainer;

// The room info panel's audience part: the room's audience (the viewer's last
// known one at once, then a fresh one), the access card over it, and the
// addresses the viewer can send this conversation's mail from with their
// managers. Makes guests internal after a confirmation.
class RoomAudiencePanel : public QWidget
{
public:
    struct Config
    {
        QString roomId;
        QString viewerId; // empty: nobody signed in
        std::optional<QString> teamId;
        std::function<void(const RoomAudience&)> onAudience; // each audience shown
        ChatRoom room;
        std::function<void(const QString& roomId)> openRoom;
        std::function<void()> closePanel;
        std::optional<RoomAudienceCalls> mail; // none: the window's account's
        // None: the adaptive confirmation; answers share-earlier-history, or none when cancelled.
        std::function<QCoro::Task<std::optional<bool>>(AudienceMember, bool mayAdminister)> confirm;
    };

    RoomAudiencePanel(StateContainer& state, Config config, QWidget* parent = nullptr);
    ~RoomAudiencePanel() override;

    const std::optional<RoomAudience>& audience() const { return _audience; }
    bool isLoading() const { return _loading; }
    bool isStale() const { return _stale; }
    std::optional<QString> makingInternal() const { return _makingInternal; }
    RoomAccessCard* accessCard() const { return _card; }

    // Loads the audience; the access card awaits it after each change.
    [[nodiscard]] QCoro::Task<void> refresh();
    [[nodiscard]] QCoro::Task<void> makeInternal(AudienceMember member);
    bool canMakeInternal(const AudienceMember& member) const;

private:
    void render();
    void renderAddresses(QVBoxLayout* column);
    RoomAudienceCalls mail() const;

    QPointer<StateContainer> _state;
    Config _config;
    std::optional<RoomAudience> _audience;
    bool _loading = false;
    bool _stale = false;
    std::optional<QString> _makingInternal;
    QVBoxLayout* _outer = nullptr;
    QWidget* _body = nullptr;
    RoomAccessCard* _card = nullptr;
};

// Asks whether to make the guest internal: none when cancelled, else whether
// the internal discussion from before is shared too (only an administering
// viewer may tick it).
[[nodiscard]] QCoro::Task<std::optional<bool>> confirmInternalPromotion(QWidget* context, AudienceMember member,
                                                                        bool mayAdminister);

} // namespace tolvik
