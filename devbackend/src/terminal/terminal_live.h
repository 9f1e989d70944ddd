#pragma once

#include "gateway.h"
#include "json_util.h"
#include "request_body.h"
#include "terminal_shell.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tolvik::devbackend {

class Store;

// The stand-in's terminal sessions: each execution runs a scripted program (a prompt with shell
// marks, echo, a few commands with coloured output and a sixel), or, when asked for, a real login
// shell of this machine under a pseudo-terminal (TerminalShells). Its output
// is kept as numbered frames in the store and served on "execution:<id>:live": a join resumes
// after "from_id" ("0-0" replays everything), says "resumed": false when that id is gone, and
// every new frame goes to everyone joined. Clients stream input, resize, report, seen and
// take_over back.
class TerminalLive : public LiveTopicServer
{
public:
    TerminalLive(Store& store, Gateway& gateway);

    // Topics of executions it keeps.
    bool serves(const QString& topic) const override;
    bool mayJoin(const QString& userId, const QString& topic) override;
    QList<Json> joined(const QString& userId, const QString& topic, const Json& params) override;
    void streamed(const QString& userId, const QString& topic, const RequestBody& data) override;

    // A new execution's program starts: its greeting and first prompt.
    void started(const QString& executionId);
    // New executions run a real shell of this machine instead of the scripted one.
    void setRealShell(bool on) { _realShell = on; }
    bool realShell() const { return _realShell; }
    // Output of the execution's program (and of tests): stored, then sent to everyone joined.
    QString output(const QString& executionId, const QByteArray& bytes, const QString& kind = QStringLiteral("stdout"));
    // The hand-over marker the host agent reports for these handoff ids.
    void settle(const QString& executionId, const QStringList& handoffIds);
    // The execution's record, and a change of it published as "control" to everyone joined.
    std::optional<Json> execution(const QString& executionId);
    std::optional<Json> updateExecution(const QString& executionId, const Json& changes, bool publishControl);
    // Says "ended" to everyone joined; a real shell of the execution is hung up.
    void end(const QString& executionId, const QString& reason);
    // Frames up to `seq` are forgotten as a server with a short stream would: resuming from them fails.
    void forgetFramesThrough(const QString& executionId, qint64 seq);

    // A host agent listening on this machine for a computer (tests start a fake one).
    void setHostAgent(const QString& computerId, int port, bool attach);
    // The loopback ticket answer for the execution: available only with a host agent.
    Json loopbackTicket(const QString& executionId);
    // Every ticket issued, newest last.
    QStringList issuedTickets() const { return _tickets; }

    static QString topicOf(const QString& executionId);

private:
    static QString executionOfTopic(const QString& topic);
    void runLine(const QString& executionId, const QString& line);
    QByteArray prompt() const;

    Store& _store;
    Gateway& _gateway;
    QHash<QString, QString> _lines;            // execution -> the line being typed
    QHash<QString, qint64> _forgotten;         // execution -> frames forgotten up to
    struct Agent
    {
        int port = 0;
        bool attach = false;
    };
    QHash<QString, Agent> _agents; // computer -> its host agent
    QStringList _tickets;
    bool _realShell = false;
    TerminalShells _shells;
};

} // namespace tolvik::devbackend
