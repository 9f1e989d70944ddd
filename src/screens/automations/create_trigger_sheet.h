#pragma once

#include "models/agents/agent_trigger.h"
#include "screens/automations/automation_form.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class AppMenuField;
class AppPickerField;
class AppSwitch;
class PanelRoute;
class StateContainer;
class ThemedLabel;

// The automation editor: creates or edits one automation (its name, what it
// runs, when and where, and the tools its threaded runs may use), or creates
// the production-debugging template and shows its alert URL once. Saves
// through the window's automations holder.
class CreateTriggerSheet : public QWidget
{
public:
    struct Options
    {
        std::optional<AgentTrigger> trigger;
        std::optional<QString> owningTaskId;
        std::optional<QString> roomId;
        bool orchestration = false;
        bool isTemplate = false;
    };

    static constexpr int kMaxHeight = 620;

    CreateTriggerSheet(StateContainer& state, PanelRoute* route, Options options, QWidget* parent = nullptr);
    ~CreateTriggerSheet() override;

    // Opens the sheet over the window of `context`.
    static PanelRoute* open(QWidget* context, StateContainer& state, Options options);

    const AutomationForm& form() const { return _form; }
    AutomationFormViewer viewer() const;
    bool mayManage() const { return _form.mayManage(viewer()); }
    bool canSubmit() const { return _form.canSubmit(viewer()); }
    bool isSaving() const { return _saving; }
    bool isDeleting() const { return _deleting; }

    void save();
    void remove();
    void chooseProcess();
    void clearProcess();
    // A process picked (by the picker or a caller).
    void setProcess(const QString& id, const QString& title);

private:
    friend struct CreateTriggerSheetRun;

    void build();
    void refresh();
    void loadProcessTitle(const QString& id);
    void finishRequest();
    void closeSheet();
    // An input whose text is the form's `field`.
    AppInput* bindInput(AppInput* input, const QString& objectName, QString AutomationForm::*field);
    // One check a choice, named `namePrefix` + its key; ticking it adds the key to the form's `keys`.
    void addChoiceChecks(QVBoxLayout* column, const QString& namePrefix, const QList<AutomationChoice>& choices,
                         QStringList AutomationForm::*keys, QList<QCheckBox*>& checks);

    QPointer<StateContainer> _state;
    QPointer<PanelRoute> _route;
    Options _options;
    AutomationForm _form;
    bool _saving = false;
    bool _deleting = false;

    ThemedLabel* _workspaceNote = nullptr;
    AppInput* _name = nullptr;
    AppMenuField* _skill = nullptr;
    QWidget* _processSection = nullptr;
    AppPickerField* _processField = nullptr;
    AppIconButton* _processClear = nullptr;
    AppInput* _prompt = nullptr;
    AppButton* _scheduleTab = nullptr;
    AppButton* _activityTab = nullptr;
    QWidget* _activitySection = nullptr;
    QList<QCheckBox*> _eventChecks;
    QWidget* _scheduleSection = nullptr;
    AppMenuField* _typeMenu = nullptr;
    QWidget* _intervalRow = nullptr;
    AppInput* _intervalCount = nullptr;
    AppMenuField* _intervalUnit = nullptr;
    QWidget* _cronSection = nullptr;
    AppInput* _cron = nullptr;
    AppButton* _localTab = nullptr;
    AppButton* _cloudTab = nullptr;
    QWidget* _threadsSection = nullptr;
    AppSwitch* _threads = nullptr;
    ThemedLabel* _threadsSubtitle = nullptr;
    QWidget* _threadOptions = nullptr;
    QWidget* _requestsRow = nullptr;
    AppSwitch* _requests = nullptr;
    QList<QCheckBox*> _grantChecks;
    AppInput* _repository = nullptr;
    QWidget* _ciRow = nullptr;
    QCheckBox* _ciConfirm = nullptr;
    AppButton* _delete = nullptr;
    ThemedLabel* _manageNote = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _submit = nullptr;
};

} // namespace tolvik
