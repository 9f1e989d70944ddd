#include "core/config/app_constants.h"

#include <QReadWriteLock>

namespace tolvik {
namespace app_constants_detail {

struct AppConstantsValues
{
    QReadWriteLock lock;
    QString backendUrl;
    QString supabaseUrl;
};

AppConstantsValues& appConstantsValues()
{
    static AppConstantsValues values;
    return values;
}

} // namespace app_constants_detail

QString AppConstants::backendUrl()
{
    auto& values = app_constants_detail::appConstantsValues();
    QReadLocker lock(&values.lock);
    return values.backendUrl.isEmpty() ? defaultBackendUrl() : values.backendUrl;
}

void AppConstants::setBackendUrl(const QString& url)
{
    QString trimmed = url.trimmed();
    // Paths begin with "/", so a trailing one would double it.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    auto& values = app_constants_detail::appConstantsValues();
    QWriteLocker lock(&values.lock);
    values.backendUrl = trimmed;
}

QString AppConstants::supabaseUrl()
{
    auto& values = app_constants_detail::appConstantsValues();
    QReadLocker lock(&values.lock);
    return values.supabaseUrl;
}

void AppConstants::setSupabaseUrl(const QString& url)
{
    auto& values = app_constants_detail::appConstantsValues();
    QWriteLocker lock(&values.lock);
    values.supabaseUrl = url.trimmed();
}

} // namespace tolvik
