#include "database/cache/app_databases_path.h"

#include "utils/files/private_folder.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace tolvik {

namespace {

QString& databasesPathOverride()
{
    static QString path;
    return path;
}

} // namespace

QString appDatabasesPath()
{
    QString path = databasesPathOverride();
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        throw std::runtime_error("no application support directory");
    // Caches hold per-account data: only the owner may list or read them.
    if (!makePrivateFolder(path))
        throw std::runtime_error("cannot create the databases folder");
    return QDir::cleanPath(path);
}

QString appDatabaseFile(const QString& fileName)
{
    return appDatabasesPath() + QLatin1Char('/') + fileName;
}

void setAppDatabasesPathForTesting(const QString& path)
{
    databasesPathOverride() = path;
}

} // namespace tolvik
