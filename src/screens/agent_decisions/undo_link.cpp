#include "screens/agent_decisions/undo_link.h"

#include "core/theme/theme_controller.h"
#include "providers/agent_turns/approval_answers.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ApprovalOutcome undoLinkOutcome(const ApprovalChoice& choice, const Json& reply)
{
    const ApprovalOutcome outcome = approvalOutcomeFrom(choice.isReject, reply);
    if (outcome.failed)
        return outcome;
    return {QStringLiteral("Undone"), std::nullopt, false};
}

QLabel* undoLinkText(const QString& text, const QColor& ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

} // namespace

UndoLink::UndoLink(StateContainer& state, QString messageId, ApprovalItem item, QWidget* parent)
    : QWidget(parent), _state(state), _messageId(std::move(messageId)), _item(std::move(item))
{
    setObjectName(QStringLiteral("undo-link:") + _item.approvalId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    const AliveGuard alive = _alive.guard();
    _armTimer = armApprovals({_item.approvalId}, [this, alive] {
        if (!alive)
            return;
        _armed = true;
        render();
    });
    _armed = !_armTimer.has_value();
    auto& decisions = _state.read(approvalDecisionsProvider);
    _seen = decisions.state().decisionOf(_item.approvalId);
    connect(&decisions, &StateNotifierBase::changed, this, [this, &decisions] {
        std::optional<ItemDecision> now = decisions.state().decisionOf(_item.approvalId);
        if (now == _seen)
            return;
        _seen = std::move(now);
        render();
    });
    render();
}

UndoLink::~UndoLink()
{
    _alive.invalidate();
    if (_armTimer)
        _armTimer->cancel();
}

const ApprovalChoice* UndoLink::choice() const
{
    for (const ApprovalChoice& each : _item.choices) {
        if (!each.isReject)
            return &each;
    }
    return nullptr;
}

QString UndoLink::text() const
{
    return _text;
}

void UndoLink::press()
{
    const ApprovalChoice* picked = choice();
    if (!picked || _busy || !_armed)
        return;
    spawn(undo(*picked), "undo link");
}

QCoro::Task<void> UndoLink::undo(ApprovalChoice picked)
{
    _busy = true;
    _error.reset();
    render();
    const AliveGuard alive = _alive.guard();
    ApprovalCalls calls = resolvedApprovalCalls(_state);
    // The choice approves: a reject here can only fail.
    calls.reject = [](QString) -> QCoro::Task<Json> {
        throw std::runtime_error(std::string("an undo never rejects"));
        co_return Json();
    };
    const std::optional<QString> failure =
        co_await sendApprovalChoice(_item.approvalId, calls, QPointer<ApprovalDecisionsNotifier>(&_state.read(approvalDecisionsProvider)),
                                    picked, _messageId, undoLinkOutcome);
    if (!alive)
        co_return;
    _busy = false;
    if (failure)
        _error = QString::fromLatin1("Couldn't undo this. Try again.");
    render();
}

void UndoLink::render()
{
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    const AppTokens& t = currentTokens();
    _text.clear();
    const std::optional<ItemDecision> decision = _state.read(approvalDecisionsProvider).state().decisionOf(_item.approvalId);
    if (decision && std::holds_alternative<ApprovalOutcome>(*decision)) {
        const auto& outcome = std::get<ApprovalOutcome>(*decision);
        _text = outcome.label;
        QLabel* line = undoLinkText(outcome.label, outcome.failed ? t.color(ColorRole::Error) : t.ink(50), this);
        line->setObjectName(QStringLiteral("undo-outcome"));
        _content = line;
        layout()->addWidget(line);
        line->setVisible(true);
        return;
    }
    const ApprovalChoice* picked = choice();
    if (!picked) {
        setVisible(false);
        return;
    }
    if (parentWidget())
        setVisible(true);
    _text = picked->label == QLatin1String("Approve") ? QStringLiteral("Undo") : picked->label;
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (_busy)
        line->addWidget(new Spinner(12, t.ink(50), row));
    auto* link = new AppButton(_text, row);
    link->setObjectName(QStringLiteral("undo-link-button"));
    link->setVariant(AppButtonVariant::link);
    link->setSize(AppButtonSize::xs);
    link->setForegroundColor(t.ink(50));
    link->setInteractionEnabled(!_busy);
    connect(link, &AppInteraction::tapped, this, [this] { press(); });
    line->addWidget(link);
    if (_error) {
        QLabel* error = undoLinkText(*_error, t.color(ColorRole::Error), row);
        error->setObjectName(QStringLiteral("undo-error"));
        line->addWidget(error, 1);
    } else {
        line->addStretch(1);
    }
    _content = row;
    layout()->addWidget(row);
    row->setVisible(true);
}

} // namespace tolvik
