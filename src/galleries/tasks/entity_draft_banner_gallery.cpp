#include "galleries/tasks/entity_draft_banner_gallery.h"

#include "widgets/drafts/entity_draft_banner.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

EntityDraftBannerInputs entityDraftGalleryInputs()
{
    EntityDraftBannerInputs inputs;
    inputs.hasDraft = true;
    inputs.isTask = true;
    inputs.roomLabel = draftRoomLabel(QStringLiteral("Launch planning"));
    inputs.summary = QStringLiteral("Moves the launch to Friday and raises the priority");
    inputs.canEdit = true;
    return inputs;
}

} // namespace

std::unique_ptr<QWidget> makeEntityDraftBannerGallery()
{
    auto gallery = std::make_unique<QWidget>();
    gallery->setObjectName(QStringLiteral("entity-draft-banner-gallery"));
    gallery->resize(760, 640);
    auto* column = new QVBoxLayout(gallery.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto add = [&](const EntityDraftBannerInputs& inputs) {
        auto* banner = new EntityDraftBanner(gallery.get());
        banner->setInputs(inputs);
        column->addWidget(banner);
    };

    add(entityDraftGalleryInputs());

    EntityDraftBannerInputs conflict = entityDraftGalleryInputs();
    conflict.conflictFields = QStringList{QStringLiteral("title"), QStringLiteral("due_date")};
    conflict.error = QStringLiteral("The draft changed since you opened it. Review the latest version, then file it.");
    add(conflict);

    EntityDraftBannerInputs live = entityDraftGalleryInputs();
    live.showingLive = true;
    add(live);

    EntityDraftBannerInputs filing = entityDraftGalleryInputs();
    filing.publishing = true;
    filing.actionPending = true;
    add(filing);

    EntityDraftBannerInputs document = entityDraftGalleryInputs();
    document.isTask = false;
    document.roomLabel = draftRoomLabel(std::nullopt);
    document.summary.reset();
    document.canEdit = false;
    document.unsent = true;
    add(document);

    column->addStretch(1);
    return gallery;
}

} // namespace tolvik
