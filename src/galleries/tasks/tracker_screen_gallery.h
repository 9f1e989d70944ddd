#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The tracker window's main screen over a scripted view: "tracking" (two drafts and an away
// question), "paused", "off", "offline", "day_open" (an open row and an agent question).
std::unique_ptr<QWidget> createTrackerScreenGallery(const QString& look);

} // namespace tolvik
