#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// A room's sheets over a plain page: who reacted ("chat.reactions_sheet"),
// message info loaded or failed ("chat.message_info_sheet", ".failed"), and
// the threads directory of a room with a few threads ("chat.threads_directory").
std::unique_ptr<QWidget> createReactionsSheetGallery();
std::unique_ptr<QWidget> createMessageInfoGallery(bool failed);
std::unique_ptr<QWidget> createThreadsDirectoryGallery();

} // namespace tolvik
