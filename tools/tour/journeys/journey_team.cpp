// The Team area: the people, a search for one of them, the Groups tab, a group's page, the
// person added to that group and the addition undone from its notice.
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "account/teams_routes.h"
#include "core/features/workspace_module.h"
#include "providers/teams/group_actions.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "models/sharing/access_level.h"
#include "screens/teams/group_detail.h"
#include "screens/teams/groups_screen.h"
#include "screens/teams/people_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/teams/group_access_card.h"
#include "widgets/groups/group_page_view.h"
#include "widgets/groups/group_tree_list.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTest>

namespace {

template <typename Screen>
Screen* journeyTeamShown(QWidget* window)
{
    if (!window)
        return nullptr;
    for (Screen* screen : window->findChildren<Screen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

tolvik::GroupAccessCard* journeyTeamCard(QWidget* window)
{
    auto* groups = journeyTeamShown<tolvik::GroupsScreen>(window);
    if (!groups || !groups->detail() || !groups->detail()->view())
        return nullptr;
    tolvik::GroupPageView* page = groups->detail()->view();
    return page->inputs().found ? qobject_cast<tolvik::GroupAccessCard*>(page->accessCard()) : nullptr;
}

bool journeyTeamCardHas(QWidget* window, const QString& userId)
{
    tolvik::GroupAccessCard* card = journeyTeamCard(window);
    if (!card)
        return false;
    for (const tolvik::TeamMember& person : card->members())
        if (person.userId == userId)
            return true;
    return false;
}

// Adds the person found by `name` to the group whose page is open, as the add sheet does.
QCoro::Task<bool> journeyTeamAdd(QPointer<QWidget> window, QString name)
{
    tolvik::GroupAccessCard* card = journeyTeamCard(window);
    if (!card)
        co_return false;
    auto found = card->candidates(name);
    const QList<tolvik::AccessCandidate> candidates = co_await std::move(found);
    if (candidates.isEmpty() || !journeyTeamCard(window))
        co_return false;
    auto adding = journeyTeamCard(window)->add(candidates.first(), tolvik::AccessLevel::Member);
    co_await std::move(adding);
    co_return true;
}

// Ada's own client keeps Team > Groups open, untouched: a group made here with her in it shows
// there within 3 s, and so does her move to another group.
QCoro::Task<bool> journeyTeamGroupsReachAda(TourContext& context, QPointer<QWidget> window)
{
    const QString journey = QStringLiteral("team");
    TourPeer peer;
    if (!peer.start(context, journey, QStringLiteral("peer"), QStringLiteral("ada@tolvik.local"),
                    {QStringLiteral("--peer-groups")}))
        co_return false;
    TourPeer* watching = &peer;
    auto up = tourWaitUntil([watching] { return watching->ready || !watching->running(); },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("team-peer"),
                           QStringLiteral("Ada's client did not show her groups; its last words:\n") + peer.tail());
    std::optional<QString> ada;
    if (context.backend)
        if (const auto record = context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local")))
            ada = record->id;
    if (!ada)
        co_return tourFail(context, journey, QStringLiteral("team-peer"), QStringLiteral("the demo has no Ada"));

    // Made with the tree's "New group" and opened; Ada added on its page when asked.
    const auto makeGroup = [&context, window, journey](QString capture, bool withAda) -> QCoro::Task<QString> {
        // The tree draws its controls once its groups are read, later on a loaded machine.
        const auto newGroup = [window]() -> QWidget* {
            auto* groups = journeyTeamShown<tolvik::GroupsScreen>(window);
            QWidget* button = groups && groups->tree() ? groups->tree()->findChild<QWidget*>(QStringLiteral("group-tree-new"))
                                                       : nullptr;
            return button && button->isVisible() ? button : nullptr;
        };
        auto offered = tourWaitUntil([newGroup] { return newGroup() != nullptr; }, 10000);
        co_await std::move(offered);
        QPointer<QWidget> create = newGroup();
        if (!create) {
            tourFail(context, journey, capture, QStringLiteral("the tree offers no \"New group\""));
            co_return QString();
        }
        const QString before = journeyTeamShown<tolvik::GroupsScreen>(window)->detail()
                                   ? journeyTeamShown<tolvik::GroupsScreen>(window)->detail()->groupId()
                                   : QString();
        QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
        tourRestPointer();
        QString made;
        auto opened = tourWaitUntil(
            [window, before, &made] {
                auto* shown = journeyTeamShown<tolvik::GroupsScreen>(window);
                made = shown && shown->detail() ? shown->detail()->groupId() : QString();
                return !made.isEmpty() && made != before && journeyTeamCard(window);
            },
            10000);
        if (!co_await std::move(opened)) {
            tourFail(context, journey, capture, QStringLiteral("\"New group\" did not open the new group"));
            co_return QString();
        }
        if (!withAda)
            co_return made;
        auto added = journeyTeamAdd(window, QStringLiteral("Ada"));
        if (!co_await std::move(added)) {
            tourFail(context, journey, capture, QStringLiteral("the new group's search found no Ada"));
            co_return QString();
        }
        co_return made;
    };
    const auto seenWithin = [&context, watching, journey](QString said, qint64 since, QString capture) -> QCoro::Task<bool> {
        QString at;
        auto heard = tourWaitUntil(
            [watching, said, &at] {
                for (const QString& line : watching->lines)
                    if (line.startsWith(said))
                        at = line.mid(said.size());
                return !at.isEmpty() || !watching->running();
            },
            15000);
        co_await std::move(heard);
        if (at.isEmpty())
            co_return tourFail(context, journey, capture,
                               QStringLiteral("Ada's open client did not show it; its last words:\n") +
                                   watching->tail());
        const qint64 lag = at.toLongLong() - since;
        tourPrint(QStringLiteral("   Ada's client showed it %1 ms after the write").arg(lag));
        if (lag > 3000)
            co_return tourFail(context, journey, capture, QStringLiteral("Ada's client showed it only after %1 ms").arg(lag));
        tourCapture(context, capture, QString());
        co_return true;
    };

    auto first = makeGroup(QStringLiteral("team-group-with-ada"), true);
    const QString withAda = co_await std::move(first);
    if (withAda.isEmpty())
        co_return false;
    peer.tell(QStringLiteral("EXPECT ") + withAda);
    auto seen = seenWithin(QStringLiteral("SEEN "), QDateTime::currentMSecsSinceEpoch(), QStringLiteral("team-group-with-ada"));
    if (!co_await std::move(seen))
        co_return false;

    // Ada moved to another group, as the move panel's choice sends it.
    auto second = makeGroup(QStringLiteral("team-group-second"), false);
    const QString other = co_await std::move(second);
    if (other.isEmpty())
        co_return false;
    tolvik::StateContainer& state = tourRootView(context)->state();
    const std::optional<QString> workspace = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    if (!workspace)
        co_return tourFail(context, journey, QStringLiteral("team-group-moved"), QStringLiteral("no workspace"));
    peer.tell(QStringLiteral("MOVED ") + other);
    const qint64 movedAt = QDateTime::currentMSecsSinceEpoch();
    tolvik::GroupMembersWrite write;
    write.groupId = withAda;
    write.remove = {*ada};
    write.moveToGroupId = other;
    auto move = state.read(tolvik::groupActionsProvider).setMembers(*workspace, write, true);
    if (!co_await std::move(move))
        co_return tourFail(context, journey, QStringLiteral("team-group-moved"), QStringLiteral("the move was refused"));
    auto moved = seenWithin(QStringLiteral("MOVED "), movedAt, QStringLiteral("team-group-moved"));
    if (!co_await std::move(moved))
        co_return false;

    // The workspace's calendar switched here (on when off, off when on) reaches Ada's rail.
    const bool calendarWasOn =
        context.backend && tolvik::devbackend::standInTeamModules(context.backend->store(), *workspace)
                               .contains(QStringLiteral("calendar"));
    peer.tell(QStringLiteral("RAIL /calendar ") + (calendarWasOn ? QStringLiteral("off") : QStringLiteral("on")));
    const qint64 switchedAt = QDateTime::currentMSecsSinceEpoch();
    auto switching = state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::calendar, !calendarWasOn);
    co_await std::move(switching);
    auto railed = seenWithin(QStringLiteral("RAIL "), switchedAt, QStringLiteral("team-module-rail"));
    const bool railFollowed = co_await std::move(railed);
    auto back = state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::calendar, calendarWasOn);
    co_await std::move(back);
    if (!railFollowed)
        co_return false;
    auto ended = tourWaitUntil([watching] { return !watching->running(); }, 20000);
    co_await std::move(ended);
    co_return peer.process->exitCode() == 0 || tourFail(context, journey, QStringLiteral("team-peer-end"),
                                                        QStringLiteral("Ada's client ended badly:\n") + peer.tail());
}

} // namespace

QCoro::Task<bool> journeyTeam(TourContext& context)
{
    const QString journey = QStringLiteral("team");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, journey, QStringLiteral("team-start"), QStringLiteral("no window"));

    tourPrint(QStringLiteral("   opened /team/people ") + tourOpen(*root, QStringLiteral("/team/people")));
    tourRestPointer();
    auto people = tourCaptureWhen(
        context, journey, QStringLiteral("team-people"),
        [window] {
            auto* screen = journeyTeamShown<tolvik::PeopleScreen>(window);
            return screen && screen->directory()->shownIds().size() >= 2;
        },
        QStringLiteral("the people did not show"));
    if (!co_await std::move(people))
        co_return false;

    // The person to add, found by name.
    tolvik::PeopleDirectory* directory = journeyTeamShown<tolvik::PeopleScreen>(window)->directory();
    tourTypeText(tourEditorIn(directory->findChild<QWidget*>(QStringLiteral("people-search"))), QStringLiteral("Noor"));
    auto searched = tourCaptureWhen(
        context, journey, QStringLiteral("team-people-search"),
        [window] {
            auto* screen = journeyTeamShown<tolvik::PeopleScreen>(window);
            return screen && screen->directory()->shownIds().size() == 1;
        },
        QStringLiteral("searching Noor did not keep one person"));
    if (!co_await std::move(searched))
        co_return false;
    const QString noor = journeyTeamShown<tolvik::PeopleScreen>(window)->directory()->shownIds().constFirst();

    tourPrint(QStringLiteral("   opened /team/groups ") + tourOpen(*root, QStringLiteral("/team/groups")));
    auto groups = tourCaptureWhen(
        context, journey, QStringLiteral("team-groups"),
        [window] {
            auto* screen = journeyTeamShown<tolvik::GroupsScreen>(window);
            return screen && screen->tree() && !screen->tree()->shownIds().isEmpty() && screen->overview();
        },
        QStringLiteral("the groups did not show"));
    if (!co_await std::move(groups))
        co_return false;

    // The first group in the tree that Noor is in neither directly nor through a group beneath.
    tolvik::GroupTreeList* tree = journeyTeamShown<tolvik::GroupsScreen>(window)->tree();
    auto summaries = tourWaitUntil([tree] { return !tree->inputs().summaries.isEmpty(); }, 10000);
    co_await std::move(summaries);
    QString mobile;
    for (const QString& id : tree->shownIds()) {
        const auto summary = tree->inputs().summaries.constFind(id);
        if (summary == tree->inputs().summaries.constEnd())
            continue;
        bool in = false;
        for (const tolvik::GroupPerson& person : summary->members)
            in = in || person.userId == noor;
        if (!in) {
            mobile = id;
            break;
        }
    }
    QWidget* row = mobile.isEmpty() ? nullptr : tree->findChild<QWidget*>(QStringLiteral("group-tree-") + mobile);
    if (!row)
        co_return tourFail(context, journey, QStringLiteral("team-group"), QStringLiteral("no group without Noor"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    auto page = tourCaptureWhen(
        context, journey, QStringLiteral("team-group-page"),
        [window] { return journeyTeamCard(window) != nullptr; }, QStringLiteral("the group's page did not show"));
    if (!co_await std::move(page))
        co_return false;
    if (journeyTeamCardHas(window, noor))
        co_return tourFail(context, journey, QStringLiteral("team-group-page"), QStringLiteral("Noor is in the group already"));

    // Added as the add sheet adds a candidate, then undone from the notice.
    tolvik::GroupAccessCard* card = journeyTeamCard(window);
    auto found = card->candidates(QStringLiteral("Noor"));
    const QList<tolvik::AccessCandidate> candidates = co_await std::move(found);
    if (candidates.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("team-group-add"), QStringLiteral("the search found no Noor"));
    auto adding = card->add(candidates.first(), tolvik::AccessLevel::Member);
    co_await std::move(adding);
    tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(window);
    auto added = tourCaptureWhen(
        context, journey, QStringLiteral("team-group-added"),
        [window, snacks, noor] {
            return journeyTeamCardHas(window, noor) && snacks && snacks->isShowing()
                   && snacks->currentBar()->findChild<QWidget*>(QStringLiteral("snackBarAction"));
        },
        QStringLiteral("the addition's notice with Undo did not show"));
    if (!co_await std::move(added))
        co_return false;
    QTest::mouseClick(snacks->currentBar()->findChild<QWidget*>(QStringLiteral("snackBarAction")), Qt::LeftButton);
    auto undone = tourCaptureWhen(
        context, journey, QStringLiteral("team-group-undone"),
        [window, noor, snacks] {
            return !journeyTeamCardHas(window, noor) && snacks && snacks->currentText() == u"Undone";
        },
        QStringLiteral("Undo did not take Noor out of the group"));
    if (!co_await std::move(undone))
        co_return false;
    auto live = journeyTeamGroupsReachAda(context, window);
    co_return co_await std::move(live);
}
