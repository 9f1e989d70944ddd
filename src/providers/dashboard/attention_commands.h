#pragma once

#include "models/dashboard/attention_item.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// One command an attention action may name. A failure the command raises itself is a
// UserFacingError, so its sentence reaches the row as written.
struct AttentionCommand
{
    QStringList required;                       // argument names that must have a value
    std::function<bool(const Json& args)> accepts; // unset: any arguments
    std::function<QCoro::Task<void>(Json args)> run;
};

struct AttentionCommandTable
{
    QHash<QString, AttentionCommand> commands;
    bool operator==(const AttentionCommandTable&) const { return true; }
};

// How one action runs.
struct ActionRunner
{
    bool takesText = false; // the action has a text argument the user may fill
    bool needsText = false; // it cannot run without text
    // The arguments an approval would send as edited: the card shows them before approving.
    std::optional<Json> editedArguments;
    // `text` is trimmed first. Edited arguments go along only when `editedShown`.
    std::function<QCoro::Task<void>(QString text, bool editedShown)> run;
};

// None when the command is unknown, a required argument is missing or the arguments are refused.
std::optional<ActionRunner> actionRunner(const AttentionAction& action, const AttentionCommandTable& table);

// The calls the commands make, a scope's to replace.
struct AttentionCommandCalls
{
    std::function<QCoro::Task<void>(QString approvalId, std::optional<Json> edited)> approve;
    std::function<QCoro::Task<void>(QString approvalId)> reject;
    std::function<QCoro::Task<void>(QString goalId, QString decision, QString reason)> reviewGoal;
    std::function<QCoro::Task<void>(QString taskId)> confirmTask;
    std::function<QCoro::Task<void>(QString taskId, QString blockerId, std::optional<QString> note)> unblock;
    // Whether the task changed.
    std::function<QCoro::Task<bool>(QString taskId, QString statusWire)> updateTaskStatus;
    // The backend's result: "success", else "error" with its text.
    std::function<QCoro::Task<Json>(QString inviteId)> acceptInvite;
    std::function<QCoro::Task<bool>(QString inviteId)> declineInvite;
    std::function<void(bool accepted)> invitesChanged; // reloads the invites (and the teams when accepted)
    std::function<QCoro::Task<void>(QString path, Json body)> post; // under "/api/v1"
    std::function<QCoro::Task<void>(QString itemId)> dismiss;
};

// The eleven commands over these calls.
AttentionCommandTable attentionCommandTable(AttentionCommandCalls calls);
// Over the window's account.
extern const Provider<ValueNotifier<AttentionCommandTable>> attentionCommandsProvider;

} // namespace tolvik
