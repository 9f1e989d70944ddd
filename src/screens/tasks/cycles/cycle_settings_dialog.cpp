#include "screens/tasks/cycles/cycle_settings_dialog.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr int kCycleSettingsControlWidth = 144;
constexpr int kCycleSettingsWidth = 448;

QString cycleSettingsNumberText(double value)
{
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

ThemedLabel* cycleSettingsText(const QString& text, bool caption, int ink)
{
    auto* label = new ThemedLabel(
        text, [caption] { return (caption ? AppleTypography::captionStyle() : AppleTypography::bodyStyle()).toFont(); },
        [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(true);
    return label;
}

QWidget* cycleSettingsRow(const QString& title, const QString& explanation, QWidget* control)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(cycleSettingsText(title, false, 90));
    texts->addWidget(cycleSettingsText(explanation, true, 50));
    line->addLayout(texts, 1);
    control->setFixedWidth(kCycleSettingsControlWidth);
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addStretch(1);
    holder->addWidget(control);
    auto* box = new QWidget;
    box->setFixedWidth(kCycleSettingsControlWidth);
    box->setLayout(holder);
    line->addWidget(box, 0, Qt::AlignVCenter);
    return row;
}

AppSwitch* cycleSettingsSwitch(const char* key, const QString& label)
{
    auto* toggle = new AppSwitch;
    toggle->setObjectName(QLatin1String(key));
    toggle->setSemanticLabel(label);
    return toggle;
}

AppInput* cycleSettingsField(const char* key)
{
    auto* field = new AppInput;
    field->setObjectName(QLatin1String(key));
    return field;
}

QList<PickerOption> cycleSettingsChoices(qint64 from, qint64 to, QString (*label)(qint64))
{
    QList<PickerOption> options;
    for (qint64 n = from; n <= to; ++n) {
        PickerOption option;
        option.id = n;
        option.displayName = label(n);
        options.append(option);
    }
    return options;
}

} // namespace

std::optional<double> cycleSettingsNumber(const QString& text, CycleSettingsNumberKind kind)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (kind == CycleSettingsNumberKind::count) {
        const double whole = std::round(value);
        // Negative counts would reach the timeline and the progress arithmetic.
        if (whole < 0 || whole > 1e9)
            return std::nullopt;
        return whole == 0 ? 0.0 : whole;
    }
    if (!(value > 0))
        return std::nullopt;
    return value;
}

QString cycleDurationWeeksLabel(qint64 weeks)
{
    return QString::number(weeks) + (weeks == 1 ? QStringLiteral(" week") : QStringLiteral(" weeks"));
}

QString cycleWeekdayLabel(qint64 weekday)
{
    static const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    if (weekday < 1 || weekday > 7)
        return QStringLiteral("Day %1").arg(weekday);
    return QString::fromLatin1(kDays[weekday - 1]);
}

CycleSettingsDialog::CycleSettingsDialog(StateContainer& state, QString teamId, QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId))
{
    setObjectName(QStringLiteral("cycleSettingsDialog"));
    setMinimumWidth(kCycleSettingsWidth - 48);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    _enabled = cycleSettingsSwitch("cycle-settings-enabled", QStringLiteral("Cycles enabled"));
    connect(_enabled, &AppSwitch::toggled, this, [this](bool on) { change({.enabled = on}); });
    _duration = new OptionPicker;
    _duration->setObjectName(QStringLiteral("cycle-duration-weeks"));
    _duration->setSemanticLabel(QStringLiteral("Cycle length"));
    _duration->setOptions(cycleSettingsChoices(1, 8, cycleDurationWeeksLabel));
    _duration->setOnChanged([this](const QVariant& value) { change({.durationWeeks = value.toLongLong()}); });
    _weekday = new OptionPicker;
    _weekday->setObjectName(QStringLiteral("cycle-start-weekday"));
    _weekday->setSemanticLabel(QStringLiteral("Starts on"));
    _weekday->setOptions(cycleSettingsChoices(1, 7, cycleWeekdayLabel));
    _weekday->setOnChanged([this](const QVariant& value) { change({.startWeekday = value.toLongLong()}); });
    _cooldown = cycleSettingsField("cycle-cooldown-days");
    connect(_cooldown, &AppInput::textChanged, this, [this](const QString& text) {
        if (const auto n = cycleSettingsNumber(text, CycleSettingsNumberKind::count))
            change({.cooldownDays = qint64(*n)});
    });
    _upcoming = cycleSettingsField("cycle-upcoming-count");
    connect(_upcoming, &AppInput::textChanged, this, [this](const QString& text) {
        if (const auto n = cycleSettingsNumber(text, CycleSettingsNumberKind::count))
            change({.upcomingCount = qint64(*n)});
    });
    _estimate = cycleSettingsField("cycle-default-estimate");
    connect(_estimate, &AppInput::textChanged, this, [this](const QString& text) {
        if (const auto n = cycleSettingsNumber(text, CycleSettingsNumberKind::hours))
            change({.defaultEstimateHours = *n});
    });
    _autoAdd = cycleSettingsSwitch("cycle-auto-add-started", QStringLiteral("Auto-add started work"));
    connect(_autoAdd, &AppSwitch::toggled, this, [this](bool on) { change({.autoAddStarted = on}); });
    _rollover = cycleSettingsSwitch("cycle-auto-rollover", QStringLiteral("Roll over unfinished"));
    connect(_rollover, &AppSwitch::toggled, this, [this](bool on) { change({.autoRollover = on}); });

    column->addWidget(cycleSettingsRow(QStringLiteral("Cycles enabled"),
                                       QStringLiteral("Auto-create a repeating timeline for this workspace"), _enabled));
    column->addWidget(cycleSettingsRow(QStringLiteral("Cycle length"), QStringLiteral("How long each cycle runs"), _duration));
    column->addWidget(cycleSettingsRow(QStringLiteral("Starts on"), QStringLiteral("Cycles begin 00:01 on this day"), _weekday));
    column->addWidget(cycleSettingsRow(QStringLiteral("Cooldown"), QStringLiteral("Gap between cycles, in days"), _cooldown));
    column->addWidget(
        cycleSettingsRow(QStringLiteral("Upcoming cycles"), QStringLiteral("How many future cycles to keep"), _upcoming));
    column->addWidget(cycleSettingsRow(QStringLiteral("Default estimate"),
                                       QStringLiteral("Hours counted for a quest with no estimate"), _estimate));
    column->addWidget(cycleSettingsRow(QStringLiteral("Auto-add started work"),
                                       QStringLiteral("Pull started quests into the active cycle"), _autoAdd));
    column->addWidget(cycleSettingsRow(QStringLiteral("Roll over unfinished"),
                                       QStringLiteral("Move open quests forward when a cycle closes"), _rollover));

    _memberNote = cycleSettingsText(QStringLiteral("Only workspace owners and admins can change these."), true, 40);
    _memberNote->setObjectName(QStringLiteral("cycleSettingsMemberNote"));
    column->addWidget(_memberNote);

    _readFailedRow = new QWidget;
    _readFailedRow->setObjectName(QStringLiteral("cycleSettingsReadFailed"));
    auto* failedLine = new QHBoxLayout(_readFailedRow);
    failedLine->setContentsMargins(0, 4, 0, 0);
    auto* failedText = new ThemedLabel(QStringLiteral("Couldn't load the cycle settings."),
                                       [] { return AppleTypography::captionStyle().toFont(); },
                                       [] { return currentTokens().color(ColorRole::Error); });
    failedLine->addWidget(failedText, 1);
    _retry = new AppButton(QStringLiteral("Retry"));
    _retry->setObjectName(QStringLiteral("cycle-settings-retry"));
    _retry->setVariant(AppButtonVariant::outline);
    _retry->setSize(AppButtonSize::xs);
    connect(_retry, &AppInteraction::tapped, this,
            [this] { spawn(_state->read(cycleSettingsProvider).reload(), "cycles.settings.read"); });
    failedLine->addWidget(_retry);
    column->addWidget(_readFailedRow);

    _errorLine = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                                 [] { return currentTokens().color(ColorRole::Error); });
    _errorLine->setObjectName(QStringLiteral("cycleSettingsError"));
    _errorLine->setWordWrap(true);
    column->addWidget(_errorLine);

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("cycle-settings-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (!_saving)
            Q_EMIT closeRequested();
    });
    _save = new AppButton(QStringLiteral("Save"));
    _save->setObjectName(QStringLiteral("cycle-settings-save"));
    connect(_save, &AppInteraction::tapped, this, [this] { spawn(save(), "save the cycle settings"); });

    listen(_state->read(cycleSettingsProvider), this, [this](const auto&) { refresh(); });
    listen(_state->read(isActiveTeamAdminProvider), this, [this](const auto&) { refresh(); });
    adoptLateSettings();
    setFieldTexts();
    refresh();
}

CycleSettingsDialog::~CycleSettingsDialog() = default;

CycleSettings CycleSettingsDialog::shown() const
{
    if (_working)
        return *_working;
    CycleSettings defaults;
    defaults.teamId = _teamId;
    return defaults;
}

bool CycleSettingsDialog::rowsEditable() const
{
    return _state->read(isActiveTeamAdminProvider).state() && !_saving;
}

bool CycleSettingsDialog::readFailed() const
{
    const CycleSettingsState& read = _state->read(cycleSettingsProvider).state();
    return !read.settings && read.error.has_value();
}

bool CycleSettingsDialog::canSave() const
{
    return rowsEditable() && !readFailed();
}

void CycleSettingsDialog::change(const CycleSettings::Changes& changes)
{
    if (!rowsEditable())
        return;
    _working = shown().copyWith(changes);
    _changed = true;
    refresh();
}

void CycleSettingsDialog::adoptLateSettings()
{
    if (_changed)
        return;
    const std::optional<CycleSettings>& read = _state->read(cycleSettingsProvider).state().settings;
    if (read && read != _working) {
        _working = read;
        setFieldTexts();
    }
}

void CycleSettingsDialog::setFieldTexts()
{
    const CycleSettings values = shown();
    const QSignalBlocker cooldown(_cooldown);
    const QSignalBlocker upcoming(_upcoming);
    const QSignalBlocker estimate(_estimate);
    _cooldown->setText(cycleSettingsNumberText(double(values.cooldownDays)));
    _upcoming->setText(cycleSettingsNumberText(double(values.upcomingCount)));
    _estimate->setText(cycleSettingsNumberText(values.defaultEstimateHours));
}

void CycleSettingsDialog::refresh()
{
    adoptLateSettings();
    const CycleSettings values = shown();
    const bool editable = rowsEditable();
    const bool admin = _state->read(isActiveTeamAdminProvider).state();
    // Unseen switches take their value at once; shown ones slide to it.
    const bool slide = isVisible();
    for (const auto& [toggle, on] : {std::pair{_enabled, values.enabled}, std::pair{_autoAdd, values.autoAddStarted},
                                     std::pair{_rollover, values.autoRollover}}) {
        if (slide)
            toggle->setValue(on);
        else
            toggle->setValueAtOnce(on);
    }
    for (AppSwitch* toggle : {_enabled, _autoAdd, _rollover})
        toggle->setInert(!editable);
    _duration->setValue(values.durationWeeks);
    _duration->setPlaceholder(values.durationWeeks < 1 || values.durationWeeks > 8
                                  ? std::optional<PickerPlaceholder>(PickerPlaceholder{cycleDurationWeeksLabel(values.durationWeeks), 0})
                                  : std::nullopt);
    _weekday->setValue(values.startWeekday);
    _weekday->setPlaceholder(values.startWeekday < 1 || values.startWeekday > 7
                                 ? std::optional<PickerPlaceholder>(PickerPlaceholder{cycleWeekdayLabel(values.startWeekday), 0})
                                 : std::nullopt);
    _duration->setReadOnly(!editable);
    _weekday->setReadOnly(!editable);
    for (AppInput* field : {_cooldown, _upcoming, _estimate})
        field->setFieldEnabled(editable);
    _memberNote->setVisible(!admin);
    _readFailedRow->setVisible(readFailed());
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    _cancel->setInteractionEnabled(!_saving);
    _save->setInteractionEnabled(canSave());
    _save->setLoading(_saving);
}

QCoro::Task<void> CycleSettingsDialog::save()
{
    if (_saving || !canSave() || !_working)
        co_return;
    QPointer<CycleSettingsDialog> self(this);
    const CycleSettings values = *_working;
    _saving = true;
    _error.reset();
    refresh();
    std::optional<QString> failure;
    try {
        co_await saveCycleSettings(*_state, _teamId, values);
    } catch (...) {
        failure = cycleFailureText(std::current_exception(), QStringLiteral("Failed to save cycle settings"), "saving the cycle settings");
    }
    if (!self)
        co_return;
    self->_saving = false;
    self->_error = failure;
    self->refresh();
    if (!failure)
        Q_EMIT self->closeRequested();
}

QCoro::Task<void> showCycleSettingsDialog(QWidget* context, StateContainer& state, QString teamId)
{
    QPointer<StateContainer> guard(&state);
    PanelBuilder builder = [guard, teamId](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> routeGuard(&route);
        auto* body = new CycleSettingsDialog(*guard, teamId);
        QObject::connect(body, &CycleSettingsDialog::closeRequested, &route, [routeGuard] {
            if (routeGuard)
                routeGuard->dismiss();
        });
        auto* title = AdaptivePanel::titleText(QStringLiteral("Cycle settings"));
        auto* panel = new AdaptivePanel(title, body, {body->cancelButton(), body->saveButton()}, kCycleSettingsWidth, 0,
                                        false, true);
        panel->setObjectName(QStringLiteral("cycleSettingsPanel"));
        return panel;
    };
    if (!guard)
        co_return;
    co_await showAdaptivePanel<bool>(context, builder);
}

} // namespace tolvik
