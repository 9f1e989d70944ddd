#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The tracker window's assistant drawer under a few tracked rows:
// "collapsed_unread", "open_actions", "working".
std::unique_ptr<QWidget> createTrackerWendoGallery(const QString& look);

} // namespace tolvik
