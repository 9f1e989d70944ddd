#include "terminal_live.h"

#include "api_context.h"
#include "store.h"

namespace tolvik::devbackend {

namespace {

// "<seq>-0" -> seq; none for any other text.
std::optional<qint64> terminalLiveSeq(const QString& id)
{
    const QStringList parts = id.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts[1] != QLatin1String("0"))
        return std::nullopt;
    bool ok = false;
    const qint64 seq = parts[0].toLongLong(&ok);
    return ok && seq >= 0 ? std::optional<qint64>(seq) : std::nullopt;
}

Json terminalLiveFrame(qint64 seq, const QString& kind, const QByteArray& bytes)
{
    const bool output = kind == QLatin1String("stdout") || kind == QLatin1String("stderr");
    return Json{{"type", "frame"},
                {"id", toStd(QString::number(seq) + QStringLiteral("-0"))},
                {"kind", toStd(kind)},
                {"data", output ? bytes.toBase64().toStdString() : bytes.toStdString()}};
}

// A six-pixel sixel: enough for the viewer's image path to see one.
const char kTerminalLiveSixel[] = "\x1bPq#0;2;100;0;0#0~~~~~~\x1b\\";

} // namespace

TerminalLive::TerminalLive(Store& store, Gateway& gateway)
    : _store(store)
    , _gateway(gateway)
    , _shells([this](const QString& executionId, const QByteArray& bytes) { output(executionId, bytes); },
              [this](const QString& executionId, int exitCode) {
                  updateExecution(executionId, Json{{"status", exitCode == 0 ? "completed" : "failed"}}, true);
                  end(executionId, QStringLiteral("the session ended"));
              })
{
}

QString TerminalLive::topicOf(const QString& executionId)
{
    return QStringLiteral("execution:") + executionId + QStringLiteral(":live");
}

QString TerminalLive::executionOfTopic(const QString& topic)
{
    return topic.mid(10, topic.size() - 10 - 5);
}

bool TerminalLive::serves(const QString& topic) const
{
    // Only the executions it keeps; any other live topic stays a plain relay between clients.
    return topic.startsWith(QLatin1String("execution:")) && topic.endsWith(QLatin1String(":live"))
           && topic.size() > 15 && _store.terminalRunOfExecution(executionOfTopic(topic)).has_value();
}

bool TerminalLive::mayJoin(const QString& userId, const QString& topic)
{
    const auto owner = _store.terminalRunOfExecution(executionOfTopic(topic));
    return owner && owner->first == userId;
}

std::optional<Json> TerminalLive::execution(const QString& executionId)
{
    const auto owner = _store.terminalRunOfExecution(executionId);
    if (!owner)
        return std::nullopt;
    for (const Json& execution : owner->second.value("executions", Json::array())) {
        if (jsonString(execution, "id") == executionId)
            return execution;
    }
    return std::nullopt;
}

std::optional<Json> TerminalLive::updateExecution(const QString& executionId, const Json& changes,
                                                  bool publishControl)
{
    auto owner = _store.terminalRunOfExecution(executionId);
    if (!owner)
        return std::nullopt;
    std::optional<Json> updated;
    for (Json& execution : owner->second["executions"]) {
        if (jsonString(execution, "id") != executionId)
            continue;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            execution[it.key()] = it.value();
        updated = execution;
    }
    _store.putTerminalRun(owner->first, owner->second);
    if (updated && publishControl)
        _gateway.deliverToTopic(topicOf(executionId), Json{{"type", "control"}, {"execution", *updated}});
    return updated;
}

QList<Json> TerminalLive::joined(const QString&, const QString& topic, const Json& params)
{
    const QString executionId = executionOfTopic(topic);
    const QString fromId = jsonString(params, "from_id");
    const bool replayIfGone = params.value("replay_if_gone", false) == true;
    const qint64 forgotten = _forgotten.value(executionId, 0);
    const QList<Store::TerminalFrameRow> all = _store.terminalFramesAfter(executionId, forgotten);
    const qint64 last = all.isEmpty() ? forgotten : all.last().seq;

    const std::optional<qint64> seq = terminalLiveSeq(fromId);
    bool resumed = true;
    qint64 after = 0;
    if (fromId == QLatin1String("0-0") || fromId.isEmpty()) {
        after = forgotten;
    } else if (seq && *seq >= forgotten && *seq <= last) {
        after = *seq;
    } else {
        // The id is gone: start over from what is kept, or only from what comes next.
        resumed = false;
        after = replayIfGone ? forgotten : last;
    }
    QList<Json> messages;
    messages.append(Json{{"type", "attached"}, {"resumed", resumed}, {"execution", execution(executionId).value_or(Json())}});
    for (const Store::TerminalFrameRow& row : all) {
        if (row.seq > after)
            messages.append(terminalLiveFrame(row.seq, row.kind, row.bytes));
    }
    return messages;
}

void TerminalLive::streamed(const QString& userId, const QString& topic, const RequestBody& data)
{
    const QString executionId = executionOfTopic(topic);
    const QString type = jsonString(data, "type");
    if (type == QLatin1String("input")) {
        const std::optional<Json> record = execution(executionId);
        if (!record || jsonString(*record, "status") == QLatin1String("cancelled")) {
            _shells.stop(executionId);
            return;
        }
        if (_shells.running(executionId)) {
            _shells.write(executionId, jsonString(data, "data").toUtf8());
            return;
        }
        QString& line = _lines[executionId];
        QByteArray echo;
        for (const QChar c : jsonString(data, "data")) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                output(executionId, echo + "\r\n");
                echo.clear();
                const QString entered = std::exchange(line, QString());
                runLine(executionId, entered);
            } else if (c == QChar(0x7f)) {
                if (!line.isEmpty()) {
                    line.chop(1);
                    echo += "\b \b";
                }
            } else {
                line += c;
                echo += QString(c).toUtf8();
            }
        }
        if (!echo.isEmpty())
            output(executionId, echo);
    } else if (type == QLatin1String("resize")) {
        const Json size{{"cols", data.value("cols", 0)}, {"rows", data.value("rows", 0)}};
        if (size["cols"].is_number_integer() && size["rows"].is_number_integer())
            _shells.resize(executionId, size["cols"].get<int>(), size["rows"].get<int>());
        output(executionId, QByteArray::fromStdString(size.dump()), QStringLiteral("size"));
    } else if (type == QLatin1String("take_over")) {
        updateExecution(executionId, Json{{"status", "user_controlling"}, {"controller_user_id", toStd(userId)}}, true);
        _store.appendTerminalEvent(executionId, QStringLiteral("control_granted"), Json{{"user_id", toStd(userId)}},
                                   nowMicros() / 1000);
    }
    // "report" and "seen" change nothing here; the gateway keeps every frame for tests.
}

void TerminalLive::started(const QString& executionId)
{
    updateExecution(executionId, Json{{"status", "running"}}, false);
    QString error;
    if (_realShell && _shells.start(executionId, 80, 24, &error)) {
        _store.appendTerminalEvent(executionId, QStringLiteral("started"),
                                   Json{{"summary", "A login shell of this machine started"}}, nowMicros() / 1000);
        return;
    }
    _store.appendTerminalEvent(executionId, QStringLiteral("started"), Json{{"summary", "The stand-in shell started"}},
                               nowMicros() / 1000);
    const QByteArray why = error.isEmpty() ? QByteArray() : "No real shell (" + error.toUtf8() + "): the scripted one.\r\n";
    output(executionId, why + QByteArray("Stand-in shell. Try: ls, colors, sixel, echo <text>, exit\r\n") + prompt());
}

QString TerminalLive::output(const QString& executionId, const QByteArray& bytes, const QString& kind)
{
    const qint64 seq = _store.appendTerminalFrame(executionId, kind, bytes);
    const Json frame = terminalLiveFrame(seq, kind, bytes);
    _gateway.deliverToTopic(topicOf(executionId), frame);
    return QString::fromStdString(frame["id"].get<std::string>());
}

void TerminalLive::settle(const QString& executionId, const QStringList& handoffIds)
{
    Json ids = Json::array();
    for (const QString& id : handoffIds)
        ids.push_back(toStd(id));
    output(executionId, QByteArray::fromStdString(Json{{"handoff_ids", ids}}.dump()), QStringLiteral("settled"));
}

void TerminalLive::end(const QString& executionId, const QString& reason)
{
    _shells.stop(executionId); // a stopped session's shell goes with it
    _gateway.deliverToTopic(topicOf(executionId), Json{{"type", "ended"}, {"reason", toStd(reason)}});
}

void TerminalLive::forgetFramesThrough(const QString& executionId, qint64 seq)
{
    _forgotten.insert(executionId, seq);
}

QByteArray TerminalLive::prompt() const
{
    // OSC 133: prompt start, then input start after the prompt text.
    return QByteArray("\x1b]133;A\x07\x1b[32mstand-in\x1b[0m:\x1b[34m~\x1b[0m$ \x1b]133;B\x07");
}

void TerminalLive::runLine(const QString& executionId, const QString& line)
{
    const QString command = line.trimmed();
    QByteArray out = "\x1b]133;C\x07";
    int exitCode = 0;
    if (command.isEmpty()) {
        out.clear();
    } else if (command == QLatin1String("ls")) {
        for (const QString& path : _store.terminalFilePaths(executionId))
            out += "\x1b[34m" + path.toUtf8() + "\x1b[0m\r\n";
    } else if (command == QLatin1String("colors")) {
        for (int colour = 31; colour <= 36; ++colour)
            out += "\x1b[" + QByteArray::number(colour) + "mcolour " + QByteArray::number(colour) + "\x1b[0m\r\n";
    } else if (command == QLatin1String("sixel")) {
        out += QByteArray(kTerminalLiveSixel) + "\r\n";
    } else if (command.startsWith(QLatin1String("echo "))) {
        out += command.mid(5).toUtf8() + "\r\n";
    } else if (command == QLatin1String("exit")) {
        output(executionId, out + "logout\r\n\x1b]133;D;0\x07");
        updateExecution(executionId, Json{{"status", "completed"}}, true);
        end(executionId, QStringLiteral("the session ended"));
        return;
    } else {
        out += "stand-in: command not found: " + command.toUtf8() + "\r\n";
        exitCode = 127;
    }
    if (!command.isEmpty())
        out += "\x1b]133;D;" + QByteArray::number(exitCode) + "\x07";
    output(executionId, out + prompt());
}

void TerminalLive::setHostAgent(const QString& computerId, int port, bool attach)
{
    _agents.insert(computerId, Agent{port, attach});
}

Json TerminalLive::loopbackTicket(const QString& executionId)
{
    const std::optional<Json> record = execution(executionId);
    const QString computerId = record ? jsonString(*record, "computer_id") : QString();
    if (!_agents.contains(computerId))
        return Json{{"available", false}};
    const Agent agent = _agents.value(computerId);
    const QString ticket = newUuid();
    _tickets.append(ticket);
    return Json{{"available", true}, {"port", agent.port}, {"ticket", toStd(ticket)}, {"attach", agent.attach}};
}

} // namespace tolvik::devbackend
