#include "database/cache/preserve_on_downgrade.h"

#include "database/sqlite_connection.h"

#include <QDebug>

namespace tolvik {

std::function<void(SqliteConnection&, int from, int to)> preserveOnDowngrade(const QString& databasePath)
{
    return [databasePath](SqliteConnection&, int from, int to) {
        qDebug().noquote() << QStringLiteral("ℹ️ [DB] %1 rolled back v%2 → v%3, kept as-is")
                                  .arg(databasePath)
                                  .arg(from)
                                  .arg(to);
    };
}

} // namespace tolvik
