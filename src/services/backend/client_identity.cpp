#include "services/backend/client_identity.h"

#include "platform/wire_platform.h"
#include "services/http/http_transport.h"
#include "services/http/http_transport_notifier.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>

namespace tolvik {

// Defined in the generated build-info file, so a version bump rebuilds one file.
namespace build_info {
const char* version();
const char* buildNumber();
} // namespace build_info

namespace client_identity_detail {

struct InstalledIdentity
{
    QMutex lock;
    std::optional<ClientIdentity> identity;
    QMetaObject::Connection watch;
};

InstalledIdentity& installedIdentity()
{
    static InstalledIdentity installed;
    return installed;
}

} // namespace client_identity_detail

QString ClientIdentity::userAgentPrefix() const
{
    return QStringLiteral("Brisko-Desktop/%1+%2 (%3)").arg(version).arg(build).arg(platform);
}

bool ClientIdentity::install()
{
    return install(QString::fromLatin1(kWirePlatform), buildVersion(), buildNumber());
}

bool ClientIdentity::install(const QString& platform, const QString& version, const QString& buildNumber)
{
    auto& installed = client_identity_detail::installedIdentity();
    QMutexLocker lock(&installed.lock);
    if (installed.identity)
        return true;
    static const QStringList knownPlatforms = {QStringLiteral("ios"), QStringLiteral("android"),
                                               QStringLiteral("macos"), QStringLiteral("windows"),
                                               QStringLiteral("linux")};
    if (!knownPlatforms.contains(platform))
        return false;
    bool isInteger = false;
    const int build = buildNumber.trimmed().toInt(&isInteger);
    if (!isInteger || version.trimmed().isEmpty())
        return false;

    ClientIdentity identity{platform, version.trimmed(), build};
    // HttpTransport puts the prefix before a request's own User-Agent and
    // reports every 426 answer once; every client of the process goes through it.
    HttpTransport::setUserAgent(identity.userAgentPrefix());
    installed.watch = QObject::connect(&HttpTransport::notifier(), &HttpTransportNotifier::upgradeRequired,
                                       &refusals(), [] { Q_EMIT refusals().upgradeRequired(); });
    installed.identity = identity;
    return true;
}

std::optional<ClientIdentity> ClientIdentity::current()
{
    auto& installed = client_identity_detail::installedIdentity();
    QMutexLocker lock(&installed.lock);
    return installed.identity;
}

ClientRefusals& ClientIdentity::refusals()
{
    // Never closed: it lives as long as the process.
    static ClientRefusals* refusals = new ClientRefusals();
    return *refusals;
}

QString ClientIdentity::buildVersion()
{
    return QString::fromLatin1(build_info::version());
}

QString ClientIdentity::buildNumber()
{
    return QString::fromLatin1(build_info::buildNumber());
}

void ClientIdentity::resetForTesting()
{
    auto& installed = client_identity_detail::installedIdentity();
    QMutexLocker lock(&installed.lock);
    QObject::disconnect(installed.watch);
    installed.identity.reset();
    HttpTransport::setUserAgent(QString());
}

bool isAllowedUpdateUrl(const QString& url)
{
    // Scheme and host are compared whole: a prefix test would let
    // "https://apps.apple.com.evil.example/" through.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        return false;
    const QString scheme = parsed.scheme().toLower();
    static const QStringList storeSchemes = {QStringLiteral("itms-beta"), QStringLiteral("itms-apps"),
                                             QStringLiteral("market")};
    if (storeSchemes.contains(scheme))
        return true;
    if (scheme != QLatin1String("https") || (parsed.port() != -1 && parsed.port() != 443))
        return false;
    const QString host = parsed.host().toLower();
    static const QStringList storeHosts = {QStringLiteral("testflight.apple.com"), QStringLiteral("beta.itunes.apple.com"),
                                           QStringLiteral("apps.apple.com"), QStringLiteral("play.google.com")};
    if (storeHosts.contains(host))
        return true;
    if (host != QLatin1String("storage.googleapis.com"))
        return false;
    // Only inside the update feed's folder; no "." or ".." steps out of it.
    const QStringList segments = parsed.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return segments.size() >= 3 && segments[0].isEmpty() && segments[1] == QLatin1String("brisko-desktop-updates");
}

} // namespace tolvik
