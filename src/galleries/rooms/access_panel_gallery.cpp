#include "galleries/rooms/access_panel_gallery.h"

#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_sources.h"
#include "models/sharing/share_summary.h"
#include "providers/sharing/access_asks.h"
#include "providers/sharing/audience_actions.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "widgets/access/access_card.h"
#include "screens/sharing/access_panel.h"
#include "screens/sharing/access_panel_state.h"
#include "screens/sharing/access_sheet.h"
#include "screens/sharing/locked_thing.h"
#include "widgets/access/share_sheet_footer.h"
#include "widgets/common/overlay_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_card.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kAccessGalleryMe = QStringLiteral("u-ana");

Share accessGalleryGrant(const QString& id, TargetType type, const QString& targetId, const QString& name,
                         SharePermission permission)
{
    Share grant;
    grant.id = id;
    grant.resourceType = ResourceType::Task;
    grant.resourceId = QStringLiteral("t1");
    grant.targetType = type;
    grant.targetId = targetId;
    grant.permission = permission;
    grant.sharedBy = kAccessGalleryMe;
    ShareTargetInfo info;
    info.id = targetId;
    info.displayName = name;
    info.name = name;
    grant.targetInfo = info;
    return grant;
}

ShareSummary accessGallerySummary()
{
    ShareSummary summary;
    summary.resourceType = ResourceType::Task;
    summary.resourceId = QStringLiteral("t1");
    summary.state = ShareReach::Shared;
    summary.ownerId = kAccessGalleryMe;
    summary.ownerName = QStringLiteral("Ana Lind");
    summary.ownerIsViewer = true;
    summary.workspaceId = QStringLiteral("w-acme");
    summary.workspaceName = QStringLiteral("Acme");
    summary.canShare = true;
    summary.canManage = true;
    summary.held = SharePermission::Manage;
    ShareAudience design;
    design.shareId = QStringLiteral("s-design");
    design.id = QStringLiteral("g-design");
    design.name = QStringLiteral("Design");
    design.permission = SharePermission::Comment;
    design.people = 4;
    summary.audiences = {design};
    return summary;
}

AccessRow accessGalleryRow(const QString& id, const QString& name, const QString& detail, AccessLevel level,
                           bool you = false, bool guest = false)
{
    AccessRow row;
    row.id = id;
    row.name = name;
    row.userId = id;
    row.detail = detail;
    row.level = level;
    row.isYou = you;
    row.isGuest = guest;
    row.canChangeLevel = !you;
    row.canRemove = !you;
    return row;
}

AccessCardConfig accessGalleryCard(bool roster)
{
    AccessCardConfig config;
    config.subjectName = QStringLiteral("Design");
    config.title = roster ? QStringLiteral("Members") : QStringLiteral("Who has access");
    config.subtitle = roster ? std::nullopt : std::optional<QString>(QStringLiteral("People and groups in this room"));
    config.addLabel = roster ? QStringLiteral("Add") : QStringLiteral("Add people");
    config.canAdd = true;
    config.levelOptions = shareResourceOptions(ResourceType::Document);
    config.layout = roster ? AccessCardLayout::Roster : AccessCardLayout::Card;
    AccessSection people;
    people.key = QStringLiteral("people");
    people.label = QStringLiteral("People");
    const QStringList names{QStringLiteral("Ana Lind"), QStringLiteral("Bo Berg"),   QStringLiteral("Cy Dahl"),
                            QStringLiteral("Dee Ek"),   QStringLiteral("Eli Falk"),  QStringLiteral("Fay Gren"),
                            QStringLiteral("Gus Holm"), QStringLiteral("Hal Isak"), QStringLiteral("Ivy Jung")};
    for (int i = 0; i < (roster ? names.size() : 3); ++i) {
        people.rows.append(accessGalleryRow(QStringLiteral("u") + QString::number(i), names[i],
                                            i == 0 ? QStringLiteral("Owner") : QStringLiteral("Acme"),
                                            i == 0 ? AccessLevel::Manager : AccessLevel::Member, i == 0, i == 2));
    }
    AccessSection groups;
    groups.key = QStringLiteral("groups");
    groups.label = QStringLiteral("Groups");
    if (!roster) {
        AccessRow design;
        design.id = QStringLiteral("g-design");
        design.name = QStringLiteral("Design");
        design.detail = QStringLiteral("4 people");
        design.isGroup = true;
        design.level = AccessLevel::Commenter;
        design.canChangeLevel = true;
        groups.rows.append(design);
    }
    config.sections = {groups, people};
    config.remove = [](AccessRow) -> QCoro::Task<void> { co_return; };
    config.setLevel = [](AccessRow, AccessLevel) -> QCoro::Task<void> { co_return; };
    return config;
}

} // namespace

AccessPanelGallery::AccessPanelGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("access-panel-gallery"));
    resize(440, 720);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);
    // The item's web address needs the app's addresses.
    if (!AppConstants::isEnvironmentLoaded())
        AppConstants::loadEnvironment({});
    _state->read(teamsUserProvider).setUserId(kAccessGalleryMe);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    if (look.startsWith(QLatin1String("sheet."))) {
        AccessTarget target{ResourceType::Task, QStringLiteral("t1"), QStringLiteral("Launch plan"),
                            QStringLiteral("w-acme"), {}, false};
        _state->read(shareSummaryProvider(target.key())).showForPreview(accessGallerySummary(), false);
        ShareState grants;
        grants.isLoading = false;
        grants.loaded = true;
        Share link;
        link.id = QStringLiteral("s-link");
        link.targetType = TargetType::Link;
        link.linkToken = QStringLiteral("tok");
        grants.shares = {
            accessGalleryGrant(QStringLiteral("s-design"), TargetType::Team, QStringLiteral("g-design"),
                               QStringLiteral("Design"), SharePermission::Comment),
            accessGalleryGrant(QStringLiteral("s-bo"), TargetType::User, QStringLiteral("u-bo"),
                               QStringLiteral("Bo Berg"), SharePermission::Edit),
            link,
        };
        grants.linkState = linkStateOf(grants.shares);
        _state->read(shareProvider(target.key())).showForPreview(grants);
        if (look == QLatin1String("sheet.above")) {
            AboveItem goal;
            goal.resourceId = QStringLiteral("goal-1");
            goal.title = QStringLiteral("Ship the beta");
            goal.role = QStringLiteral("goal");
            AboveItem project = goal;
            project.resourceId = QStringLiteral("p-1");
            project.title = QStringLiteral("Website");
            project.role = QStringLiteral("project");
            _state->read(accessAboveOfferProvider)
                .offer(AccessAboveOffer{{goal, project}, QStringLiteral("Bo Berg"), grants.shares[1], target});
        }
        auto* title = new ClampedText(
            accessSheetTitle(target), [] { return AppleTypography::role(AppleTypography::semibold(), 17).toFont(); },
            [] { return currentTokens().ink(InkStep::ink90); }, 1, this);
        column->addWidget(title);
        auto* panel = new AccessPanel(*_state, target, false, this);
        if (look == QLatin1String("sheet.add"))
            panel->state().setStep(AccessPanelStep::Add);
        panel->state().takeOffer();
        column->addWidget(panel, 1);
    } else if (look == QLatin1String("card") || look == QLatin1String("roster")) {
        column->addWidget(new AccessCard(accessGalleryCard(look == QLatin1String("roster")), this));
        column->addStretch(1);
    } else if (look == QLatin1String("locked")) {
        QMap<QString, AskState> asks;
        AccessSuggestionResult asked;
        asked.asked = {QStringLiteral("Ana"), QStringLiteral("Bo")};
        asks.insert(accessAskKey(ResourceType::Task, QStringLiteral("t2")), AskState{AskState::Kind::Asked, asked});
        asks.insert(accessAskKey(ResourceType::Document, QStringLiteral("d1")), AskState{AskState::Kind::Failed, {}});
        _state->read(accessAsksProvider).showForPreview(asks);
        for (const auto& [type, id] : {std::pair{ResourceType::Task, QStringLiteral("t1")},
                                      std::pair{ResourceType::Task, QStringLiteral("t2")},
                                      std::pair{ResourceType::Document, QStringLiteral("d1")}}) {
            auto* box = new QWidget;
            auto* pad = new QVBoxLayout(box);
            pad->setContentsMargins(16, 16, 16, 16);
            pad->addWidget(new LockedThingRow(*_state, type, id, box));
            column->addWidget(new AppCard(box, this));
        }
        column->addStretch(1);
    } else {
        column->addWidget(new ShareSheetFooter(ShareSheetFooterConfig{QStringLiteral("https://app.example/share/tok"),
                                                                      QStringLiteral("Launch plan"), nullptr},
                                               this));
        column->addWidget(new ShareSheetFooter(ShareSheetFooterConfig{std::nullopt, QStringLiteral("Launch"), nullptr}, this));
        column->addStretch(1);
    }
    new OverlayHost(this);
}

AccessPanelGallery::~AccessPanelGallery() = default;

} // namespace tolvik
