#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/mail/room_audience.h"
#include "providers/mail/room_audience_calls.h"
#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "models/user/user.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccessCard;
class StateContainer;

// What the room access card is given by the panel that shows it.
struct RoomAccessCardConfig
{
    ChatRoom room;
    QString viewerId;
    RoomAudience audience;
    std::function<bool(const AudienceMember&)> canMakeInternal;
    std::function<void(const AudienceMember&)> onMakeInternal;
    std::optional<QString> makingInternalId; // set: every "Make internal" is disabled
    std::function<QCoro::Task<void>()> onRefresh; // reloads the audience; awaited after each change
    // Opens a found direct chat, then closes the panel the card lies in.
    std::function<void(const QString& roomId)> openRoom;
    std::function<void()> closePanel;
    std::optional<RoomAudienceCalls> mail; // none: the window's account's
};

// The "Access" card of a room: seats merged from the backend's audience and
// the chat participants, who may add, change and remove whom, candidates for
// adding, and the writes through the chat state and the e-mail audience
// service. Draws through the shared AccessCard.
class RoomAccessCard : public QWidget
{
public:
    RoomAccessCard(StateContainer& state, RoomAccessCardConfig config, QWidget* parent = nullptr);
    ~RoomAccessCard() override;

    // A fresh audience or making-internal mark from the panel.
    void setConfig(RoomAccessCardConfig config);
    AccessCard* card() const { return _card; }

    bool canManage() const;
    bool mayAdd() const;
    QList<ChatParticipant> participants() const;

    // The card's actions, as the access card calls them.
    [[nodiscard]] QCoro::Task<QList<AccessCandidate>> candidates(QString query);
    // Refusals throw before anything is sent.
    [[nodiscard]] QCoro::Task<void> add(AccessCandidate candidate, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> setLevel(AccessRow row, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> remove(AccessRow row);
    QString removeConfirmation(const AccessRow& row) const;
    // The switches and note under the add step; nullptr when none applies.
    QWidget* addControls(const QList<AccessCandidate>& listed);
    // Opens the direct chat with that person; ignored while one is opening.
    [[nodiscard]] QCoro::Task<void> message(QString userId);

    bool shareHistory() const { return _shareHistory; }
    void setShareHistory(bool on) { _shareHistory = on; }
    bool alsoEmail() const { return _alsoEmail; }
    void setAlsoEmail(bool on) { _alsoEmail = on; }
    std::optional<QString> messagingId() const { return _messagingId; }

private:
    void rebuild();
    QWidget* trailingFor(const AccessRow& row);
    bool offersHistory() const;
    bool isGuestCandidate(const QString& id) const;
    bool isFoundAgent(const QString& id) const;
    QList<AccessCandidate> heldPeople();
    RoomAudienceCalls mail() const;
    [[nodiscard]] QCoro::Task<void> refreshAfterChange();

    QPointer<StateContainer> _state;
    RoomAccessCardConfig _config;
    AccessCard* _card = nullptr;
    QHash<QString, User> _foundPeople;
    QSet<QString> _heldGuests;
    bool _shareHistory = false;
    bool _alsoEmail = false;
    std::optional<QString> _messagingId;
};

// "Agents here keep what they worked on before, ..." in small type.
QWidget* makeBotSessionsNote(QWidget* parent = nullptr);

} // namespace tolvik
