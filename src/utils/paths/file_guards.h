#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A name that is safe as one file or folder name anywhere: 1 to 255 characters
// of [A-Za-z0-9_-]. No dots (so no "..", no hidden files), no separators.
bool isSafeFileName(QStringView name);

// The folder name for a user's own files: the user id itself, only when it is a
// safe file name; nothing otherwise (the caller must not fall back to another name).
std::optional<QString> userFolderName(const QString& userId);

// Deletes the file or folder at `path` (folders recursively, never following
// links inside them), but only when its canonical path (links and ".." resolved)
// lies strictly inside one of `allowedRoots`. Refuses, and answers false, for
// anything outside, for a root itself, and for a missing path.
bool removeInside(const QString& path, const QStringList& allowedRoots);

} // namespace tolvik
