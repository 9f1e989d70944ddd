#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

#include <memory>

namespace tolvik {

// One of the platform's connectivity results; only `none` means offline.
enum class ConnectivityResult { none, wifi, ethernet, mobile, bluetooth, other };

// Where connectivity comes from: the current results and their changes (a
// change equal to the previous results is not delivered). Tests script a fake.
class ConnectivitySource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual QCoro::Task<QList<ConnectivityResult>> checkConnectivity() = 0;

    // QNetworkInformation's reachability and transport medium. Without a
    // backend the state is unknown, which counts as online.
    static std::unique_ptr<ConnectivitySource> createPlatformSource();

Q_SIGNALS:
    void connectivityChanged(const QList<tolvik::ConnectivityResult>& results);
};

} // namespace tolvik
