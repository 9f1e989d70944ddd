#include "screens/automations/create_trigger_sheet.h"

#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/agent_trigger_notifier.h"
#include "providers/agents/automation_editor_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/processes/automation_error_text.h"
#include "providers/processes/process_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/agents/alert_url_dialog.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/app_picker_field.h"
#include "screens/automations/process_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

// The sheet's requests outlive it when it closes; they reach it only through a guard.
struct CreateTriggerSheetRun
{
    static void snack(const QPointer<QWidget>& context, const QString& text)
    {
        if (context)
            if (SnackBarHost* host = SnackBarHost::forWidget(context))
                host->show(SnackBarRequest{text});
    }

    static QString failedText(const std::exception& error)
    {
        return automationErrorText(error, QStringLiteral("Failed: ") + QString::fromUtf8(error.what()));
    }

    static QCoro::Task<void> issueAlertUrl(QPointer<CreateTriggerSheet> sheet, QPointer<StateContainer> state,
                                           QPointer<QWidget> window, QString triggerId)
    {
        try {
            WebhookSecret secret = co_await state->read(agentTriggersProvider).rotateWebhookSecret(triggerId);
            if (window)
                co_await showAlertUrlDialog(window, std::move(secret));
        } catch (const std::exception& error) {
            snack(window, QStringLiteral("Automation created, but alerts could not be turned on: ")
                              + automationErrorText(error, QStringLiteral("use Get alert URL on its card")));
        }
        (void)sheet;
    }

    // Closes the sheet once `work` is done, or says why it failed; either way the sheet takes requests again.
    template <typename Work, typename Failure>
    static QCoro::Task<void> settle(QPointer<CreateTriggerSheet> sheet, QPointer<StateContainer> state,
                                    QPointer<QWidget> window, Work work, Failure failure)
    {
        try {
            if (!state)
                co_return;
            co_await work(*state);
            if (sheet)
                sheet->closeSheet();
        } catch (const std::exception& error) {
            if (sheet)
                snack(window, failure(error));
        }
        if (sheet)
            sheet->finishRequest();
    }

    static QCoro::Task<void> create(QPointer<CreateTriggerSheet> sheet, QPointer<StateContainer> state,
                                    QPointer<QWidget> window, NewAgentTrigger values, bool issueAlerts)
    {
        co_await settle(
            sheet, state, window,
            [&](StateContainer& scope) -> QCoro::Task<void> {
                const AgentTrigger created = co_await scope.read(agentTriggersProvider).createTrigger(std::move(values));
                if (issueAlerts && state)
                    co_await issueAlertUrl(sheet, state, window, created.id());
            },
            failedText);
    }

    static QCoro::Task<void> update(QPointer<CreateTriggerSheet> sheet, QPointer<StateContainer> state,
                                    QPointer<QWidget> window, QString triggerId, AgentTriggerChanges changes)
    {
        co_await settle(
            sheet, state, window,
            [&](StateContainer& scope) -> QCoro::Task<void> {
                co_await scope.read(agentTriggersProvider).updateTrigger(std::move(triggerId), std::move(changes));
            },
            failedText);
    }

    static QCoro::Task<void> remove(QPointer<CreateTriggerSheet> sheet, QPointer<StateContainer> state,
                                    QPointer<QWidget> window, QString triggerId)
    {
        co_await settle(
            sheet, state, window,
            [&](StateContainer& scope) -> QCoro::Task<void> {
                co_await scope.read(agentTriggersProvider).deleteTrigger(std::move(triggerId));
            },
            [](const std::exception& error) {
                return automationErrorText(error, QStringLiteral("Could not delete this automation"));
            });
    }

    static QCoro::Task<void> processTitle(QPointer<CreateTriggerSheet> sheet, std::optional<ProcessLookups> processes,
                                          QString id)
    {
        QString title = QStringLiteral("A process");
        try {
            if (processes) {
                const std::optional<ProcessDocument> process = co_await processes->get(id);
                if (process && !process->title.isEmpty())
                    title = process->title;
            }
        } catch (const std::exception&) {
            // A title that cannot be loaded reads as "A process".
            title = QStringLiteral("A process");
        }
        // Dropped when the sheet closed or its process changed meanwhile.
        if (sheet && sheet->_form.processId == id) {
            sheet->_form.processTitle = title;
            sheet->refresh();
        }
    }
};

namespace {

QFont triggerSheetCaptionFont()
{
    return AppleTypography::role(AppleTypography::medium(), 12).toFont();
}

QWidget* triggerSheetCaption(const QString& text)
{
    return new ThemedLabel(text, triggerSheetCaptionFont, [] { return currentTokens().ink(InkStep::ink50); });
}

AppButton* triggerSheetTab(const QString& label, const QString& objectName)
{
    auto* tab = new AppButton(label);
    tab->setObjectName(objectName);
    tab->setSize(AppButtonSize::sm);
    tab->setFullWidth(true);
    return tab;
}

void triggerSheetSelectTab(AppButton* tab, bool selected)
{
    tab->setVariant(selected ? AppButtonVariant::secondary : AppButtonVariant::ghost);
}

QWidget* triggerSheetRow(std::initializer_list<QWidget*> widgets, int spacing = 8)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 1);
    return row;
}

} // namespace

CreateTriggerSheet::CreateTriggerSheet(StateContainer& state, PanelRoute* route, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _route(route), _options(std::move(options)),
      _form(_options.trigger, _options.orchestration, _options.isTemplate)
{
    setObjectName(QStringLiteral("createTriggerSheet"));
    build();
    if (_form.processId)
        loadProcessTitle(*_form.processId);
    listen(state.read(automationTeamWorkspaceProvider), this, [this](const auto&) { refresh(); });
    listen(state.read(isActiveTeamAdminProvider), this, [this](const auto&) { refresh(); });
    refresh();
}

CreateTriggerSheet::~CreateTriggerSheet() = default;

AutomationFormViewer CreateTriggerSheet::viewer() const
{
    AutomationFormViewer viewer;
    if (!_state)
        return viewer;
    viewer.teamWorkspace = _state->read(automationTeamWorkspaceProvider).state();
    viewer.teamAdmin = _state->read(isActiveTeamAdminProvider).state();
    viewer.userId = _state->read(signedInUserIdProvider).state();
    return viewer;
}

AppInput* CreateTriggerSheet::bindInput(AppInput* input, const QString& objectName, QString AutomationForm::*field)
{
    input->setObjectName(objectName);
    input->setText(_form.*field);
    connect(input, &AppInput::textChanged, this, [this, field](const QString& text) {
        _form.*field = text;
        refresh();
    });
    return input;
}

void CreateTriggerSheet::addChoiceChecks(QVBoxLayout* column, const QString& namePrefix,
                                         const QList<AutomationChoice>& choices, QStringList AutomationForm::*keys,
                                         QList<QCheckBox*>& checks)
{
    for (const AutomationChoice& choice : choices) {
        const QString key = QString::fromLatin1(choice.key);
        auto* check = new QCheckBox(QString::fromLatin1(choice.label));
        check->setObjectName(namePrefix + key);
        column->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this, keys, key](bool on) {
            _form.toggle(_form.*keys, key, on);
            refresh();
        });
        checks.append(check);
    }
}

void CreateTriggerSheet::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("createTriggerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(kMaxHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    _workspaceNote = new ThemedLabel(
        QStringLiteral("This template needs a team workspace. Switch to a team to create it."),
        triggerSheetCaptionFont, [] { return currentTokens().colors.destructive; });
    _workspaceNote->setObjectName(QStringLiteral("createTriggerWorkspaceNote"));
    _workspaceNote->setWordWrap(true);
    column->addWidget(_workspaceNote);

    _name = bindInput(new AppInput, QStringLiteral("createTriggerName"), &AutomationForm::name);
    _name->setLabel(QStringLiteral("Name"));
    _name->setHintText(QStringLiteral("Daily summary"));
    column->addWidget(_name);

    QList<AppMenuField::Entry> skills{{QStringLiteral("custom"), QStringLiteral("Custom")},
                                      {QStringLiteral("-"), QString()}};
    for (const AutomationTemplate& preset : automationTemplates())
        skills.append({QString::fromLatin1(preset.key), QString::fromLatin1(preset.label)});
    _skill = new AppMenuField(skills, _form.skill, [this](const QVariant& value) {
        _form.skill = value.toString();
        refresh();
    }, QStringLiteral("Skill"));
    _skill->setObjectName(QStringLiteral("createTriggerSkill"));
    // The divider entry only separates the templates.
    _skill->comboBox()->removeItem(1);
    _skill->comboBox()->insertSeparator(1);
    _skill->setValue(_form.skill);
    column->addWidget(_skill);

    _processSection = new QWidget;
    _processSection->setObjectName(QStringLiteral("createTriggerProcessSection"));
    {
        auto* processColumn = new QVBoxLayout(_processSection);
        processColumn->setContentsMargins(0, 0, 0, 0);
        processColumn->setSpacing(4);
        auto* heading = new QWidget;
        auto* headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(0, 0, 0, 0);
        headingRow->setSpacing(6);
        headingRow->addWidget(triggerSheetCaption(QStringLiteral("Process")));
        headingRow->addWidget(new AlphaTag(true));
        headingRow->addStretch(1);
        processColumn->addWidget(heading);
        auto* fieldRow = new QWidget;
        auto* fieldLayout = new QHBoxLayout(fieldRow);
        fieldLayout->setContentsMargins(0, 0, 0, 0);
        fieldLayout->setSpacing(6);
        _processField = new AppPickerField(QStringLiteral("None"));
        _processField->setObjectName(QStringLiteral("createTriggerProcess"));
        _processField->setSemanticLabel(QStringLiteral("Process"));
        connect(_processField, &AppInteraction::tapped, this, [this] { chooseProcess(); });
        fieldLayout->addWidget(_processField, 1);
        _processClear = new AppIconButton(glyphs::kX, QStringLiteral("No process"));
        _processClear->setObjectName(QStringLiteral("createTriggerProcessClear"));
        connect(_processClear, &AppInteraction::tapped, this, [this] { clearProcess(); });
        fieldLayout->addWidget(_processClear);
        processColumn->addWidget(fieldRow);
    }
    column->addWidget(_processSection);

    _prompt = bindInput(new AppInput(AppInputVariant::standard, 3), QStringLiteral("createTriggerPrompt"),
                        &AutomationForm::prompt);
    _prompt->setLabel(QStringLiteral("Prompt"));
    _prompt->setHintText(QStringLiteral("Summarize my tasks and calendar for today..."));
    column->addWidget(_prompt);

    column->addWidget(new AppSeparator);
    _scheduleTab = triggerSheetTab(QStringLiteral("Schedule"), QStringLiteral("createTriggerScheduleTab"));
    _activityTab = triggerSheetTab(QStringLiteral("Activity"), QStringLiteral("createTriggerActivityTab"));
    connect(_scheduleTab, &AppInteraction::tapped, this, [this] {
        _form.chooseScheduleTab();
        refresh();
    });
    connect(_activityTab, &AppInteraction::tapped, this, [this] {
        _form.chooseActivityTab();
        refresh();
    });
    column->addWidget(triggerSheetRow({_scheduleTab, _activityTab}));

    _activitySection = new QWidget;
    _activitySection->setObjectName(QStringLiteral("createTriggerActivity"));
    {
        auto* activityColumn = new QVBoxLayout(_activitySection);
        activityColumn->setContentsMargins(0, 0, 0, 0);
        addChoiceChecks(activityColumn, QStringLiteral("createTriggerEvent-"), automationEventKinds(),
                        &AutomationForm::eventKinds, _eventChecks);
    }
    column->addWidget(_activitySection);

    _scheduleSection = new QWidget;
    _scheduleSection->setObjectName(QStringLiteral("createTriggerSchedule"));
    {
        auto* scheduleColumn = new QVBoxLayout(_scheduleSection);
        scheduleColumn->setContentsMargins(0, 0, 0, 0);
        scheduleColumn->setSpacing(8);
        QList<AppMenuField::Entry> types{{QStringLiteral("interval"), QStringLiteral("Interval")},
                                         {QStringLiteral("cron"), QStringLiteral("Cron")}};
        if (_form.offersDirect())
            types.append({QStringLiteral("direct"), QStringLiteral("On alerts and requests")});
        // A backend-made type stays shown as it is.
        const bool listed = std::any_of(types.cbegin(), types.cend(),
                                        [this](const auto& entry) { return entry.first == _form.triggerType; });
        if (!listed && _form.triggerType != QLatin1String("event"))
            types.append({_form.triggerType, triggerTypeLabel(triggerTypeFromString(_form.triggerType))});
        _typeMenu = new AppMenuField(types, _form.triggerType, [this](const QVariant& value) {
            _form.triggerType = value.toString();
            refresh();
        });
        _typeMenu->setObjectName(QStringLiteral("createTriggerType"));
        scheduleColumn->addWidget(_typeMenu);

        _intervalCount =
            bindInput(new AppInput, QStringLiteral("createTriggerIntervalCount"), &AutomationForm::intervalCount);
        _intervalCount->setFixedWidth(60);
        _intervalUnit = new AppMenuField({{QStringLiteral("hours"), QStringLiteral("Hours")},
                                          {QStringLiteral("days"), QStringLiteral("Days")}},
                                         _form.intervalUnit, [this](const QVariant& value) {
            _form.intervalUnit = value.toString();
            refresh();
        });
        _intervalUnit->setObjectName(QStringLiteral("createTriggerIntervalUnit"));
        _intervalRow = new QWidget;
        _intervalRow->setObjectName(QStringLiteral("createTriggerInterval"));
        auto* intervalLayout = new QHBoxLayout(_intervalRow);
        intervalLayout->setContentsMargins(0, 0, 0, 0);
        intervalLayout->setSpacing(8);
        intervalLayout->addWidget(new ThemedLabel(QStringLiteral("Every "), triggerSheetCaptionFont,
                                                  [] { return currentTokens().ink(InkStep::ink70); }));
        intervalLayout->addWidget(_intervalCount);
        intervalLayout->addWidget(_intervalUnit);
        intervalLayout->addStretch(1);
        scheduleColumn->addWidget(_intervalRow);

        _cronSection = new QWidget;
        _cronSection->setObjectName(QStringLiteral("createTriggerCronSection"));
        auto* cronColumn = new QVBoxLayout(_cronSection);
        cronColumn->setContentsMargins(0, 0, 0, 0);
        cronColumn->setSpacing(6);
        _cron = bindInput(new AppInput, QStringLiteral("createTriggerCron"), &AutomationForm::cron);
        _cron->setHintText(QStringLiteral("0 9 * * *"));
        cronColumn->addWidget(_cron);
        auto* chips = new WrapRow(6);
        for (const AutomationChoice& preset : automationCronPresets()) {
            auto* chip = new AppButton(QString::fromLatin1(preset.key));
            chip->setObjectName(QStringLiteral("createTriggerCronPreset"));
            chip->setVariant(AppButtonVariant::outline);
            chip->setSize(AppButtonSize::xs);
            const QString expression = QString::fromLatin1(preset.label);
            connect(chip, &AppInteraction::tapped, this, [this, expression] { _cron->setText(expression); });
            chips->add(chip);
        }
        cronColumn->addWidget(chips);
        scheduleColumn->addWidget(_cronSection);
    }
    column->addWidget(_scheduleSection);

    column->addWidget(triggerSheetCaption(QStringLiteral("Executor")));
    _localTab = triggerSheetTab(QStringLiteral("Local"), QStringLiteral("createTriggerLocal"));
    _cloudTab = triggerSheetTab(QStringLiteral("Cloud"), QStringLiteral("createTriggerCloud"));
    connect(_localTab, &AppInteraction::tapped, this, [this] {
        _form.executor = QStringLiteral("local");
        refresh();
    });
    connect(_cloudTab, &AppInteraction::tapped, this, [this] {
        _form.executor = QStringLiteral("cloud");
        refresh();
    });
    column->addWidget(triggerSheetRow({_localTab, _cloudTab}));

    _threadsSection = new QWidget;
    _threadsSection->setObjectName(QStringLiteral("createTriggerThreadsSection"));
    {
        auto* threadsColumn = new QVBoxLayout(_threadsSection);
        threadsColumn->setContentsMargins(0, 0, 0, 0);
        threadsColumn->setSpacing(8);
        threadsColumn->addWidget(new AppSeparator);
        auto* switchRow = new QWidget;
        auto* switchLayout = new QHBoxLayout(switchRow);
        switchLayout->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ThemedLabel(QStringLiteral("Run each activation in its own thread"),
                                         [] { return AppleTypography::role(AppleTypography::medium(), 13).toFont(); },
                                         [] { return currentTokens().ink(InkStep::ink90); }));
        _threadsSubtitle = new ThemedLabel(QString(), triggerSheetCaptionFont,
                                           [] { return currentTokens().ink(InkStep::ink50); });
        _threadsSubtitle->setObjectName(QStringLiteral("createTriggerThreadsSubtitle"));
        texts->addWidget(_threadsSubtitle);
        switchLayout->addLayout(texts, 1);
        _threads = new AppSwitch;
        _threads->setObjectName(QStringLiteral("createTriggerThreads"));
        _threads->setSemanticLabel(QStringLiteral("Run each activation in its own thread"));
        connect(_threads, &AppSwitch::toggled, this, [this](bool on) {
            _form.runThreads = on;
            refresh();
        });
        switchLayout->addWidget(_threads);
        threadsColumn->addWidget(switchRow);

        _threadOptions = new QWidget;
        auto* options = new QVBoxLayout(_threadOptions);
        options->setContentsMargins(0, 0, 0, 0);
        options->setSpacing(6);
        _requests = new AppSwitch;
        _requests->setObjectName(QStringLiteral("createTriggerRequests"));
        _requests->setSemanticLabel(QStringLiteral("Accept requests from teammates"));
        connect(_requests, &AppSwitch::toggled, this, [this](bool on) {
            _form.acceptsRequests = on;
            refresh();
        });
        auto* requestsLabel = new ThemedLabel(QStringLiteral("Accept requests from teammates"),
                                              [] { return AppleTypography::role(AppleTypography::regular(), 13).toFont(); },
                                              [] { return currentTokens().ink(InkStep::ink90); });
        _requestsRow = new QWidget;
        auto* requestsLayout = new QHBoxLayout(_requestsRow);
        requestsLayout->setContentsMargins(0, 0, 0, 0);
        requestsLayout->addWidget(requestsLabel, 1);
        requestsLayout->addWidget(_requests);
        options->addWidget(_requestsRow);
        options->addWidget(triggerSheetCaption(QStringLiteral("Allowed without approval")));
        addChoiceChecks(options, QStringLiteral("createTriggerGrant-"), automationToolGrants(),
                        &AutomationForm::toolGrants, _grantChecks);
        _repository = bindInput(new AppInput, QStringLiteral("createTriggerRepository"), &AutomationForm::repository);
        _repository->setLabel(QStringLiteral("Repository"));
        _repository->setHintText(QStringLiteral("owner/name"));
        options->addWidget(_repository);
        // A check box does not wrap its text: the long sentence sits beside it.
        _ciRow = new QWidget;
        auto* ciLayout = new QHBoxLayout(_ciRow);
        ciLayout->setContentsMargins(0, 0, 0, 0);
        ciLayout->setSpacing(6);
        _ciConfirm = new QCheckBox;
        _ciConfirm->setObjectName(QStringLiteral("createTriggerCiConfirm"));
        ciLayout->addWidget(_ciConfirm, 0, Qt::AlignTop);
        auto* ciText = new ThemedLabel(
            QStringLiteral("I confirm this repository's CI keeps deploy secrets behind protected environments with "
                           "required reviewers, so a pull request from Wendo cannot reach them."),
            [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().ink(InkStep::ink70); });
        ciText->setObjectName(QStringLiteral("createTriggerCiText"));
        ciText->setWordWrap(true);
        ciLayout->addWidget(ciText, 1);
        options->addWidget(_ciRow);
        connect(_ciConfirm, &QCheckBox::clicked, this, [this](bool on) {
            _form.ciConfirmed = on;
            refresh();
        });
        threadsColumn->addWidget(_threadOptions);
    }
    column->addWidget(_threadsSection);
    column->addStretch(1);

    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("createTriggerFooter"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(8);
    if (_form.isEditing()) {
        _delete = new AppButton(QStringLiteral("Delete"));
        _delete->setObjectName(QStringLiteral("createTriggerDelete"));
        _delete->setVariant(AppButtonVariant::ghost);
        connect(_delete, &AppInteraction::tapped, this, [this] { remove(); });
        footerRow->addWidget(_delete);
    }
    _manageNote = new ThemedLabel(QStringLiteral("Only the creator or a team owner/admin can edit this automation"),
                                  triggerSheetCaptionFont, [] { return currentTokens().ink(InkStep::ink50); });
    _manageNote->setObjectName(QStringLiteral("createTriggerManageNote"));
    _manageNote->setWordWrap(true);
    footerRow->addWidget(_manageNote, 1);
    footerRow->addStretch(0);
    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("createTriggerCancel"));
    _cancel->setVariant(AppButtonVariant::outline);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_route)
            _route->dismiss();
    });
    footerRow->addWidget(_cancel);
    _submit = new AppButton(_form.isEditing() ? QStringLiteral("Save") : QStringLiteral("Create"));
    _submit->setObjectName(QStringLiteral("createTriggerSave"));
    connect(_submit, &AppInteraction::tapped, this, [this] { save(); });
    footerRow->addWidget(_submit);
    outer->addWidget(footer);
}

void CreateTriggerSheet::refresh()
{
    const AutomationFormViewer who = viewer();
    const bool manage = _form.mayManage(who);
    const bool grants = _form.canEditGrants(who);
    const bool schedule = _form.whenTab == QLatin1String("schedule");
    const bool busy = _saving || _deleting;

    _workspaceNote->setVisible(_form.isTemplate() && !who.teamWorkspace);
    const bool processesOn = _state && _state->read(featurePolicyDecisionProvider(AppFeature::processes)).state().available;
    _processSection->setVisible(processesOn || _form.processId.has_value());
    if (_form.processId)
        _processField->setValue(_form.processTitle.value_or(QStringLiteral("Loading…")));
    else
        _processField->setValue(QStringLiteral("None"));
    _processClear->setVisible(_form.processId.has_value());
    _prompt->setVisible(!_form.isPreset());

    _activityTab->setVisible(_form.offersActivity());
    triggerSheetSelectTab(_scheduleTab, schedule);
    triggerSheetSelectTab(_activityTab, !schedule);
    _activitySection->setVisible(!schedule);
    for (QCheckBox* check : _eventChecks)
        check->setChecked(_form.eventKinds.contains(check->objectName().section(QLatin1Char('-'), 1)));
    _scheduleSection->setVisible(schedule);
    _typeMenu->setValue(_form.triggerType);
    _intervalRow->setVisible(_form.triggerType == QLatin1String("interval"));
    _cronSection->setVisible(_form.triggerType == QLatin1String("cron"));
    triggerSheetSelectTab(_localTab, _form.executor == QLatin1String("local"));
    triggerSheetSelectTab(_cloudTab, _form.executor == QLatin1String("cloud"));

    _threadsSection->setVisible(schedule);
    _threads->setValue(_form.runThreads);
    _threads->setEnabled(!_form.isEditing() && !_form.isTemplate());
    _threadsSubtitle->setText(_form.isEditing()  ? QStringLiteral("Set when the automation is created")
                              : _form.isTemplate() ? QStringLiteral("Required by this template")
                                                   : QString());
    _threadsSubtitle->setVisible(!_threadsSubtitle->text().isEmpty());
    _threadOptions->setVisible(_form.runThreads);
    _requestsRow->setVisible(who.teamWorkspace);
    _requests->setValue(_form.acceptsRequests);
    _requests->setEnabled(grants);
    for (QCheckBox* check : _grantChecks) {
        check->setChecked(_form.toolGrants.contains(check->objectName().section(QLatin1Char('-'), 1)));
        check->setEnabled(grants);
    }
    _repository->setFieldEnabled(grants);
    _repository->setErrorText(grants && _form.repoMissing() ? QStringLiteral("Required to write code or open pull requests")
                                                            : QString());
    _ciRow->setVisible(_form.isTemplate());
    _ciConfirm->setChecked(_form.ciConfirmed);

    if (_delete) {
        _delete->setEnabled(!busy && manage);
        _delete->setLoading(_deleting);
    }
    _manageNote->setVisible(!manage);
    _submit->setEnabled(!busy && _form.canSubmit(who) && manage);
    _submit->setLoading(_saving);
}

void CreateTriggerSheet::save()
{
    const AutomationFormViewer who = viewer();
    if (_saving || _deleting || !_form.mayManage(who) || !_form.canSubmit(who))
        return;
    _saving = true;
    refresh();
    QPointer<CreateTriggerSheet> self(this);
    QPointer<QWidget> context(window());
    if (_form.isEditing()) {
        spawn(CreateTriggerSheetRun::update(self, _state, context, _form.trigger()->id(), _form.changes(who)),
              "automation update");
    } else {
        spawn(CreateTriggerSheetRun::create(self, _state, context,
                                            _form.creation(who, _options.owningTaskId, _options.roomId),
                                            _form.isTemplate()),
              "automation create");
    }
}

void CreateTriggerSheet::remove()
{
    if (!_form.isEditing() || _saving || _deleting || !mayManage())
        return;
    _deleting = true;
    refresh();
    spawn(CreateTriggerSheetRun::remove(QPointer<CreateTriggerSheet>(this), _state, QPointer<QWidget>(window()),
                                        _form.trigger()->id()),
          "automation delete");
}

void CreateTriggerSheet::finishRequest()
{
    _saving = false;
    _deleting = false;
    refresh();
}

void CreateTriggerSheet::closeSheet()
{
    if (_route)
        _route->close(std::any(true));
}

void CreateTriggerSheet::loadProcessTitle(const QString& id)
{
    std::optional<ProcessLookups> processes = _state ? windowProcessLookups(*_state) : std::nullopt;
    spawn(CreateTriggerSheetRun::processTitle(QPointer<CreateTriggerSheet>(this), std::move(processes), id),
          "automation process");
}

void CreateTriggerSheet::setProcess(const QString& id, const QString& title)
{
    _form.processId = id;
    _form.processTitle = title.isEmpty() ? QStringLiteral("Untitled process") : title;
    refresh();
}

void CreateTriggerSheet::clearProcess()
{
    _form.processId.reset();
    _form.processTitle.reset();
    refresh();
}

void CreateTriggerSheet::chooseProcess()
{
    if (!_state)
        return;
    ProcessPickerRequest request;
    if (_form.processId)
        request.linkedIds = {*_form.processId};
    QPointer<CreateTriggerSheet> self(this);
    request.onPick = [self](ProcessDocument process) {
        if (self)
            self->setProcess(process.id, process.title);
    };
    request.onRemove = [self](const QString&) {
        if (self)
            self->clearProcess();
    };
    request.processes = windowProcessLookups(*_state);
    request.teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    request.closeOnSelect = true;
    request.title = QStringLiteral("Runs follow a process");
    request.anchor = _processField;
    spawn(showProcessPicker(window(), std::move(request)), "automation process picker");
}

PanelRoute* CreateTriggerSheet::open(QWidget* context, StateContainer& state, Options options)
{
    QPointer<StateContainer> scope(&state);
    const bool editing = options.trigger.has_value();
    return openAdaptivePanel(context, [scope, options, editing](PanelRoute& route) -> QWidget* {
        auto* sheet = new CreateTriggerSheet(*scope, &route, options);
        return new AdaptivePanel(
            AdaptivePanel::titleText(editing ? QStringLiteral("Edit Automation") : QStringLiteral("New Automation")),
            sheet, {}, 560, 0, false, true);
    });
}

} // namespace tolvik
