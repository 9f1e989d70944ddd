#pragma once

#include <QString>

#include <functional>

namespace tolvik {

class SqliteConnection;

// The downgrade step of databases that keep a file written by a newer version
// as it is: changes nothing and logs one debug line naming the file.
std::function<void(SqliteConnection&, int from, int to)> preserveOnDowngrade(const QString& databasePath);

} // namespace tolvik
