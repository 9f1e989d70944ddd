#pragma once

#include "models/teams/group_member_changes.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class GroupActions;
class StateContainer;

// Where the actions' sentences go: the window's notice bar, seen through what these
// actions need of it.
struct GroupNotices
{
    // Takes away the notice showing now.
    std::function<void()> hideCurrent;
    // Shows `text`; with an action label, `onAction` runs when it is pressed. A duration of
    // 0 or less stays until dismissed or replaced.
    std::function<void(QString text, QString actionLabel, std::function<void()> onAction, qint64 durationMs)> show;
};

// The membership actions of one group: each writes once, shows what it did with "Undo", and
// undoes with the writes that restore the earlier standing. An Undo belongs to the account and
// workspace it was done in: after a switch it does nothing.
class GroupMemberActions
{
public:
    static constexpr qint64 kResultNominalMs = 8000;

    // `notices` is taken now, before any write waits; `forget` drops what the owner shows
    // locally for a person.
    GroupMemberActions(StateContainer& container, GroupNotices notices, QString workspaceId, QString groupId,
                       QString groupName, std::function<void(const QString&)> forget = {});

    // True when the write gave effects (the sentence is shown), false when it failed.
    [[nodiscard]] QCoro::Task<bool> add(QString userId, QString name, bool shareHistory = false);
    [[nodiscard]] QCoro::Task<bool> remove(QString userId, QString name, GroupStanding prior);
    [[nodiscard]] QCoro::Task<bool> move(QString userId, QString name, GroupRef target, GroupStanding prior);
    [[nodiscard]] QCoro::Task<bool> setLead(QString userId, QString name, bool lead, GroupStanding prior);

private:
    struct Shared;
    [[nodiscard]] static QCoro::Task<bool> run(std::shared_ptr<Shared> shared, GroupMembersWrite write,
                                               bool shareHistory, GroupMemberChange change, DoneGroupChange done);
    [[nodiscard]] static QCoro::Task<void> undo(std::shared_ptr<Shared> shared, DoneGroupChange done,
                                                std::optional<QString> userId);

    std::shared_ptr<Shared> _shared;
};

} // namespace tolvik
