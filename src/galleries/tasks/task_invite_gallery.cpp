#include "galleries/tasks/task_invite_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/tasks/task_gallery_store.h"
#include "models/teams/team_member.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/task_invite_user_modal.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"

#include <QPainter>
#include <QShowEvent>

namespace tolvik {

namespace {

TaskAssignment inviteGalleryAssignee(const char* id, const char* name)
{
    TaskAssignment assignment;
    assignment.id = QStringLiteral("as-") + QString::fromLatin1(id);
    assignment.actorId = QString::fromLatin1(id);
    assignment.userName = QString::fromUtf8(name);
    return assignment;
}

TeamMember inviteGalleryMember(const char* id, const char* name, QStringList skills = {})
{
    TeamMember member;
    member.userId = QString::fromLatin1(id);
    member.displayName = QString::fromUtf8(name);
    member.skills = std::move(skills);
    return member;
}

Task inviteGalleryTask(TaskInviteLook look)
{
    TaskData data;
    data.id = QStringLiteral("launch");
    data.title = QStringLiteral("Launch the beta");
    data.teamId = QStringLiteral("crew");
    data.createdBy = look == TaskInviteLook::denied ? QStringLiteral("user-maya") : kTaskGalleryUser;
    data.questTeam = {inviteGalleryAssignee("user-maya", "Maya Okafor")};
    if (look == TaskInviteLook::denied)
        data.questTeam.append(inviteGalleryAssignee("user-lin", "Lin Chen"));
    return Task(std::move(data));
}

} // namespace

TaskInviteGallery::TaskInviteGallery(TaskInviteLook look, QWidget* parent)
    : QWidget(parent), _look(look), _store(std::make_unique<TaskGalleryStore>())
{
    _store->store().put({inviteGalleryTask(look)});
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

TaskInviteGallery::~TaskInviteGallery()
{
    // The panel goes before the state it reads.
    for (PanelRoute* route : PanelRoute::openRoutes(this))
        delete route;
}

void TaskInviteGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    TaskInviteUserModalDeps deps;
    deps.signedInUser = [] {
        User me;
        me.id = kTaskGalleryUser;
        me.displayName = QStringLiteral("Ada Lovelace");
        me.email = QStringLiteral("ada@acme.test");
        return std::optional<User>(me);
    };
    deps.members = [](QString) -> QCoro::Task<QList<TeamMember>> {
        co_return QList<TeamMember>{
            inviteGalleryMember("user-ada", "Ada Lovelace"),
            inviteGalleryMember("user-maya", "Maya Okafor"),
            inviteGalleryMember("user-jo", "Jo Park", {QStringLiteral("frontend_dev"), QStringLiteral("design"),
                                                       QStringLiteral("qa")}),
            inviteGalleryMember("user-sam", "Sam Rivera", {QStringLiteral("backend_dev")}),
            inviteGalleryMember("user-kim", "Kim Nguyen"),
        };
    };
    PanelRoute* route = TaskInviteUserModal::open(this, *_store->scope, inviteGalleryTask(_look), deps);
    auto* modal = route ? route->findChild<TaskInviteUserModal*>() : nullptr;
    if (!modal)
        return;
    if (_look == TaskInviteLook::members) {
        // The fixture's members answer at once; the choice is made once they are listed.
        QMetaObject::invokeMethod(
            modal,
            [modal] {
                for (const User& user : modal->shownUsers())
                    if (user.id == QLatin1String("user-jo")) {
                        modal->toggleUser(user);
                        modal->tapRole(user.id, QStringLiteral("design"));
                    }
            },
            Qt::QueuedConnection);
    } else if (_look == TaskInviteLook::email) {
        modal->setSearchText(QStringLiteral("river@partner.test"));
    }
}

void TaskInviteGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
