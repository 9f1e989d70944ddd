#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace tolvik {

class AccountSession;
class OrderedMessageStore;

// Messages taken out of one room (moved away, or placed copies withdrawn).
struct RoomRemoval
{
    QString roomId;
    QSet<QString> messageIds;
    // Only copies placed in the room; messages whose home it is stay.
    bool placedOnly = false;

    bool operator==(const RoomRemoval&) const = default;
};

// The account's notice of removals that every open view applies to its own
// store. Delivery is synchronous: when announce returns, every listener has run.
class RoomRemovals : public QObject
{
    Q_OBJECT

public:
    RoomRemovals() = default;
    static RoomRemovals& of(AccountSession& session);

    // Publishes only when the id set is not empty.
    void announce(const RoomRemoval& removal);

Q_SIGNALS:
    // Connect on the interface thread (direct delivery).
    void removed(const tolvik::RoomRemoval& removal);
};

// Removes the removal's messages from a room's store; true when one went.
bool applyRoomRemoval(OrderedMessageStore& store, const RoomRemoval& removal, const QString& roomId);

} // namespace tolvik
