#include "models/computers/this_computer.h"

#include <QSet>

#include <map>
#include <vector>

namespace tolvik {

struct ThisComputer::Shared
{
    QSet<QString> ids;
    std::map<quint64, Listener> listeners;
    quint64 nextId = 0;
};

ThisComputer::ThisComputer()
    : _shared(std::make_shared<Shared>())
{
}

void ThisComputer::mark(const QString& computerId)
{
    if (_shared->ids.contains(computerId))
        return;
    _shared->ids.insert(computerId);
    // A copy: a listener may remove itself or others while hearing.
    std::vector<Listener> listeners;
    for (const auto& [id, listener] : _shared->listeners)
        listeners.push_back(listener);
    for (const Listener& listener : listeners)
        listener();
}

bool ThisComputer::isThis(const std::optional<QString>& computerId) const
{
    return computerId && _shared->ids.contains(*computerId);
}

std::function<void()> ThisComputer::listen(Listener listener)
{
    const quint64 id = _shared->nextId++;
    _shared->listeners.emplace(id, std::move(listener));
    std::weak_ptr<Shared> weak = _shared;
    return [weak, id] {
        if (const std::shared_ptr<Shared> shared = weak.lock())
            shared->listeners.erase(id);
    };
}

QString portUri(int port, const std::optional<QString>& host)
{
    static const QSet<QString> kLocal{QStringLiteral("127.0.0.1"), QStringLiteral("::1"), QStringLiteral("[::1]"),
                                      QStringLiteral("*"),         QStringLiteral("0.0.0.0"), QStringLiteral("::"),
                                      QStringLiteral("[::]"),      QStringLiteral("localhost")};
    QString name = !host || kLocal.contains(*host) ? QStringLiteral("localhost") : *host;
    if (name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('[')))
        name = QLatin1Char('[') + name + QLatin1Char(']');
    return QStringLiteral("http://") + name + QLatin1Char(':') + QString::number(port) + QLatin1Char('/');
}

} // namespace tolvik
