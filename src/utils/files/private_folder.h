#pragma once

#include <QString>

namespace tolvik {

// Folders and files that hold an account's data are the user's alone: folders
// 0700, files 0600, as the data folder's databases are.
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates the folder with its missing parents, each made 0700, and makes the
// folder itself 0700 when it exists more open. False when it could not be made.
bool makePrivateFolder(const QString& path);

// Makes the file, empty, 0600 before another writer fills it (a writer that truncates keeps the
// mode); an existing file is made 0600 and kept. False when it could not be made.
bool makePrivateFile(const QString& path);

// Makes every folder and file this process creates from now on the user's alone (umask 077):
// the web engine's profile, the caches and the queues create theirs with open modes otherwise.
// Called once at start, before anything is written.
void keepNewFilesPrivate();

} // namespace tolvik
