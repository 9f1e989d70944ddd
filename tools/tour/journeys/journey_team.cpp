// The Team area: the people, a search for one of them, the Groups tab, a group's page, the
// person added to that group and the addition undone from its notice.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "models/sharing/access_level.h"
#include "screens/teams/group_detail.h"
#include "screens/teams/groups_screen.h"
#include "screens/teams/people_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/groups/group_access_card.h"
#include "widgets/groups/group_page_view.h"
#include "widgets/groups/group_tree_list.h"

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
    return page->inputs().found ? page->accessCard() : nullptr;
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
    co_return co_await std::move(undone);
}
