#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class TerminalPanesGalleryLook { player, filesFolder, filesText, changes };

// The viewer's side pieces over fixture reads: the recording player with its marks, the files
// pane on a folder and on a text file, and the changes pane with added, renamed and binary files;
// upload chips and port links sit under the player.
std::unique_ptr<QWidget> makeTerminalPanesGallery(TerminalPanesGalleryLook look);

} // namespace tolvik
