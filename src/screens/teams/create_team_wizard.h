#pragma once

#include "models/teams/team_enums.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace tolvik {

class AppButton;
class AppInput;
class AppSearchField;
class AppSpinner;
class PanelRoute;
class SettingsSwitchRow;
class StateContainer;
class WorkspacePeopleSearch;

// The mission document's Markdown: "## Why" and the why-text, "## What" and
// the what-text, each only when its trimmed text is not empty, joined by a
// blank line; empty when both are.
QString missionDocumentContent(const QString& why, const QString& what);

// "Team created, but N invite(s) could not be sent. Invite them again from the team page."
QString failedInvitesNotice(int failed);

// One person to invite into the new team.
struct WizardInvitee
{
    QString id;
    QString name;
    bool operator==(const WizardInvitee&) const = default;
};

// What "Create" runs, in order: the team, its mission document (when there
// is content), its server (when asked), then the invites one by one.
struct CreateTeamPlan
{
    QString name;
    std::optional<QString> description;
    QString projectName;
    TeamType type = TeamType::other;
    bool createServer = false;
    QString missionContent;
    QString missionTitle;
    QList<WizardInvitee> invitees;
};

struct CreateTeamOutcome
{
    std::optional<QString> teamId; // none: the team was not created
    bool missionFailed = false;
    int failedInvites = 0;
};

// Runs the plan through the window's team commands; nothing after a refused team.
[[nodiscard]] QCoro::Task<CreateTeamOutcome> runCreateTeamPlan(StateContainer& state, CreateTeamPlan plan);

// Creates a new team in three steps (basics, mission, people to invite) and
// closes with the new team's id, or with no value.
class CreateTeamWizard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 480;
    static constexpr int kMaxHeight = 560;

    CreateTeamWizard(StateContainer& state, PanelRoute* route, QWidget* parent = nullptr);
    ~CreateTeamWizard() override;

    // Shows the wizard over `context`'s window (a tap outside does not close
    // it); completes with the new team's id or none.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> show(QWidget* context, StateContainer& state);

    int step() const { return _step; }
    bool stepValid() const;
    bool isCreating() const { return _creating; }
    const QList<WizardInvitee>& invitees() const { return _invitees; }
    TeamType teamType() const { return _type; }
    // The people the search shows now (id and name).
    const QList<WizardInvitee>& results() const { return _results; }

    AppInput* nameField() const { return _name; }
    AppInput* descriptionField() const { return _description; }
    AppInput* projectField() const { return _project; }
    AppInput* missionTitleField() const { return _missionTitle; }
    AppInput* whyField() const { return _why; }
    AppInput* whatField() const { return _what; }
    AppSearchField* searchField() const { return _search; }
    SettingsSwitchRow* serverSwitch() const { return _server; }
    AppButton* primaryButton() const { return _primary; }
    AppButton* backButton() const { return _back; }
    AppButton* cancelButton() const { return _cancel; }

    void next();
    void back();
    // Shows a step at once, without the slide (previews).
    void showStep(int step);
    void setTeamType(TeamType type);
    void setSearchText(const QString& text);
    void choose(const WizardInvitee& person);
    void removeInvitee(const QString& id);
    [[nodiscard]] QCoro::Task<void> create();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBasics();
    QWidget* buildMission();
    QWidget* buildInvite();
    void goTo(int step);
    void placePages(double offset);
    void refreshChrome();
    void refreshTypes();
    void refreshInvite();

    StateContainer* _state;
    QPointer<PanelRoute> _route;
    int _step = 0;
    TeamType _type = TeamType::other;
    bool _creating = false;
    QList<WizardInvitee> _invitees;
    QList<WizardInvitee> _results;
    WorkspacePeopleSearch* _people;

    QLabel* _title = nullptr;
    QLabel* _stepOf = nullptr;
    QWidget* _progress = nullptr;
    QWidget* _viewport = nullptr;
    QList<QWidget*> _pages;
    QVariantAnimation* _slide = nullptr;
    AppInput* _name = nullptr;
    AppInput* _description = nullptr;
    AppInput* _project = nullptr;
    QWidget* _types = nullptr;
    SettingsSwitchRow* _server = nullptr;
    AppInput* _missionTitle = nullptr;
    AppInput* _why = nullptr;
    AppInput* _what = nullptr;
    AppSearchField* _search = nullptr;
    AppSpinner* _searchSpinner = nullptr;
    QWidget* _inviteArea = nullptr;
    QVBoxLayout* _inviteLayout = nullptr;
    AppButton* _back = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _primary = nullptr;
};

// Makes the rail's "Create workspace" open the wizard over `window`.
void installCreateTeamWizard(StateContainer& state, QWidget* window);

} // namespace tolvik
