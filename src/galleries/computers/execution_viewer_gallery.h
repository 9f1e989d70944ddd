#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class ExecutionViewerGalleryLook { live, find, pinned, replay, elsewhere };

// The execution viewer over a fixture session: live with a build that failed, the find bar on
// "error", a command jumped to and pinned with the ask box open, a finished session replaying, and
// a session held on a phone with an upload waiting and the connection lost.
std::unique_ptr<QWidget> makeExecutionViewerGallery(ExecutionViewerGalleryLook look);

} // namespace tolvik
