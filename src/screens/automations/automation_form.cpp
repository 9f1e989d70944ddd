#include "screens/automations/automation_form.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

const QList<AutomationTemplate>& automationTemplates()
{
    static const QList<AutomationTemplate> templates{
        {"library_organiser", "weekly_organiser", "Library Organiser", "Organize my document library"},
        {"library_cleanup", "weekly_cleanup", "Library Cleanup", "Clean up unused documents"},
    };
    return templates;
}

const QList<AutomationChoice>& automationEventKinds()
{
    static const QList<AutomationChoice> kinds{{"chat.message_created", "Chat message created"}};
    return kinds;
}

const QList<AutomationChoice>& automationToolGrants()
{
    static const QList<AutomationChoice> grants{
        {"run_tool_cli", "Run connected tool CLIs"},
        {"delegate_coding_task", "Write code on a computer"},
        {"open_pull_request", "Open pull requests"},
    };
    return grants;
}

const QStringList& automationCodingGrants()
{
    static const QStringList grants{QStringLiteral("delegate_coding_task"), QStringLiteral("open_pull_request")};
    return grants;
}

const QList<AutomationChoice>& automationCronPresets()
{
    static const QList<AutomationChoice> presets{
        {"Hourly", "0 * * * *"},
        {"Daily 9am", "0 9 * * *"},
        {"Weekly Mon 9am", "0 9 * * 1"},
        {"Every 6h", "0 */6 * * *"},
    };
    return presets;
}

bool isCronShaped(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.trimmed().split(blanks, Qt::SkipEmptyParts).size() == 5;
}

AutomationForm::AutomationForm(std::optional<AgentTrigger> trigger, bool orchestration, bool isTemplate)
    : _trigger(std::move(trigger)), _orchestration(orchestration), _isTemplate(isTemplate)
{
    if (_trigger) {
        const AgentTrigger& t = *_trigger;
        name = t.name();
        prompt = t.promptTemplate();
        triggerType = triggerTypeWire(t.triggerType());
        if (t.triggerType() == TriggerType::event) {
            whenTab = QStringLiteral("activity");
            eventKinds = t.eventTypes();
        }
        executor = t.preferExecutor();
        runThreads = t.runThreads();
        acceptsRequests = t.allowsRequests();
        toolGrants = t.toolGrants();
        repository = t.repo().value_or(QString());
        processId = t.processDocumentId();
        for (const AutomationTemplate& preset : automationTemplates()) {
            if (t.agentType() == QLatin1String(preset.agentType)) {
                skill = QString::fromLatin1(preset.key);
                break;
            }
        }
        if (t.cronExpression())
            cron = *t.cronExpression();
        if (t.intervalSeconds()) {
            const qint64 seconds = std::max<qint64>(*t.intervalSeconds(), 3600);
            if (seconds % 86400 == 0) {
                intervalUnit = QStringLiteral("days");
                intervalCount = QString::number(seconds / 86400);
            } else {
                intervalUnit = QStringLiteral("hours");
                intervalCount = QString::number(std::clamp<qint64>(seconds / 3600, 1, 999));
            }
        }
    } else if (_isTemplate) {
        name = QString::fromLatin1(kDebugTemplateName);
        prompt = QStringLiteral("Something in production needs debugging: an alert or a teammate's request started "
                                "this run. Load the debug-production-issue skill and follow it.");
        triggerType = triggerTypeWire(TriggerType::direct);
        runThreads = true;
        acceptsRequests = true;
        toolGrants = automationCodingGrants();
    }
    _startCount = intervalCount;
    _startUnit = intervalUnit;
    _startType = triggerType;
}

const AutomationTemplate* AutomationForm::chosenTemplate() const
{
    for (const AutomationTemplate& preset : automationTemplates()) {
        if (skill == QLatin1String(preset.key))
            return &preset;
    }
    return nullptr;
}

bool AutomationForm::isPreset() const
{
    return chosenTemplate() != nullptr;
}

bool AutomationForm::mayManage(const AutomationFormViewer& viewer) const
{
    return !_trigger || viewer.teamAdmin || (viewer.userId && _trigger->userId() == *viewer.userId);
}

bool AutomationForm::canEditGrants(const AutomationFormViewer& viewer) const
{
    return !_trigger || (_trigger->runThreads() && viewer.userId && _trigger->userId() == *viewer.userId);
}

bool AutomationForm::repoMissing() const
{
    if (!runThreads)
        return false;
    const bool codes = std::any_of(toolGrants.cbegin(), toolGrants.cend(),
                                   [](const QString& grant) { return automationCodingGrants().contains(grant); });
    return (_isTemplate || codes) && repository.trimmed().isEmpty();
}

bool AutomationForm::offersDirect() const
{
    return _isTemplate || (_trigger && _trigger->triggerType() == TriggerType::direct);
}

bool AutomationForm::offersActivity() const
{
    const bool allowed = _orchestration && !_isTemplate && (!_trigger || !_trigger->runThreads());
    return allowed || (_trigger && _trigger->triggerType() == TriggerType::event);
}

bool AutomationForm::canSubmit(const AutomationFormViewer& viewer) const
{
    if (name.trimmed().isEmpty())
        return false;
    if (whenTab == QLatin1String("activity") && eventKinds.isEmpty())
        return false;
    if (canEditGrants(viewer) && repoMissing())
        return false;
    if (_isTemplate && (!viewer.teamWorkspace || !ciConfirmed))
        return false;
    if (!isPreset() && prompt.trimmed().isEmpty())
        return false;
    if (whenTab == QLatin1String("schedule") && triggerType == QLatin1String("cron") && !isCronShaped(cron))
        return false;
    return true;
}

qint64 AutomationForm::intervalSeconds() const
{
    bool ok = false;
    qint64 count = intervalCount.trimmed().toLongLong(&ok);
    if (!ok)
        count = 1;
    // Bounded before multiplying so a huge count cannot overflow.
    count = std::clamp<qint64>(count, 0, 1'000'000);
    const qint64 seconds = count * (intervalUnit == QLatin1String("days") ? 86400 : 3600);
    return std::max<qint64>(seconds, 3600);
}

bool AutomationForm::scheduleTouched() const
{
    return intervalCount != _startCount || intervalUnit != _startUnit || triggerType != _startType;
}

void AutomationForm::chooseScheduleTab()
{
    whenTab = QStringLiteral("schedule");
    if (triggerType == QLatin1String("event"))
        triggerType = QStringLiteral("interval");
}

void AutomationForm::chooseActivityTab()
{
    whenTab = QStringLiteral("activity");
    triggerType = QStringLiteral("event");
    if (!_trigger)
        runThreads = false;
}

void AutomationForm::toggle(QStringList& list, const QString& key, bool on)
{
    list.removeAll(key);
    if (on)
        list.append(key);
}

QString AutomationForm::savedPrompt() const
{
    if (const AutomationTemplate* preset = chosenTemplate())
        return QString::fromLatin1(preset->prompt);
    return prompt.trimmed();
}

std::optional<QString> AutomationForm::savedCron() const
{
    if (triggerType == QLatin1String("cron"))
        return cron.trimmed();
    return std::nullopt;
}

NewAgentTrigger AutomationForm::creation(const AutomationFormViewer& viewer, const std::optional<QString>& owningTaskId,
                                         const std::optional<QString>& roomId) const
{
    const QString repo = repository.trimmed();
    const bool teamRequests = runThreads && viewer.teamWorkspace;
    NewAgentTrigger values;
    values.name = name.trimmed();
    values.promptTemplate = savedPrompt();
    values.triggerType = triggerType;
    values.cronExpression = savedCron();
    if (triggerType == QLatin1String("interval"))
        values.intervalSeconds = intervalSeconds();
    values.preferExecutor = executor;
    values.owningTaskId = owningTaskId;
    values.roomId = roomId;
    if (whenTab == QLatin1String("activity"))
        values.eventTypes = eventKinds;
    values.runThreads = runThreads;
    if (runThreads) {
        values.toolGrants = toolGrants;
        if (!repo.isEmpty())
            values.repo = repo;
    }
    values.allowsRequests = teamRequests && acceptsRequests;
    values.processDocumentId = processId;
    return values;
}

AgentTriggerChanges AutomationForm::changes(const AutomationFormViewer& viewer) const
{
    AgentTriggerChanges changes;
    const bool grants = canEditGrants(viewer);
    const bool teamRequests = runThreads && viewer.teamWorkspace;
    changes.name = name.trimmed();
    changes.promptTemplate = savedPrompt();
    changes.triggerType = triggerType;
    changes.cronExpression = savedCron();
    // Shown rounded to whole hours or days: resending an untouched schedule would change it.
    if (triggerType == QLatin1String("interval") && scheduleTouched())
        changes.intervalSeconds = intervalSeconds();
    changes.preferExecutor = executor;
    changes.eventTypes = whenTab == QLatin1String("activity") ? eventKinds : QStringList();
    if (grants) {
        changes.toolGrants = toolGrants;
        changes.repo = repository.trimmed();
    }
    if (teamRequests && grants)
        changes.allowsRequests = acceptsRequests;
    const std::optional<QString> before = _trigger ? _trigger->processDocumentId() : std::nullopt;
    if (processId != before)
        changes.processDocumentId = processId.value_or(QString());
    return changes;
}

} // namespace tolvik
