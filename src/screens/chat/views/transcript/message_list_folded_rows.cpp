// The transcript's rows for system messages, folded lines and activity panels.
#include "screens/chat/views/transcript/message_list_view.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "models/release/release_flow_cards.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/transcript/transcript_folds.h"
#include "screens/chat/room_side_slot.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/transcript/detail_message_line.h"
#include "widgets/release/event_card.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace tolvik {

namespace {

constexpr int kFoldedRowSide = 16;

// A part of a stacked row at the transcript's side insets, aligned to the start.
QWidget* foldedRowInset(QWidget* part)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("foldedRowPart"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(kFoldedRowSide, 0, kFoldedRowSide, 0);
    line->setSpacing(0);
    line->addWidget(part, 1);
    line->addStretch(0);
    return box;
}

} // namespace

void MessageListView::setUpFolds()
{
    QPointer<MessageListView> self(this);
    _folds->setRedraw([self] {
        // Queued: the tap that asked for it may still be running in a row being replaced.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->redrawLiveRows();
        });
    });
    _detailsSwitch = new AppButton(QStringLiteral("Activity details"), this);
    _detailsSwitch->setObjectName(QStringLiteral("activity-details-switch"));
    _detailsSwitch->setVariant(AppButtonVariant::ghost);
    _detailsSwitch->setSize(AppButtonSize::xs);
    _detailsSwitch->hide();
    connect(_detailsSwitch, &AppInteraction::tapped, this, [this] { setActivityDetailsShown(!_detailsShown); });
    // Agent replies that carry release or review cards draw them in their bubble.
    _context->contentActions.releaseCard = [self](const ChatMessage& message) -> QWidget* {
        return self ? releaseCardRowIn(self->_state, message, self) : nullptr;
    };
    _context->contentActions.releaseReviewCard = [self](const ChatMessage& message) -> QWidget* {
        return self ? releaseReviewCardRowIn(self->_state, message, self) : nullptr;
    };
    // A meeting proposal's card checks smart scheduling itself.
    _context->contentActions.meetingProposalCard = [self](const ChatMessage& message) -> QWidget* {
        if (!self)
            return nullptr;
        const std::shared_ptr<const RoomSideViews> views = self->_state.read(roomSideViewsProvider).state();
        return views && views->meetingProposalCard ? views->meetingProposalCard(self->_state, message, self) : nullptr;
    };
}

void MessageListView::redrawLiveRows()
{
    ++_bindEpoch;
    for (const QString& key : _list->liveKeys())
        _list->keyChanged(key);
}

void MessageListView::syncDetailsSwitch()
{
    const bool on = _planned.plan.anyCoordination && !_in.messages.isEmpty()
        && _state.read(featurePolicyDecisionProvider(AppFeature::wendoOrchestration)).state().available;
    _detailsSwitch->setLabel(_detailsShown ? QStringLiteral("Hide activity details") : QStringLiteral("Activity details"));
    _detailsSwitch->setVisible(on);
    placeDetailsSwitch();
}

void MessageListView::placeDetailsSwitch()
{
    if (!_detailsSwitch || !_detailsSwitch->isVisible())
        return;
    const QSize hint = _detailsSwitch->sizeHint();
    _detailsSwitch->setGeometry(width() - hint.width() - 12, 4, hint.width(), hint.height());
    _detailsSwitch->raise();
}

std::function<bool(const ChatMessage&)> MessageListView::releaseFoldTest() const
{
    if (!releaseCardsShown(_state))
        return {};
    QList<ReleaseFoldMessage> entries;
    entries.reserve(_in.messages.size());
    // Read-only: a range-for over the shared list would copy all of it.
    for (const ChatMessage& message : std::as_const(_in.messages))
        entries.append(releaseFoldMessageOf(message));
    const QSet<QString> folded = foldReleaseCards(entries).foldedIds();
    if (folded.isEmpty())
        return {};
    return [folded](const ChatMessage& message) { return folded.contains(message.id); };
}

QWidget* MessageListView::cardRowOf(const ChatMessage& message)
{
    if (QWidget* card = releaseCardRowIn(_state, message, this))
        return card;
    return releaseReviewCardRowIn(_state, message, this);
}

QWidget* MessageListView::buildFoldedRow(const TranscriptRow& row, const std::function<QWidget*()>& messageRow)
{
    auto* stack = new TranscriptRowStack;
    QPointer<KeyedList> list = _list;
    const QString key = row.key;
    stack->setOnHeightChanged([list, key] {
        if (list)
            list->rowHeightChanged(key);
    });
    QPointer<TranscriptRowStack> held(stack);
    auto addMessage = [&] {
        QWidget* part = messageRow ? messageRow() : nullptr;
        if (!part)
            return;
        stack->add(part);
        if (auto* bubble = dynamic_cast<MessageBubble*>(part)) {
            connect(bubble, &MessageBubble::heightChanged, stack, [held] {
                if (held)
                    held->partHeightChanged();
            });
        }
    };
    const ChatMessage& message = row.message();
    if (row.foldedLine) {
        const bool open = _folds->isOpen(message.id);
        std::weak_ptr<TranscriptFolds> folds = _folds;
        const QString id = message.id;
        auto toggle = [folds, id] {
            if (auto holder = folds.lock())
                holder->toggle(id);
        };
        QWidget* line = nullptr;
        if (releaseCardsShown(_state) && message.isActivationMessage() && !message.isDeleted) {
            if (std::optional<EventCardData> data = EventCardData::fromMessage(message))
                line = new EventCard(*data, message.createdAt, open, toggle, Clock::instance().now());
        }
        if (!line) {
            auto* detail = new DetailMessageLine(message.content, open);
            QObject::connect(detail, &DetailMessageLine::toggled, detail, toggle);
            line = detail;
        }
        stack->add(foldedRowInset(line));
        if (open)
            addMessage();
        return stack;
    }
    addMessage();
    if (QWidget* panel = detailsPanelOf(message)) {
        stack->add(foldedRowInset(panel));
        if (auto* details = dynamic_cast<ActivityDetailsPanel*>(panel)) {
            connect(details->section(), &CollapsibleSection::openChanged, stack, [held] {
                if (held)
                    held->partHeightChanged();
            });
        }
    }
    return stack;
}

QWidget* MessageListView::detailsPanelOf(const ChatMessage& message)
{
    if (!_detailsShown)
        return nullptr;
    const std::optional<MessageCoordination> coordination = message.coordination();
    if (!coordination)
        return nullptr;
    QPointer<MessageListView> self(this);
    std::weak_ptr<TranscriptFolds> folds = _folds;
    const QString id = message.id;
    ActivityDetailsPanel::Actions actions;
    actions.openTask = [self](const QString& taskId) {
        if (!self)
            return;
        ChatNotifier::of(self->_state).opening().clearSelectedChat();
        self->_state.read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
        if (RouterView* router = self->window() ? self->window()->findChild<RouterView*>() : nullptr)
            router->go(taskRoute(taskId));
    };
    actions.showSource = [self](const QString& causeId) {
        if (self)
            self->showSourceOf(causeId);
    };
    auto* panel = new ActivityDetailsPanel(*coordination, _folds->loadingSourceId(), _folds->panelOpen(id),
                                           std::move(actions));
    connect(panel->section(), &CollapsibleSection::openChanged, panel, [folds, id](bool open) {
        if (auto holder = folds.lock())
            holder->setPanelOpen(id, open);
    });
    return panel;
}

void MessageListView::showSourceOf(const QString& causeId)
{
    if (_folds->loadingSourceId())
        return;
    QPointer<MessageListView> self(this);
    QPointer<StateContainer> state(&_state);
    SourceMessageSteps steps;
    steps.fetch = [state](QString messageId) -> QCoro::Task<std::optional<ChatMessage>> {
        if (!state)
            co_return std::nullopt;
        co_return co_await state->read(chatAccountCallsProvider).messageById(std::move(messageId));
    };
    steps.selectRoom = [state](QString roomId) -> QCoro::Task<void> {
        if (!state)
            co_return;
        co_await ChatNotifier::of(*state).opening().selectChat(std::move(roomId));
    };
    steps.jump = [state](const JumpToMessageTarget& target) {
        if (state)
            state->read(jumpToMessageProvider).setState(target);
    };
    steps.snack = [self](const QString& text) {
        if (SnackBarHost* snacks = self ? SnackBarHost::forWidget(self) : nullptr)
            snacks->show({text});
    };
    spawn(showSourceMessage(_folds, causeId, std::move(steps)), "show a source message");
}

} // namespace tolvik
