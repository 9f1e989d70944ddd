#pragma once

#include "models/chat/media/unreadable_links.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The task and document links of one composer's draft that some members of
// the room cannot open: a dry-run check 600 ms after the set of links changes,
// the rows to show for the current links and room, and which of them travel
// with the send to be shared.
class ShareOnSendController : public QObject
{
    Q_OBJECT

public:
    using Check = std::function<QCoro::Task<QList<UnreadableLink>>(QString roomId, QString text)>;
    static constexpr qint64 kDebounceMs = 600;

    explicit ShareOnSendController(Check check, QObject* parent = nullptr);
    ~ShareOnSendController() override;

    void update(const QString& text, const std::optional<QString>& roomId);
    QList<UnreadableLink> links() const;
    QList<UnreadableShareRequest> shareFor(const QString& text) const;
    void setSharing(const QString& linkKey, bool on);
    const QMap<QString, bool>& choices() const { return _choices; }
    void reset();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void runCheck(quint64 generation);

    Check _check;
    std::optional<QString> _roomId;
    QStringList _keys;
    QString _text;
    struct Result
    {
        QList<UnreadableLink> links;
        QString roomId;
    };
    std::optional<Result> _result;
    QMap<QString, bool> _choices;
    TimerHandle _timer;
    quint64 _generation = 0;
    bool _disposed = false;
    AliveToken _alive;
};

} // namespace tolvik
