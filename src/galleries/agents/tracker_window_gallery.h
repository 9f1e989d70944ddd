#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The tracker window's content at its default size: "waiting" (no view yet) and "tracking"
// (a view with a now card, today's blocks and a watch line).
std::unique_ptr<QWidget> createTrackerWindowGallery(const QString& look);

} // namespace tolvik
