#include "screens/assistant_home/assistant_name_field.h"

#include "core/assistant/assistant_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/assistant/own_assistant.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "screens/assistant_home/assistant_wake_field.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

SaveState assistantNameSaveState(const OwnAssistantState& state)
{
    switch (state.renameStatus) {
    case AssistantRenameStatus::idle:
        return SaveState{};
    case AssistantRenameStatus::saving:
        return SaveState{SaveStatus::saving, std::nullopt};
    case AssistantRenameStatus::failed:
        return SaveState{SaveStatus::error, state.renameError.value_or(QStringLiteral("Couldn't save the name"))};
    }
    return SaveState{};
}

QString assistantNameAgentType(const OwnAssistantState& state)
{
    return state.assistant ? state.assistant->agentType : QStringLiteral("wendo");
}

void assistantNameStyle(QLineEdit* field)
{
    QFont font = AppleTypography::titleStyle().toFont();
    font.setWeight(QFont::Bold);
    field->setFont(font);
    const AppTokens& tokens = currentTokens();
    field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; color: %1; }")
                             .arg(tokens.color(ColorRole::TextPrimary).name(QColor::HexArgb)));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, tokens.color(ColorRole::TextSecondary));
    field->setPalette(palette);
}

} // namespace

AssistantNameField::AssistantNameField(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("assistant-name-block"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    // As wide as the indicator, so the name stays centred over the line below.
    _balance = new QWidget(this);
    row->addWidget(_balance);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("assistant-name-field"));
    _field->setAlignment(Qt::AlignCenter);
    _field->setFrame(false);
    _field->setMaxLength(kAssistantNameMaxLength);
    assistantNameStyle(_field);
    row->addWidget(_field);
    _indicator = new SaveStatusIndicator({}, this);
    _indicator->setObjectName(QStringLiteral("assistant-name-status"));
    row->addWidget(_indicator);
    row->addStretch(1);
    column->addLayout(row);

    _message = new ThemedLabel(QString(), [] { return AppleTypography::bodySmStyle().toFont(); },
                               [] { return currentTokens().color(ColorRole::Error); }, this);
    _message->setObjectName(QStringLiteral("assistant-name-message"));
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->hide();
    column->addWidget(_message);
    _retry = new AppButton(QStringLiteral("Couldn't save the name. Retry"), this);
    _retry->setObjectName(QStringLiteral("assistant-name-retry"));
    _retry->setVariant(AppButtonVariant::link);
    _retry->setSize(AppButtonSize::sm);
    _retry->hide();
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    _othersSee = new ThemedLabel(QString(), [] { return AppleTypography::bodyStyle().toFont(); },
                                 [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    _othersSee->setObjectName(QStringLiteral("assistant-name-others"));
    _othersSee->setTextFormat(Qt::PlainText);
    _othersSee->setAlignment(Qt::AlignCenter);
    column->addWidget(_othersSee);

    const OwnAssistantState& now = state.read(ownAssistantProvider).state();
    _displayName = state.read(ownAssistantDisplayNameProvider).state();
    _filling = true;
    _field->setText(now.renameStatus == AssistantRenameStatus::failed && now.pendingName ? *now.pendingName
                                                                                          : _displayName);
    _filling = false;

    _field->installEventFilter(this);
    connect(_field, &QLineEdit::textChanged, this, [this] { typedChanged(); });
    connect(_field, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(_retry, &AppInteraction::tapped, this, [this] { save(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        assistantNameStyle(_field);
        fitWidth();
    });
    listen(state.read(ownAssistantProvider), this, [this](const OwnAssistantState&) { follow(); });
    listen(state.read(ownAssistantDisplayNameProvider), this, [this](const QString&) { follow(); });
    listen(state.read(signedInUserNameProvider), this, [this](const std::optional<QString>&) { follow(); });
    follow();
}

AssistantNameField::~AssistantNameField()
{
    _debounce.cancel();
    _field->removeEventFilter(this);
}

void AssistantNameField::follow()
{
    if (!_state)
        return;
    const OwnAssistantState& now = _state->read(ownAssistantProvider).state();
    const QString agentType = assistantNameAgentType(now);
    _field->setPlaceholderText(QStringLiteral("My ") + agentKindLabel(agentType));
    _indicator->setState(assistantNameSaveState(now));
    _othersSee->setText(QStringLiteral("Others see it as ")
                        + ownerAttributedAssistantName(_state->read(signedInUserNameProvider).state(), agentType)
                        + QLatin1Char('.'));
    const QString shown = _state->read(ownAssistantDisplayNameProvider).state();
    const bool nameChanged = shown != _displayName;
    _displayName = shown;
    // A name from elsewhere replaces the text only while nobody edits or saves it.
    if (nameChanged && !_field->hasFocus() && now.renameStatus == AssistantRenameStatus::idle
        && _field->text() != shown) {
        _filling = true;
        _field->setText(shown);
        _filling = false;
    }
    showUnder();
    fitWidth();
}

void AssistantNameField::typedChanged()
{
    fitWidth();
    if (_filling)
        return;
    _debounce.cancel();
    _shownError = validateAssistantName(_field->text());
    showUnder();
    QPointer<AssistantNameField> self(this);
    _debounce = Scheduler::instance().singleShot(kAssistantFieldSaveDelayMs, [self] {
        if (self)
            self->save();
    });
}

void AssistantNameField::showUnder()
{
    const bool failed = _state && _state->read(ownAssistantProvider).state().renameStatus == AssistantRenameStatus::failed;
    _message->setText(_shownError.value_or(QString()));
    _message->setVisible(_shownError.has_value());
    _retry->setVisible(!_shownError && failed);
}

void AssistantNameField::fitWidth()
{
    const QFontMetrics metrics(_field->font());
    const QString measured = _field->text().isEmpty() ? _field->placeholderText() : _field->text();
    _field->setFixedWidth(std::max(48, metrics.horizontalAdvance(measured) + 16));
    _balance->setFixedWidth(_indicator->sizeHint().width());
}

void AssistantNameField::save()
{
    _debounce.cancel();
    if (!_state)
        return;
    const QString text = _field->text();
    _shownError = validateAssistantName(text);
    showUnder();
    if (_shownError)
        return;
    OwnAssistantNotifier& own = _state->read(ownAssistantProvider);
    if (text.trimmed() != _displayName || own.state().renameStatus == AssistantRenameStatus::failed)
        spawn(own.rename(text), "assistant name: rename");
}

bool AssistantNameField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::FocusOut)
        save();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
