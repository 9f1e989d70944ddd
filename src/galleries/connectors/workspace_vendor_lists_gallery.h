#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The vendor workspace lists over scripted answers, for screenshots: the
// teams list of Linear (a team in a removed group, a home team), the
// documents home of Notion and the channels list of Slack. Looks: "admin",
// "member" (read-only) and "room_picker" (a channel's room picker open).
std::unique_ptr<QWidget> makeWorkspaceVendorListsGallery(const QString& look);

} // namespace tolvik
