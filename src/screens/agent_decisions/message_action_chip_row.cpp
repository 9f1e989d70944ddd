#include "screens/agent_decisions/message_action_chip_row.h"

#include "core/theme/theme_controller.h"
#include "models/agents/approval_outcome.h"
#include "models/chat/agents/item_decisions.h"
#include "models/linked_work/wait_record.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/linked_work/question_card_drafts.h"
#include "providers/state/state_container.h"
#include "screens/agent_decisions/decision_card.h"
#include "screens/agent_decisions/undo_link.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

MessageActionChipRow::MessageActionChipRow(StateContainer& state, Inputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("action-chips:") + _in.messageId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Json* context = _in.aiContext ? &*_in.aiContext : nullptr;

    ApprovalPreviewEntries stored;
    for (const StoredApprovalPreview& preview : storedApprovalPreviews(context))
        stored.append({preview.approvalId, preview.preview});
    const ApprovalDecisions& decisions = _state.read(approvalDecisionsProvider).state();
    const QList<DecisionItem> items =
        withDecidedItems(decisionItems(_in.actions, stored, questionCardPreviews(context)), context,
                         decisions.decidedOnMessage(_in.messageId), decisions.decisions);
    QList<ApprovalItem> undos;
    QList<DecisionItem> decide;
    for (const DecisionItem& item : items) {
        const auto* approval = std::get_if<ApprovalItem>(&item);
        if (approval && isUndoPreview(approval->preview))
            undos.append(*approval);
        else
            decide.append(item);
    }

    if (!decide.isEmpty()) {
        DecisionCard::Inputs card;
        card.messageId = _in.messageId;
        card.items = decide;
        card.onOpen = _in.onOpen;
        if (const std::optional<WaitRecord> record = WaitRecord::of(context)) {
            for (const auto& [id, pairs] : record->answers)
                card.storedAnswers.insert(id, pairs);
        }
        card.content = _in.content;
        card.key = QStringLiteral("decision-card:") + _in.messageId + QLatin1Char(':') + _in.userId.value_or(QString());
        _card = new DecisionCard(_state, std::move(card), this);
        column->addWidget(_card);
    }
    for (const ApprovalItem& undo : undos)
        column->addWidget(new UndoLink(_state, _in.messageId, undo, this), 0, Qt::AlignLeft);

    QList<ChatMessageAction> opens;
    for (const ChatMessageAction& action : _in.actions) {
        if (action.verb() == QLatin1String("open") && action.route() && !action.route()->isEmpty())
            opens.append(action);
    }
    if (!opens.isEmpty()) {
        column->addSpacing(6);
        auto* chips = new WrapRow(8, this);
        const AppTokens& t = currentTokens();
        for (const ChatMessageAction& action : opens) {
            auto* chip = new AppButton(action.label(), chips);
            chip->setObjectName(QStringLiteral("open-chip:") + *action.route());
            const bool primary = action.style() == QLatin1String("primary");
            chip->setVariant(primary ? AppButtonVariant::primary : AppButtonVariant::outline);
            if (!primary)
                chip->setForegroundColor(t.color(ColorRole::TextPrimary));
            chip->setMinimumHeight(36);
            const QString route = *action.route();
            const auto onOpen = _in.onOpen;
            connect(chip, &AppInteraction::tapped, this, [onOpen, route] {
                if (onOpen)
                    onOpen(route);
            });
            chips->add(chip);
        }
        column->addWidget(chips);
    }

    // After the first frame, and whenever the drafts change while shown.
    QPointer<MessageActionChipRow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->dropStaleDrafts();
    });
    connect(&_state.read(questionCardDraftsProvider), &StateNotifierBase::changed, this, [this] {
        if (isVisible())
            dropStaleDrafts();
    });
}

void MessageActionChipRow::dropStaleDrafts()
{
    QStringList open;
    for (const ChatMessageAction& action : _in.actions) {
        if (action.verb() == QLatin1String("answer") && action.approvalId())
            open.append(*action.approvalId());
    }
    QuestionCardDrafts& drafts = _state.read(questionCardDraftsProvider);
    for (const auto& [id, card] : questionCardPreviews(_in.aiContext ? &*_in.aiContext : nullptr)) {
        if (!open.contains(id) && drafts.state().contains(id))
            drafts.discard(id);
    }
}

} // namespace tolvik
