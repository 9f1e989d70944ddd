#include "galleries/sharing/share_chip_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_summary.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/common/overlay_host.h"
#include "screens/sharing/audience_menu.h"
#include "screens/sharing/share_chip.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ShareSummary shareChipGallerySummary(const QString& id)
{
    ShareSummary summary;
    summary.resourceType = ResourceType::Task;
    summary.resourceId = id;
    summary.ownerId = QStringLiteral("u-ana");
    summary.ownerName = QStringLiteral("Ana");
    summary.ownerIsViewer = true;
    summary.workspaceId = QStringLiteral("w-acme");
    summary.workspaceName = QStringLiteral("Acme");
    summary.canShare = true;
    summary.canManage = true;
    summary.held = SharePermission::Manage;
    ShareAudience design;
    design.shareId = QStringLiteral("s1");
    design.id = QStringLiteral("g-design");
    design.name = QStringLiteral("Design");
    design.permission = SharePermission::Comment;
    design.people = 4;
    // Product reaches it through the goal above.
    ShareAudience product = design;
    product.shareId = QStringLiteral("s2");
    product.id = QStringLiteral("g-product");
    product.name = QStringLiteral("Product");
    product.permission = SharePermission::Edit;
    product.people = 6;
    product.inherited = true;
    summary.audiences = {design, product};
    summary.follows = ShareFollows{QStringLiteral("task"), QStringLiteral("goal-1"), QStringLiteral("goal"),
                                   QStringLiteral("Q3 goals")};
    summary.state = ShareReach::Shared;
    return summary;
}

QList<AccessCandidate> shareChipGalleryCandidates()
{
    const auto make = [](const char* id, const char* name, const char* detail, int depth) {
        AccessCandidate c;
        c.id = QString::fromLatin1(id);
        c.name = QString::fromUtf8(name);
        c.detail = QString::fromUtf8(detail);
        c.isGroup = true;
        c.depth = depth;
        return c;
    };
    AccessCandidate leads = make("g-product:leads", "Product, leads only", "Ana, Bo", 0);
    leads.scopeTeamId = QStringLiteral("g-product");
    leads.scope = TeamScope::Admins;
    return {make("w-acme", "Everyone at Acme", "12 people", 0), make("g-product", "Product", "6 people", 0), leads,
            make("g-design", "Design", "4 people", 1), make("g-mobile", "Mobile", "2 people", 1)};
}

} // namespace

ShareChipGallery::ShareChipGallery(bool narrow, bool viewerMenu, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("share-chip-gallery"));
    resize(narrow ? 560 : 900, narrow ? 760 : 640);
    _state->read(teamsUserProvider).setUserId(std::nullopt);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    if (viewerMenu)
        addViewerMenu(*column, narrow);
    else
        addChips(*column);
    column->addStretch(1);
    repaintOnThemeChange(this);
    new OverlayHost(this);
}

void ShareChipGallery::addChips(QVBoxLayout& column)
{

    const auto addChip = [&](const QString& id, const QString& caption,
                             const std::function<void(ShareSummaryNotifier&)>& preset) -> ShareChip* {
        ShareSummaryNotifier& holder = _state->read(shareSummaryProvider({id, ResourceType::Task}));
        preset(holder);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(110);
        row->addWidget(label);
        const AccessTarget target{ResourceType::Task, id, QStringLiteral("Launch"), QStringLiteral("w-acme"), {}, false};
        auto* chip = new ShareChip(*_state, target, [] {}, [] { return shareChipGalleryCandidates(); }, this);
        row->addWidget(chip);
        row->addStretch(1);
        column.addLayout(row);
        return chip;
    };
    addChip(QStringLiteral("loading"), QStringLiteral("Loading"), [](ShareSummaryNotifier&) {});
    addChip(QStringLiteral("failed"), QStringLiteral("Failed"),
            [](ShareSummaryNotifier& h) { h.showForPreview(std::nullopt, true); });
    addChip(QStringLiteral("locked"), QStringLiteral("Locked"), [](ShareSummaryNotifier& h) {
        ShareSummary s = shareChipGallerySummary(QStringLiteral("locked"));
        s.locked = QStringLiteral("proposal");
        h.showForPreview(s, false);
    });
    addChip(QStringLiteral("only"), QStringLiteral("Only owner"), [](ShareSummaryNotifier& h) {
        ShareSummary s = onlyOwner(shareChipGallerySummary(QStringLiteral("only")));
        s.follows.reset();
        h.showForPreview(s, false);
    });
    ShareChip* open = addChip(QStringLiteral("shared"), QStringLiteral("Shared"), [](ShareSummaryNotifier& h) {
        h.showForPreview(shareChipGallerySummary(QStringLiteral("shared")), false);
    });
    _openOnShow = open->menu();
}

void ShareChipGallery::addViewerMenu(QVBoxLayout& column, bool narrow)
{
    ShareSummary summary = shareChipGallerySummary(QStringLiteral("viewer"));
    summary.canShare = false;
    summary.canManage = false;
    summary.ownerIsViewer = false;
    summary.held = SharePermission::View;
    _state->read(shareSummaryProvider({summary.resourceId, ResourceType::Task})).showForPreview(summary, false);
    const AccessTarget target{ResourceType::Task, summary.resourceId, QStringLiteral("Launch"), QStringLiteral("w-acme"),
                              {}, false};
    auto* menu = new AudienceMenu(
        *_state, target,
        [narrow](AnchoredMenuController& controller) -> QWidget* {
            auto* pill = new SharePill(QStringLiteral("Who can open this"), 0xE1A4, [&controller] { controller.toggle(); });
            pill->setCaret(true);
            pill->setCompact(narrow);
            return pill;
        },
        [] {}, {}, [] { return shareChipGalleryCandidates(); }, this);
    column.addWidget(menu, 0, Qt::AlignLeft);
    _openOnShow = menu->menu();
}

ShareChipGallery::~ShareChipGallery() = default;

void ShareChipGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

void ShareChipGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (AnchoredMenu* menu = _openOnShow) {
        QTimer::singleShot(0, menu, [menu] {
            if (!menu->isOpen())
                menu->open(std::nullopt, false);
        });
    }
}

} // namespace tolvik
