#include "galleries/settings/workspace_settings_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "providers/state/state_container.h"
#include "screens/settings/workspace/workspace_modules_section.h"
#include "screens/settings/workspace/workspace_server_page.h"
#include "screens/teams/workspace_access_card.h"
#include "widgets/ui/text/app_label.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Team workspaceSettingsGalleryTeam()
{
    Team team;
    team.id = QStringLiteral("w-acme");
    team.name = QStringLiteral("Acme Robotics");
    team.teamType = TeamType::company;
    team.modules = QStringList{QStringLiteral("goals"), QStringLiteral("calendar")};
    return team;
}

TeamMember workspaceSettingsGalleryMember(const char* id, TeamMemberRole role, const char* name)
{
    TeamMember member;
    member.userId = QString::fromLatin1(id);
    member.role = role;
    member.displayName = QString::fromUtf8(name);
    return member;
}

} // namespace

WorkspaceSettingsGallery::WorkspaceSettingsGallery(QString shows, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("workspaceSettingsGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    resize(720, 760);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    Team team = workspaceSettingsGalleryTeam();
    if (shows.startsWith(u"server")) {
        page->addWidget(new SectionLabel(QStringLiteral("Infrastructure"), SectionLabelDensity::panel, std::nullopt, this));
        WorkspaceServerPageInputs inputs;
        inputs.isOwner = true;
        inputs.provision = [] {};
        inputs.editCharacter = [] {};
        inputs.editModel = [] {};
        if (shows == u"server.card") {
            team.serverUrl = QStringLiteral("https://acme-robotics.example.test");
            team.serverStatus = QStringLiteral("online");
            team.machineId = QStringLiteral("m-4f2a");
            team.machineRegion = QStringLiteral("fra");
            team.serverCredits = 64;
            team.aiModelProvider = QStringLiteral("anthropic");
            team.aiCharacterName = QStringLiteral("Atlas");
            inputs.token = QStringLiteral("sk-live-7d0c5e1b9a2f44c08d3e6b1f2a9c7e15");
        }
        page->addWidget(buildWorkspaceServerPage(team, inputs, this));
        if (shows == u"server.card") {
            // A narrow page stacks each label above its value.
            auto* narrow = new QWidget(this);
            narrow->setFixedWidth(340);
            auto* column = new QVBoxLayout(narrow);
            column->setContentsMargins(0, 12, 0, 0);
            WorkspaceServerPageInputs stopped;
            stopped.editModel = [] {};
            Team depleted = team;
            depleted.serverStatus = QStringLiteral("stopped");
            depleted.serverCredits = 0;
            depleted.machineRegion = QStringLiteral("mars-1");
            column->addWidget(buildWorkspaceServerPage(depleted, stopped, narrow));
            page->addWidget(narrow);
        }
    } else if (shows == u"modules") {
        WorkspaceModulesView view;
        view.team = team;
        view.admin = true;
        view.modules.enabled = {WorkspaceModule::goals, WorkspaceModule::calendar};
        view.modules.configurable = {WorkspaceModule::gamification, WorkspaceModule::goals, WorkspaceModule::dashboard,
                                     WorkspaceModule::calendar};
        view.historyAllowed = true;
        view.setModule = [](WorkspaceModule, bool) {};
        view.setShareHistory = [](bool) {};
        page->addWidget(buildWorkspaceModulesPage(view, 24, this), 1);
        return;
    } else if (shows == u"access") {
        WorkspaceAccessCardInputs inputs;
        inputs.teamId = team.id;
        inputs.workspaceName = team.name;
        inputs.viewerId = QStringLiteral("u-ana");
        inputs.canManage = true;
        inputs.viewerIsOwner = true;
        TeamMember ana = workspaceSettingsGalleryMember("u-ana", TeamMemberRole::owner, "Ana Lee");
        ana.title = QStringLiteral("Founder");
        TeamMember kim = workspaceSettingsGalleryMember("u-kim", TeamMemberRole::admin, "Kim Park");
        kim.skills = QStringList{QStringLiteral("developer"), QStringLiteral("product_manager")};
        WorkspaceAccessSection people;
        people.key = QStringLiteral("people");
        people.title = QStringLiteral("People");
        people.members = {ana, kim, workspaceSettingsGalleryMember("u-sam", TeamMemberRole::member, "Sam <b>Ortiz</b>")};
        WorkspaceAccessSection guests;
        guests.key = QStringLiteral("guests");
        guests.title = QStringLiteral("Guests");
        guests.caption = QStringLiteral("People from outside the workspace");
        guests.members = {workspaceSettingsGalleryMember("u-lou", TeamMemberRole::guest, "Lou Ferro")};
        inputs.sections = {people, guests};
        page->addWidget(new WorkspaceAccessCard(*_state, inputs, this));
    }
    page->addStretch(1);
}

WorkspaceSettingsGallery::~WorkspaceSettingsGallery() = default;

} // namespace tolvik
