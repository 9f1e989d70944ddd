#pragma once

#include "models/agents/agent_trigger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A preset the editor offers in place of a written prompt.
struct AutomationTemplate
{
    const char* key;
    const char* agentType;
    const char* label;
    const char* prompt;
};

struct AutomationChoice
{
    const char* key;
    const char* label;
};

const QList<AutomationTemplate>& automationTemplates();
const QList<AutomationChoice>& automationEventKinds();
const QList<AutomationChoice>& automationToolGrants();
// Grants whose runs write code, so they need a repository.
const QStringList& automationCodingGrants();
// Label, expression.
const QList<AutomationChoice>& automationCronPresets();

// Five fields separated by blanks: anything else is saved but never runs.
bool isCronShaped(const QString& text);

// Who is editing, where.
struct AutomationFormViewer
{
    bool teamWorkspace = false;
    bool teamAdmin = false;
    std::optional<QString> userId;
};

// The editor's form and its rules, apart from the widgets that show it.
class AutomationForm
{
public:
    AutomationForm(std::optional<AgentTrigger> trigger, bool orchestration, bool isTemplate);

    static constexpr const char* kDebugTemplateName = "Debug production errors";

    // The form's values, changed by the sheet.
    QString name;
    QString prompt;
    QString cron;
    QString intervalCount = QStringLiteral("1");
    QString repository;
    QString skill = QStringLiteral("custom");
    QString whenTab = QStringLiteral("schedule");
    QString triggerType = QStringLiteral("interval");
    QString intervalUnit = QStringLiteral("hours");
    QString executor = QStringLiteral("local");
    QStringList eventKinds;
    bool runThreads = false;
    QStringList toolGrants;
    bool acceptsRequests = false;
    bool ciConfirmed = false;
    std::optional<QString> processId;
    std::optional<QString> processTitle;

    const std::optional<AgentTrigger>& trigger() const { return _trigger; }
    bool isEditing() const { return _trigger.has_value(); }
    bool isTemplate() const { return _isTemplate; }
    bool isPreset() const;
    const AutomationTemplate* chosenTemplate() const;

    bool mayManage(const AutomationFormViewer& viewer) const;
    bool canEditGrants(const AutomationFormViewer& viewer) const;
    bool repoMissing() const;
    bool offersDirect() const;
    bool offersActivity() const;
    bool canSubmit(const AutomationFormViewer& viewer) const;
    qint64 intervalSeconds() const;
    // The user changed the count, the unit or the type since the form opened.
    bool scheduleTouched() const;

    void chooseScheduleTab();
    void chooseActivityTab();
    void toggle(QStringList& list, const QString& key, bool on);

    NewAgentTrigger creation(const AutomationFormViewer& viewer, const std::optional<QString>& owningTaskId,
                             const std::optional<QString>& roomId) const;
    // Only what this user may change; the schedule only when it was touched.
    AgentTriggerChanges changes(const AutomationFormViewer& viewer) const;

private:
    QString savedPrompt() const;
    std::optional<QString> savedCron() const;

    std::optional<AgentTrigger> _trigger;
    bool _orchestration;
    bool _isTemplate;
    QString _startCount;
    QString _startUnit;
    QString _startType;
};

} // namespace tolvik
