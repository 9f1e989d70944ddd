#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolvik {

class ChatService;
class StateContainer;

// The messages of one room the viewer starred, in the order they became
// starred here. Stars belong to the message, so a change is mirrored at once
// into the holders of the other cached rooms that show the same message.
class StarredMessagesNotifier final : public StateNotifier<QStringList>
{
public:
    using Siblings = std::function<QList<QPointer<StarredMessagesNotifier>>(const QString& messageId)>;

    // Starts loading the room's starred ids (pending rooms load nothing).
    // `service`: the account's; none (signed out, a gallery) loads and changes nothing, as a failed call.
    StarredMessagesNotifier(QString roomId, Siblings siblings, ChatService* service = nullptr);
    ~StarredMessagesNotifier() override;

    // The existing holders of the other rooms whose cached lists hold the
    // message, in the cache's room order; none is created for this.
    static Siblings siblingsIn(StateContainer& container, QString roomId);

    const QString& roomId() const { return _roomId; }

    // Optimistic: this holder and the siblings change first; a refusal puts
    // each back as it was and answers false.
    [[nodiscard]] QCoro::Task<bool> setStarred(QString messageId, bool starred);
    // The membership without any backend call; nothing when it already holds.
    void applyLocal(const QString& messageId, bool starred);

protected:
    void onDispose() override;

private:
    // A sibling and whether it held the message before a command.
    struct SiblingMark
    {
        QPointer<StarredMessagesNotifier> holder;
        bool had = false;
    };

    [[nodiscard]] QCoro::Task<void> load();
    ChatService& service() const;

    QString _roomId;
    Siblings _siblings;
    ChatService* _service;
    AliveToken _alive;
};

extern const FamilyProvider<StarredMessagesNotifier, QString> starredMessagesProvider;

} // namespace tolvik
