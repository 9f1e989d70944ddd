#pragma once

#include "utils/time/instant.h"

#include <QString>

#include <stdexcept>

namespace tolvik {

// Files made only to be handed to another application (share, open with, edit
// image) live in a private per-user folder, one fresh sub-folder "file_XXXXXX"
// per file, so two files of the same name never collide and no other user can
// read or replace them.

// Creating the folders failed, or the folder is a symbolic link or belongs to
// another user.
class TemporaryFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "<XDG cache>/tolvik/tolvik_files", or "<XDG runtime>/tolvik_files" when there
// is no cache folder. Only the path: nothing is created.
QString temporaryFilesFolder();

// A path in a new unique sub-folder of `folder` whose name is plainFileName(name,
// fallback). The folders exist afterwards (created 0700); the file does not.
// Throws TemporaryFileError.
QString newTemporaryFile(const QString& name, const QString& fallback, const QString& folder = temporaryFilesFolder());

// Deletes the file when it exists, then its sub-folder when that is empty.
// Refuses paths that are not in a sub-folder of `folder`. Errors are logged
// ("[temporary file] not removed: ..."), never passed on.
void deleteTemporaryFile(const QString& path, const QString& folder = temporaryFilesFolder());

// Deletes the sub-folders of `folder` whose own and whose entries' modification
// times are all more than seven days before `now`. Links are not followed, plain
// files in `folder` stay, and errors are logged, never passed on.
void pruneTemporaryFiles(Instant now, const QString& folder = temporaryFilesFolder());

} // namespace tolvik
