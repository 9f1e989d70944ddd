#include "screens/chat/views/room/agent_budget_strip.h"

#include "providers/agents/agent_budget_notifier.h"
#include "providers/notifications/notification_target_opener.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

AgentBudgetStrip::AgentBudgetStrip(StateContainer& state, QString roomId, QWidget* parent, TargetOpener opener)
    : QWidget(parent), _state(state), _roomId(std::move(roomId)), _opener(std::move(opener))
{
    setObjectName(QStringLiteral("agentBudgetStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _notice = new ComposerNotice(this);
    column->addWidget(_notice);
    connect(_notice, &ComposerNotice::actionTriggered, this, [this] {
        if (_raiseFor)
            raiseLimit(*_raiseFor);
    });
    listen(_state.read(agentBudgetProvider), this, [this](const AgentBudgetState&) { draw(); });
    draw();
}

AgentBudgetStrip::~AgentBudgetStrip()
{
    _expiry.cancel();
}

void AgentBudgetStrip::setRoomId(const QString& roomId)
{
    if (roomId == _roomId)
        return;
    _roomId = roomId;
    draw();
}

ComposerNotice* AgentBudgetStrip::notice() const
{
    return _notice->isVisibleTo(this) ? _notice : nullptr;
}

void AgentBudgetStrip::draw()
{
    _expiry.cancel();
    const AgentBudgetState& notices = _state.read(agentBudgetProvider).state();
    const auto found = notices.find(_roomId);
    const Instant now = Clock::instance().now();
    const std::optional<QString> text =
        found != notices.end() ? found->text(now) : std::nullopt;
    if (!text) {
        _notice->hide();
        setVisible(false);
        return;
    }
    if (const PersonalBudgetNotice* personal = found->personal()) {
        QPointer<AgentBudgetStrip> self(this);
        const qint64 wait = std::max<qint64>(0, personal->resetsAt.millisSince(now)) + 1;
        _expiry = Scheduler::instance().singleShot(wait, [self] {
            if (self)
                self->draw();
        });
    }
    const WorkspaceBudgetNotice* workspace = found->workspace();
    if (workspace && workspace->canRaise) {
        _raiseFor = workspace->workspaceId;
        _notice->setNotice(*text, QStringLiteral("Raise limit"), true);
    } else {
        _raiseFor.reset();
        _notice->setNotice(*text);
    }
    _notice->show();
    setVisible(true);
}

void AgentBudgetStrip::raiseLimit(const QString& workspaceId)
{
    NotificationTarget target;
    target.targetType = QStringLiteral("workspace_ai_limit");
    target.targetId = workspaceId;
    target.workspaceId = workspaceId;
    if (_opener) {
        _opener(target);
        return;
    }
    // Settings open over the first page, not over whatever was pushed on top.
    if (RouterView* router = window() ? window()->findChild<RouterView*>() : nullptr) {
        if (Navigator* pages = router->rootNavigator()) {
            while (pages->canPop())
                pages->pop();
        }
    }
    spawn(NotificationTargetOpener::open(target), "raise workspace AI limit");
}

} // namespace tolvik
