#include "galleries/people/team_people_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/state/state_container.h"
#include "providers/teams/pending_invites_provider.h"
#include "providers/teams/teams_session.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/people/edit_skills_sheet.h"
#include "widgets/people/skill_tag.h"
#include "screens/teams/pending_invites_list.h"
#include "widgets/ui/controls/app_card.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QList<Json> teamPeopleGalleryInvites()
{
    return {Json{{"id", "inv-1"},
                 {"invitee_email", "sam@acme.io"},
                 {"role", "member"},
                 {"status", "pending"},
                 {"groups", Json::array({Json{{"name", "Design"}}, Json{{"name", "Ops"}}, Json{{"name", "Sales"}}})}},
            Json{{"id", "inv-2"}, {"invitee_email", "kim.park@northwind.example"}, {"role", "admin"}, {"status", "pending"}},
            Json{{"id", "inv-3"},
                 {"invitee_email", "a.very.long.address.that.runs.past.the.row@subsidiary.acme-robotics.example"},
                 {"status", "pending_in_app"},
                 {"groups", Json::array({Json{{"name", "Firmware"}}})}}};
}

} // namespace

TeamPeopleGallery::TeamPeopleGallery(QString shows, QWidget* parent) : QWidget(parent), _shows(std::move(shows))
{
    setObjectName(QStringLiteral("teamPeopleGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    resize(720, 760);
    const bool empty = _shows == u"invites.empty";
    _root = std::make_unique<StateContainer>();
    _state = std::make_unique<StateContainer>(*_root, std::vector<ProviderOverride>{
        pendingInvitesProvider.overrideWith([empty](StateContainer& c, const QString& teamId) {
            return std::make_unique<PendingInvitesNotifier>(
                c.read(teamsUserProvider), teamId, [empty](QString) -> QCoro::Task<QList<Json>> {
                    QList<Json> invites = empty ? QList<Json>() : teamPeopleGalleryInvites();
                    co_return invites;
                });
        })});
    // The invitations are someone's: nothing loads while signed out.
    _state->read(teamsUserProvider).setUserId(QStringLiteral("u-me"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 32, 32, 32);
    if (_shows.startsWith(u"invites")) {
        page->addWidget(new AppCard(new PendingInvitesList(*_state, QStringLiteral("w-acme")), this));
        auto* tags = new QHBoxLayout;
        for (const char* skill : {"developer", "product_manager", "designer", "data science"})
            tags->addWidget(new SkillTag(QString::fromUtf8(skill), this));
        tags->addStretch(1);
        page->addLayout(tags);
    }
    page->addStretch(1);
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

TeamPeopleGallery::~TeamPeopleGallery() = default;

void TeamPeopleGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened || _shows != u"skills")
        return;
    _opened = true;
    EditSkillsSheet::open(this, QStringLiteral("Ana Lee"),
                          {QStringLiteral("developer"), QStringLiteral("product_manager"), QStringLiteral("data science")},
                          [](QStringList) -> QCoro::Task<bool> { co_return true; });
}

} // namespace tolvik
