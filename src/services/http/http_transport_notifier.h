#pragma once

#include <QObject>
#include <QUrl>

namespace tolvik {

// Process-wide news from HttpTransport; lives on the main thread and may be
// emitted from any thread.
class HttpTransportNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A server answered 426: this client is too old for it.
    void upgradeRequired(const QUrl& url);
};

} // namespace tolvik
