#pragma once

#include "utils/json/json_fwd.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The one thing whose process links changed; exactly one field is set.
struct ProcessSignal
{
    std::optional<QString> documentId;
    std::optional<QString> taskId;
    std::optional<QString> roomId;
    std::optional<QString> teamId;

    bool operator==(const ProcessSignal&) const = default;
};

// The signal an inbox event carries, or none.
std::optional<ProcessSignal> processSignalOf(const QString& kind, const Json& data);

// Listens to the signed-in user's inbox while any holder has started it and
// not released, and turns the process events into `signalled`. Nothing is
// buffered: a listener hears what arrives while it is connected.
class ProcessEventsService : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QString& type, const QString& scope, const Json& data)>;
    // Subscribes a user's inbox; returns the remover.
    using InboxListen = std::function<std::function<void()>(const QString& userId, Handler handler)>;

    // `listen`: the account's gateway's inbox subscription.
    explicit ProcessEventsService(InboxListen listen, QObject* parent = nullptr);
    ~ProcessEventsService() override;

    // Makes sure the user's inbox is heard; the returned release acts at most
    // once, and not at all once a later stop (another user's start) intervened.
    std::function<void()> start(const QString& userId);

    bool isListening() const { return static_cast<bool>(_stop); }
    std::optional<QString> listeningFor() const { return _userId; }
    int holders() const { return _count; }

Q_SIGNALS:
    void signalled(const tolvik::ProcessSignal& signal);

private:
    void stop();
    void release(quint64 generation);

    InboxListen _listen;
    std::function<void()> _stop;
    std::optional<QString> _userId;
    int _count = 0;
    quint64 _generation = 0;
};

} // namespace tolvik
