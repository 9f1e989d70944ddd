#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class CollectionOverviewLook {
    full,        // every section filled, decisions beside meetings
    narrow,      // the same under 640 points: stacked, one column of cards, wrap-up below its row
    empty,       // a new collection: every section's empty text
    unavailable, // a page the backend refuses
};

// A collection page's header row and overview body over a seeded overview.
std::unique_ptr<QWidget> createCollectionOverviewGallery(CollectionOverviewLook look);

} // namespace tolvik
