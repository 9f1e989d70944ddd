#include "galleries/people/people_directory_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/contacts/all_contacts_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/pending_invites_provider.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/teams/people_screen.h"
#include "screens/teams/team_section.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

TeamMember peopleGalleryPerson(const char* id, const char* name, TeamMemberRole role, const char* title,
                               QStringList skills, qint64 joinedDaysAgo)
{
    TeamMember person;
    person.userId = QString::fromLatin1(id);
    person.teamId = QStringLiteral("w-acme");
    person.displayName = QString::fromLatin1(name);
    person.role = role;
    if (title && *title)
        person.title = QString::fromLatin1(title);
    person.skills = std::move(skills);
    person.joinedAt = TeamTime::utc(Instant::fromSeconds(1714557600 - joinedDaysAgo * 86400));
    return person;
}

} // namespace

PeopleDirectoryGallery::PeopleDirectoryGallery(QString look, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("peopleDirectoryGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    resize(look == u"narrow" ? 600 : 1200, 760);
    const QList<TeamMember> people{
        peopleGalleryPerson("u-me", "Ana Lee", TeamMemberRole::owner, "Founder", {}, 400),
        peopleGalleryPerson("u-ben", "Ben Ortiz", TeamMemberRole::admin, "Head of design", {QStringLiteral("product_design")}, 90),
        peopleGalleryPerson("u-cy", "Cy Park", TeamMemberRole::member, "Account executive", {QStringLiteral("sales")}, 2),
        peopleGalleryPerson("u-dee", "Dee Ito", TeamMemberRole::member, "", {}, 12),
        peopleGalleryPerson("u-gus", "Gus Brand", TeamMemberRole::guest, "Agency", {}, 30)};
    _root = std::make_unique<StateContainer>();
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    workspacePeopleProvider.overrideWithValue(people),
                    activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("w-acme"))),
                    isActiveTeamAdminProvider.overrideWithValue(true),
                    pendingContactCountProvider.overrideWithValue(qint64(3)),
                    pendingInvitesProvider.overrideWith([](StateContainer& c, const QString& teamId) {
                        return std::make_unique<PendingInvitesNotifier>(
                            c.read(teamsUserProvider), teamId,
                            [](QString) -> QCoro::Task<QList<Json>> { co_return QList<Json>{}; });
                    })});
    _state->read(teamsUserProvider).setUserId(QStringLiteral("u-me"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* directory = new PeopleDirectory(*_state, [](const QString& userId) { return userId != u"u-dee"; });
    column->addWidget(new TeamSection(*_state, TeamTab::people, directory, this));
    if (look == u"filtered")
        directory->setSearchText(QStringLiteral("design"));
    else if (look == u"empty")
        directory->setSearchText(QStringLiteral("zebra"));
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

PeopleDirectoryGallery::~PeopleDirectoryGallery() = default;

} // namespace tolvik
