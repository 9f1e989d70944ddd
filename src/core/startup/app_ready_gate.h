#pragma once

#include <QObject>

namespace tolvik {

// The application's readiness conditions. So far one: the offline bootstrap
// has hydrated the blocking sync domains (or ran out of time).
class AppReadyGate : public QObject
{
    Q_OBJECT

public:
    static AppReadyGate& instance();

    // Once per process; later calls do nothing.
    void markBootstrapComplete();
    bool isBootstrapComplete() const { return _bootstrapComplete; }

    void resetForTesting() { _bootstrapComplete = false; }

Q_SIGNALS:
    void bootstrapCompleted();

private:
    AppReadyGate() = default;

    bool _bootstrapComplete = false;
};

} // namespace tolvik
