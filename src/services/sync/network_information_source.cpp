#include "services/http/connectivity_source.h"

#include <QNetworkInformation>

namespace tolvik {

namespace {

QList<ConnectivityResult> networkInformationResults()
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return {ConnectivityResult::other};
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectivityResult::none};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityResult::wifi};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectivityResult::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityResult::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectivityResult::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return {ConnectivityResult::other};
}

class NetworkInformationSource final : public ConnectivitySource
{
public:
    NetworkInformationSource()
    {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        _last = networkInformationResults();
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
            connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { refresh(); });
        }
    }

    QCoro::Task<QList<ConnectivityResult>> checkConnectivity() override { co_return networkInformationResults(); }

private:
    void refresh()
    {
        QList<ConnectivityResult> results = networkInformationResults();
        if (results == _last)
            return;
        _last = results;
        Q_EMIT connectivityChanged(results);
    }

    QList<ConnectivityResult> _last;
};

} // namespace

std::unique_ptr<ConnectivitySource> ConnectivitySource::createPlatformSource()
{
    return std::make_unique<NetworkInformationSource>();
}

} // namespace tolvik
