#include "screens/chat/views/transcript/message_list_view.h"

#include "providers/agent_turns/approval_calls.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/state/state_container.h"
#include "screens/agent_decisions/message_action_chip_row.h"

#include <QPointer>

namespace tolvik {

void MessageListView::setUpDecisions()
{
    QPointer<MessageListView> self(this);
    QPointer<StateContainer> state(&_state);
    auto& calls = _state.read(approvalCallsProvider);
    if (!calls.hooks().clearActions) {
        ApprovalCalls installed = calls.hooks();
        installed.clearActions = [state](const QString& messageId, const QSet<QString>& ids) {
            // Only a window whose chat state exists holds the message.
            if (state && state->contains(chatProvider))
                state->read(chatProvider).actions().messageCommands().clearApprovalActions(messageId, ids);
        };
        calls.install(std::move(installed));
    }
    _context->contentActions.decidedApprovalIds = [state](const QString& messageId) {
        return state ? state->read(approvalDecisionsProvider).state().decidedOnMessage(messageId) : QStringList();
    };
    _context->approvalRestated = [state](const ChatMessage& message) {
        return state && state->read(approvalDecisionsProvider).state().outcomeIsRestated(message.aiContext);
    };
    _context->contentActions.actionChipRow = [self, state](const ChatMessage& message) -> QWidget* {
        if (!self || !state)
            return nullptr;
        MessageActionChipRow::Inputs in;
        in.messageId = message.id;
        in.actions = message.actions.value_or(QList<ChatMessageAction>());
        in.aiContext = message.aiContext;
        const auto route = self->_context->contentActions.routeInApp;
        in.onOpen = [route](const QString& target) {
            if (route)
                route(target);
        };
        in.content = message.content;
        in.userId = self->_in.currentUserId;
        return new MessageActionChipRow(*state, std::move(in));
    };
    // A restated outcome hides its row, and a reply stops waiting, once the decision is recorded.
    connect(&_state.read(approvalDecisionsProvider), &StateNotifierBase::changed, this, [self] {
        if (self) {
            ++self->_bindEpoch;
            self->rebuildPlan();
        }
    });
}

} // namespace tolvik
