#include "screens/release/release_card.h"

#include "providers/features/release_card_notifier.h"
#include "providers/features/release_gate_source.h"
#include "providers/state/state_container.h"
#include "widgets/release/release_card_details.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/common/discard_layout_items.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

QList<ReleaseCardAction> releaseCardActions(const ReleaseCardData& card, const QList<ReleaseGateButton>& gates)
{
    QList<ReleaseCardAction> actions;
    for (const ReleaseGateButton& gate : gates)
        actions.append({gate.label, gate.primary, gate.command, {}});
    if (actions.isEmpty() && card.stop && card.stop->action)
        actions.append({card.stop->action->label, true, std::nullopt, card.stop->action->url});
    return actions;
}

ThreadRowInputs releaseCardRowInputs(const ReleaseCardInputs& inputs)
{
    const ReleaseCardData& card = inputs.card;
    qint64 done = 0;
    for (const ReleaseStage& stage : card.stages)
        done += stage.state == ReleaseStageState::done ? 1 : 0;
    const qint64 total = card.stages.size();

    ThreadRowInputs row;
    row.kind = ThreadRowKind::release;
    row.title = card.title();
    if (done == total)
        row.ring = ThreadRowState{QStringLiteral("done")};
    else
        row.ring = ThreadRowProgress{done, total};
    row.chip = ThreadRowChip{card.statusLabel(), releaseCardToneName(card.tone())};
    row.meta = {QStringLiteral("%1/%2 stages").arg(done).arg(total), releaseStageLine(card)};
    if (!inputs.isThreadAnchor) {
        const ThreadReplySummary reply = inputs.replySummary.value_or(card.reply);
        row.status = ThreadRowReplyStatus{reply};
        row.replyCount = reply.replies;
        row.unreadCount = reply.unread;
        row.opens = static_cast<bool>(inputs.onOpenThread);
    }
    if (inputs.onOpenTask) {
        row.linkAction = inputs.onOpenTask;
        row.linkLabel = QStringLiteral("Open task");
    }
    row.key = QStringLiteral("release-card-tap");
    return row;
}

ReleaseCard::ReleaseCard(ReleaseCardInputs inputs, ReleaseCardHost host, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _host(std::move(host)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("release-card"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _column->setContentsMargins(0, 8, 0, 0);
    _column->setSpacing(0);
    if (const std::shared_ptr<ReleaseGateSource> source = gateSource()) {
        QPointer<ReleaseCard> self(this);
        _unsubscribe = source->subscribe([self] {
            if (self)
                self->rebuild();
        });
    }
    rebuild();
    seedLater();
}

ReleaseCard::~ReleaseCard()
{
    if (_unsubscribe)
        _unsubscribe();
}

std::shared_ptr<ReleaseGateSource> ReleaseCard::gateSource() const
{
    return _host.gates ? _host.gates : installedReleaseGateSource();
}

void ReleaseCard::setCard(const ReleaseCardData& card)
{
    if (card == _inputs.card)
        return;
    _inputs.card = card;
    rebuild();
    seedLater();
}

void ReleaseCard::seedLater()
{
    if (!_inputs.card.taskId || !_host.state)
        return;
    QPointer<ReleaseCardNotifier> release(&_host.state->read(releaseCardProvider(*_inputs.card.taskId)));
    // After the frame, so the task page is not changed while this row is being built.
    QTimer::singleShot(0, this, [release, raw = _inputs.card.raw] {
        if (release && !release->isDisposed())
            release->seed(raw);
    });
}

QList<ReleaseGateButton> ReleaseCard::gateButtons()
{
    const std::shared_ptr<ReleaseGateSource> source = gateSource();
    if (!_inputs.card.taskId || !source)
        return {};
    const QString taskId = *_inputs.card.taskId;
    const std::optional<QString> workspaceId = source->releaseGroupWorkspaceId(taskId);
    const ReleaseGatePlan plan =
        releaseGatePlan(workspaceId, workspaceId && source->canEditTask(taskId), source->releaseGate(taskId));
    if (plan.loadGate && !_gatesRequested) {
        _gatesRequested = true;
        QPointer<ReleaseCard> self(this);
        std::weak_ptr<ReleaseGateSource> weak = source;
        QTimer::singleShot(0, this, [self, weak, taskId, workspace = *workspaceId] {
            const std::shared_ptr<ReleaseGateSource> gates = weak.lock();
            if (self && gates && self->isVisible())
                gates->loadGates(taskId, {QStringLiteral("release")}, workspace);
        });
    }
    return plan.buttons;
}

void ReleaseCard::press(const ReleaseCardAction& action)
{
    if (!action.command) {
        if (_host.openLink)
            _host.openLink(action.url);
        return;
    }
    const std::shared_ptr<ReleaseGateSource> source = gateSource();
    if (!source || !_inputs.card.taskId)
        return;
    const std::optional<QString> workspaceId = source->releaseGroupWorkspaceId(*_inputs.card.taskId);
    if (workspaceId)
        source->runGateCommand(*_inputs.card.taskId, *action.command, *workspaceId);
}

void ReleaseCard::rebuild()
{
    _actions = releaseCardActions(_inputs.card, gateButtons());
    QWidget* trailing = nullptr;
    if (!_actions.isEmpty()) {
        trailing = new QWidget;
        trailing->setObjectName(QStringLiteral("release-card-actions"));
        auto* buttons = new QHBoxLayout(trailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(4);
        for (const ReleaseCardAction& action : _actions) {
            auto* button = new AppButton(action.label);
            button->setObjectName(QStringLiteral("release-card-button"));
            button->setVariant(action.primary ? AppButtonVariant::primary : AppButtonVariant::outline);
            button->setSize(AppButtonSize::xs);
            connect(button, &AppInteraction::tapped, this, [this, action] { press(action); });
            buttons->addWidget(button);
        }
    }
    QWidget* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* row = new ThreadRow(releaseCardRowInputs(_inputs), trailing);
    if (row->inputs().opens)
        connect(row, &ThreadRow::openRequested, row, _inputs.onOpenThread);
    column->addWidget(row);
    if (_inputs.isThreadAnchor && !_inputs.card.inRelease.isEmpty())
        column->addWidget(new ReleaseWorkRows(_inputs.card, _host.openLink));
    if (_body)
        discardLayoutWidget(_column, _body);
    _body = body;
    _column->addWidget(_body);
}

} // namespace tolvik
