#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The release and review cards with fixture data: "cards" shows a release
// row with gate buttons, a thread head with its work rows, two release
// reviews and two pull-request reviews; "details" shows a release's details.
std::unique_ptr<QWidget> createReleaseCardsGallery(const QString& look);

} // namespace tolvik
