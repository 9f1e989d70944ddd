#include "screens/assistant/ask_wendo_button.h"

#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_in_room.h"
#include "utils/async/spawn.h"

#include <QHBoxLayout>
#include <QPointer>

namespace tolvik {

WendoSubject wendoSubjectOf(const Goal& goal)
{
    WendoSubject subject;
    subject.taskId = goal.id();
    if (goal.draft && goal.task->title.trimmed().isEmpty())
        subject.title = QStringLiteral("New goal");
    return subject;
}

AskWendoButton::AskWendoButton(StateContainer& state, AskWendoButtonConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("ask-wendo-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (isIconOnlyForm()) {
        auto* icon = new AppIconButton(*_config.icon, _config.label);
        icon->setBoxSize(32);
        _control = icon;
    } else {
        auto* button = new AppButton(_config.label);
        if (_config.icon)
            button->setIcon(*_config.icon);
        button->setVariant(_config.variant);
        button->setSize(_config.size);
        _control = button;
    }
    _control->setObjectName(QStringLiteral("ask-wendo-control"));
    row->addWidget(_control);
    connect(_control, &AppInteraction::tapped, this, [this] { ask(); });
}

bool AskWendoButton::isIconOnlyForm() const
{
    return _config.iconOnly && _config.icon.has_value();
}

void AskWendoButton::setBusy(bool busy)
{
    _busy = busy;
    _control->setInteractionEnabled(!busy);
    if (auto* button = qobject_cast<AppButton*>(_control))
        button->setLoading(busy);
    else if (auto* icon = qobject_cast<AppIconButton*>(_control))
        icon->setLoading(busy);
}

void AskWendoButton::ask()
{
    if (_busy)
        return;
    setBusy(true);
    spawn(run(), "assistant: ask about a goal");
}

QCoro::Task<void> AskWendoButton::run()
{
    QPointer<AskWendoButton> self(this);
    try {
        // askWendoInRoomOf shows its own failures as notices.
        co_await askWendoInRoomOf(this, *_state, wendoSubjectOf(_config.goal), _config.prompt, _config.stage);
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

} // namespace tolvik
