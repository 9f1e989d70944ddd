#pragma once

#include <QObject>
#include <QString>
#include <QList>
#include <QStringList>

class QMimeData;

namespace tolvik {

// Links that lead into the app from outside: the app's own schemes
// ("tolvik:", "brisko:") and web addresses on the product's app hosts.
// Anything else given on the command line or by another process is refused.
bool isIncomingLink(const QString& text);

// The local files of a drag, as paths; none when it carries anything else.
QStringList droppedShareFiles(const QMimeData* data);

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
    void resetForTesting()
    {
        _pending.clear();
        _pendingShares.clear();
    }

    // Something to share into a chat ("tolvik --share", "Open with", a drop):
    // file paths or text, as sharedItemFromArguments reads them. Nothing is
    // queued for no arguments.
    void deliverShare(const QStringList& arguments);
    QList<QStringList> takePendingShares();

Q_SIGNALS:
    void linkArrived(const QString& link);
    void shareArrived();

private:
    IncomingLinks() = default;

    QStringList _pending;
    QList<QStringList> _pendingShares;
};

} // namespace tolvik
