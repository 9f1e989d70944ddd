#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvik {

// Links that lead into the app from outside: the app's own schemes
// ("tolvik:", "brisko:") and web addresses on the product's app hosts.
// Anything else given on the command line or by another process is refused.
bool isIncomingLink(const QString& text);

// Links handed to this process (on its command line, or forwarded by a second
// start) until the main window's link listener takes them. One per process.
class IncomingLinks : public QObject
{
    Q_OBJECT

public:
    static IncomingLinks& instance();

    // Queues an accepted link and announces it; refused text is dropped.
    void deliver(const QString& link);
    // The queued links, oldest first; the queue is empty afterwards.
    QStringList takePending();
    const QStringList& pending() const { return _pending; }
    void resetForTesting() { _pending.clear(); }

Q_SIGNALS:
    void linkArrived(const QString& link);

private:
    IncomingLinks() = default;

    QStringList _pending;
};

} // namespace tolvik
