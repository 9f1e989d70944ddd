#include "screens/assistant_home/assistant_wake_field.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString& assistantWakeTooLong()
{
    static const QString text = QStringLiteral("At most 500 characters.");
    return text;
}

SaveState assistantWakeSaveState(const AssistantWakeState& state)
{
    switch (state.status) {
    case WakeSaveStatus::idle:
        return SaveState{};
    case WakeSaveStatus::saving:
        return SaveState{SaveStatus::saving, std::nullopt};
    case WakeSaveStatus::failed:
        return SaveState{SaveStatus::error, state.error.value_or(QStringLiteral("Couldn't save"))};
    }
    return SaveState{};
}

AppInput* assistantWakeInput(const QString& label, const QString& hint, const QString& key, QWidget* parent)
{
    auto* input = new AppInput(AppInputVariant::compact, 3, parent);
    input->setObjectName(key);
    input->setLabel(label);
    input->setHintText(hint);
    return input;
}

} // namespace

AssistantWakeEditor::AssistantWakeEditor(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("assistant-wake-editor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new AlphaTag(true, this));
    row->addSpacing(6);
    auto* caption = new ThemedLabel(QStringLiteral("When your assistant joins in unasked"),
                                    [] { return AppleTypography::bodySmStyle().toFont(); },
                                    [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setObjectName(QStringLiteral("assistant-wake-caption"));
    row->addWidget(caption, 1);
    _indicator = new SaveStatusIndicator({}, this);
    _indicator->setObjectName(QStringLiteral("assistant-wake-status"));
    _indicator->setRetryable(true);
    row->addWidget(_indicator);
    column->addLayout(row);

    column->addSpacing(6);
    _when = assistantWakeInput(QStringLiteral("Wake me when\u2026"),
                               QStringLiteral("invoices, payment dates, anything our accountant asks"),
                               QStringLiteral("assistant-wake-when"), this);
    column->addWidget(_when);
    column->addSpacing(8);
    _notWhen = assistantWakeInput(QStringLiteral("Ignore when\u2026"), QStringLiteral("stand-up chatter"),
                                  QStringLiteral("assistant-wake-not-when"), this);
    column->addWidget(_notWhen);

    _retry = new AppButton(QStringLiteral("Couldn't save. Retry"), this);
    _retry->setObjectName(QStringLiteral("assistant-wake-retry"));
    _retry->setVariant(AppButtonVariant::link);
    _retry->setSize(AppButtonSize::sm);
    _retry->hide();
    column->addWidget(_retry, 0, Qt::AlignLeft);

    const AssistantWakeState& now = state.read(assistantWakeProvider).state();
    const AgentWake start = now.status == WakeSaveStatus::failed && now.draft ? *now.draft : now.wake.value_or(AgentWake{});
    _filling = true;
    _when->setText(start.when);
    _notWhen->setText(start.notWhen);
    _filling = false;
    _known = now.wake;
    showErrors();

    _when->editor()->installEventFilter(this);
    _notWhen->editor()->installEventFilter(this);
    connect(_when, &AppInput::textChanged, this, [this] { typedChanged(); });
    connect(_notWhen, &AppInput::textChanged, this, [this] { typedChanged(); });
    connect(_indicator, &SaveStatusIndicator::retryRequested, this, [this] { save(); });
    connect(_retry, &AppInteraction::tapped, this, [this] { save(); });
    listen(state.read(assistantWakeProvider), this, [this](const AssistantWakeState& s) { follow(s); }, true);
}

AssistantWakeEditor::~AssistantWakeEditor()
{
    // A save only scheduled goes with the editor; one handed to the holder goes on.
    _debounce.cancel();
    _when->editor()->removeEventFilter(this);
    _notWhen->editor()->removeEventFilter(this);
}

AgentWake AssistantWakeEditor::typed() const
{
    return AgentWake{_when->text(), _notWhen->text()};
}

bool AssistantWakeEditor::editing() const
{
    return _when->editor()->hasFocus() || _notWhen->editor()->hasFocus();
}

void AssistantWakeEditor::follow(const AssistantWakeState& state)
{
    _indicator->setState(assistantWakeSaveState(state));
    _retry->setVisible(state.status == WakeSaveStatus::failed);
    const bool knownChanged = state.wake != _known;
    _known = state.wake;
    // Rules confirmed or arriving from elsewhere replace the texts only while nobody edits them.
    if (knownChanged && state.wake && !editing() && state.status == WakeSaveStatus::idle
        && !state.wake->sameAs(typed())) {
        _filling = true;
        _when->setText(state.wake->when);
        _notWhen->setText(state.wake->notWhen);
        _filling = false;
        showErrors();
    }
}

void AssistantWakeEditor::typedChanged()
{
    if (_filling)
        return;
    _debounce.cancel();
    showErrors();
    QPointer<AssistantWakeEditor> self(this);
    _debounce = Scheduler::instance().singleShot(kAssistantFieldSaveDelayMs, [self] {
        if (self)
            self->save();
    });
}

void AssistantWakeEditor::showErrors()
{
    _when->setErrorText(AgentWake::isTooLong(_when->text()) ? assistantWakeTooLong() : QString());
    _notWhen->setErrorText(AgentWake::isTooLong(_notWhen->text()) ? assistantWakeTooLong() : QString());
}

void AssistantWakeEditor::save()
{
    _debounce.cancel();
    const AgentWake draft = typed();
    if (!draft.isValid()) {
        showErrors();
        return;
    }
    if (_state)
        spawn(_state->read(assistantWakeProvider).save(draft), "assistant wake: save");
}

bool AssistantWakeEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Focus has already moved when the old field hears it left: tabbing
    // between the two fields is still editing.
    if (event->type() == QEvent::FocusOut && (watched == _when->editor() || watched == _notWhen->editor())
        && !editing())
        save();
    return QWidget::eventFilter(watched, event);
}

AssistantWakeField::AssistantWakeField(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("assistant-wake-field"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listen(state.read(assistantWakeProvider), this, [this](const AssistantWakeState&) { refresh(); });
    listen(state.read(smartComposerEnabledProvider), this, [this](bool) { refresh(); });
    refresh();
}

void AssistantWakeField::refresh()
{
    if (!_state)
        return;
    const bool shown = _state->read(smartComposerEnabledProvider).state()
                       && _state->read(assistantWakeProvider).state().wake.has_value();
    if (shown && !_editor) {
        _editor = new AssistantWakeEditor(*_state, this);
        layout()->addWidget(_editor);
    } else if (!shown && _editor) {
        delete _editor.data();
    }
    setVisible(shown);
}

} // namespace tolvik
