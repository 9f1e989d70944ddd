#include "galleries/rooms/access_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_sources.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/access/add_access_step.h"
#include "widgets/access/work_above_step.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

AccessCandidate accessGalleryCandidate(const QString& id, const QString& name, const QString& detail,
                                       bool group = false, int depth = 0)
{
    AccessCandidate candidate;
    candidate.id = id;
    candidate.name = name;
    candidate.detail = detail;
    candidate.isGroup = group;
    candidate.depth = depth;
    return candidate;
}

QWidget* accessGalleryTiles(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(4);
    AccessAddedBannerConfig banner;
    banner.name = QStringLiteral("Bo Berg");
    AccessRow row;
    row.id = QStringLiteral("u-bo");
    row.level = AccessLevel::Member;
    row.canChangeLevel = true;
    banner.row = row;
    banner.options = shareResourceOptions(ResourceType::Task);
    banner.onUndo = [] {};
    column->addWidget(new AccessAddedBanner(banner, box));
    const QList<AccessLevelOption> options = shareResourceOptions(ResourceType::Task);
    struct Shown
    {
        AccessCandidate candidate;
        bool taken;
        bool busy;
        std::optional<QString> error;
    };
    const QList<Shown> shown{
        {accessGalleryCandidate(QStringLiteral("g1"), QStringLiteral("Design"), QStringLiteral("Group · 6 people"), true),
         false, false, std::nullopt},
        {accessGalleryCandidate(QStringLiteral("g1:leads"), QStringLiteral("Design leads"), QStringLiteral("2 people"),
                                true, 1),
         false, false, std::nullopt},
        {accessGalleryCandidate(QStringLiteral("u-bo"), QStringLiteral("Bo Berg"), QStringLiteral("Acme · bo@acme.io")),
         true, false, std::nullopt},
        {accessGalleryCandidate(QStringLiteral("u-cy"), QStringLiteral("Cy Dahl"), QStringLiteral("Acme · cy@acme.io")),
         false, true, std::nullopt},
        {accessGalleryCandidate(QStringLiteral("dee@x.io"), QStringLiteral("dee@x.io"), QStringLiteral("Invite by email")),
         false, false, QStringLiteral("Not allowed")},
    };
    for (const Shown& item : shown) {
        AccessCandidateTileConfig tile;
        tile.candidate = item.candidate;
        tile.taken = item.taken;
        tile.busy = item.busy;
        tile.error = item.error;
        if (!item.candidate.isGroup)
            tile.hint = accessLevelLabel(options, usualLevel(item.candidate, options));
        tile.onTap = [] {};
        column->addWidget(new AccessCandidateTile(tile, box));
    }
    column->addStretch(1);
    return box;
}

QWidget* accessGalleryAddStep(QWidget* parent)
{
    AddAccessStepConfig config;
    config.subjectName = QStringLiteral("Launch plan");
    config.levelOptions = shareResourceOptions(ResourceType::Task);
    config.suggestions = QList<AccessCandidate>{
        accessGalleryCandidate(QStringLiteral("g1"), QStringLiteral("Design"), QStringLiteral("Group · 6 people"), true),
        accessGalleryCandidate(QStringLiteral("u-bo"), QStringLiteral("Bo Berg"), QStringLiteral("Acme · bo@acme.io")),
        accessGalleryCandidate(QStringLiteral("u-cy"), QStringLiteral("Cy Dahl"), QStringLiteral("Acme · cy@acme.io"))};
    config.takenIds = {QStringLiteral("u-bo")};
    config.chats = {AccessChat{std::nullopt, QStringLiteral("r1"), QStringLiteral("Design")}};
    config.onShareInChat = [](AccessChat) -> QCoro::Task<void> { co_return; };
    config.onBack = [] {};
    config.onPick = [](AccessCandidate) -> QCoro::Task<void> { co_return; };
    return new AddAccessStep(config, parent);
}

QWidget* accessGalleryAbove(QWidget* parent)
{
    const auto item = [](const QString& id, const QString& title, const QString& role, bool discussion) {
        AboveItem above;
        above.resourceId = id;
        above.title = title;
        above.role = role;
        above.hasDiscussion = discussion;
        return above;
    };
    WorkAboveStepConfig config;
    config.name = QStringLiteral("Bo Berg");
    config.items = {item(QStringLiteral("g1"), QStringLiteral("Ship the beta"), QStringLiteral("goal"), true),
                    item(QStringLiteral("p1"), QStringLiteral("Website"), QStringLiteral("project"), false)};
    config.onShare = [](QList<AboveItem>) -> QCoro::Task<void> { co_return; };
    config.onSkip = [] {};
    auto* step = new WorkAboveStep(config, parent);
    step->toggle(QStringLiteral("g1"));
    return step;
}

} // namespace

AccessGallery::AccessGallery(const QString& look, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("access-gallery"));
    resize(400, 560);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    if (look == QLatin1String("add"))
        column->addWidget(accessGalleryAddStep(this));
    else if (look == QLatin1String("above"))
        column->addWidget(accessGalleryAbove(this));
    else
        column->addWidget(accessGalleryTiles(this));
}

} // namespace tolvik
