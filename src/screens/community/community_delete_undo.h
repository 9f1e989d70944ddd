#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class SnackBarHost;

// A step that answers none, or the refusal's text.
using CommunityPostStep = std::function<QCoro::Task<std::optional<QString>>()>;

// Starts the delete at once and shows "Post deleted" with "Undo" for 10 s. "Undo" waits for the
// delete: a refused delete answers its text, else the restore runs and answers what it answers.
// A refused delete replaces the snack bar with its text.
[[nodiscard]] QCoro::Task<void> deletePostWithUndo(SnackBarHost* host, CommunityPostStep remove,
                                                   CommunityPostStep restore);

} // namespace tolvik
