#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The notification tray in a header with its panel open: invitations and rows of every kind.
std::unique_ptr<QWidget> createNotificationTrayGallery();
// The notifications section of the settings with quiet hours on.
std::unique_ptr<QWidget> createNotificationsSectionGallery();

} // namespace tolvik
