#pragma once

#include <QString>

namespace tolvik {

// The one folder of every database the application opens itself: the
// application support directory, created (with missing parents) on first use
// and kept private to the user (0700). Files lie directly in it.
QString appDatabasesPath();

// The path of `fileName` inside appDatabasesPath().
QString appDatabaseFile(const QString& fileName);

// Tests point the folder somewhere fresh; an empty path restores the default.
void setAppDatabasesPathForTesting(const QString& path);

} // namespace tolvik
