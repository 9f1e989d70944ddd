#include "services/desktop_tracker/claude_code_hooks.h"

#include "services/browser_bridge/browser_bridge_pairing.h"
#include "services/desktop_tracker/ide_folders.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

#include <cstdio>

namespace tolvik {

namespace {

const char* const kClaudeEvents[2][2] = {{"UserPromptSubmit", "start"}, {"Stop", "stop"}};

bool claudeIsOurs(const Json& entry)
{
    if (!entry.is_object())
        return false;
    const auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           command->get_ref<const std::string&>().find("/time-tracker/claude-code/") != std::string::npos;
}

// Our commands under one event, in order. An element whose "hooks" is not a list holds none of
// ours (only a list is something we write).
std::vector<std::string> claudeOurCommands(const Json& event)
{
    std::vector<std::string> commands;
    if (!event.is_array())
        return commands;
    for (const Json& element : event) {
        if (!element.is_object())
            continue;
        const auto hooks = element.find("hooks");
        if (hooks == element.end() || !hooks->is_array())
            continue;
        for (const Json& entry : *hooks)
            if (claudeIsOurs(entry))
                commands.push_back(entry["command"].get<std::string>());
    }
    return commands;
}

QString claudeSedOf(const char* key)
{
    return QStringLiteral("s=$(printf %s \"$d\" | sed -n 's/.*\"%1\"[[:space:]]*:[[:space:]]*\"\\([^\"]*\\)\".*/\\1/p' | head -n 1); ")
        .arg(QString::fromLatin1(key));
}

} // namespace

ClaudeCodeSettingsFile::ClaudeCodeSettingsFile(std::optional<QString> home)
{
    QString folder = home.value_or(qEnvironmentVariable("HOME"));
    if (!home && folder.isEmpty())
        folder = qEnvironmentVariable("USERPROFILE");
    if (folder.isEmpty())
        folder = QDir::currentPath();
    _path = folder + QStringLiteral("/.claude/settings.json");
}

Json ClaudeCodeSettingsFile::read() const
{
    QFile file(_path);
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw ClaudeCodeSettingsError(QStringLiteral("couldn't read %1: %2").arg(_path, file.errorString()), false);
    const QByteArray text = file.readAll();
    if (text.trimmed().isEmpty())
        return Json::object();
    Json settings = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (settings.is_discarded() || !settings.is_object())
        throw ClaudeCodeSettingsError(QStringLiteral("settings.json is not a JSON object"), true);
    return settings;
}

void ClaudeCodeSettingsFile::write(const Json& settings) const
{
    // A linked settings file (dotfiles kept elsewhere) is written where it really lives.
    QFileInfo info(_path);
    QString target = _path;
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        target = resolved.isEmpty() ? info.symLinkTarget() : resolved;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw ClaudeCodeSettingsError(QStringLiteral("couldn't make %1").arg(folder), false);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0600;

    std::string text;
    try {
        text = settings.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        throw ClaudeCodeSettingsError(QString::fromUtf8(error.what()), true);
    }
    const QString temporary = target + QStringLiteral(".brisko-tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ClaudeCodeSettingsError(QStringLiteral("couldn't write %1: %2").arg(temporary, file.errorString()), false);
    ::fchmod(file.handle(), mode);
    const bool written = file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.flush();
    file.close();
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        throw ClaudeCodeSettingsError(QStringLiteral("couldn't write %1").arg(target), false);
    }
}

QString claudeCodeHookCommand(const QString& action, const QString& token)
{
    QString command = QStringLiteral("d=$(cat); ");
    command += claudeSedOf("session_id");
    command += claudeSedOf("cwd").replace(0, 1, QStringLiteral("c"));
    command += claudeSedOf("title").replace(0, 1, QStringLiteral("t"));
    command += QStringLiteral(
        "x=$(printf %s \"${BRISKO_AGENT_TIME:-}\" | tr -cd \"A-Za-z0-9-\"); curl -s -m 2 -X POST -H \"Content-Type: "
        "application/json\" --data "
        "\"{\\\"session_id\\\":\\\"$s\\\",\\\"cwd\\\":\\\"$c\\\",\\\"title\\\":\\\"$t\\\",\\\"terminal\\\":\\\"$x\\\","
        "\\\"at\\\":\\\"$(date -u +%Y-%m-%dT%H:%M:%SZ)\\\"}\" "
        "\"http://127.0.0.1:19876/time-tracker/claude-code/");
    command += token + u'/' + action;
    command += QStringLiteral("\" >/dev/null 2>&1 || true");
    return command;
}

Json disconnectClaudeCode(const Json& settings)
{
    Json result = settings;
    const auto hooks = settings.find("hooks");
    if (hooks == settings.end() || !hooks->is_object())
        return result;
    Json kept = Json::object();
    for (const auto& [event, value] : hooks->items()) {
        if (!value.is_array()) {
            kept[event] = value;
            continue;
        }
        Json elements = Json::array();
        for (const Json& element : value) {
            const auto inner = element.is_object() ? element.find("hooks") : element.end();
            if (!element.is_object() || inner == element.end() || !inner->is_array()) {
                elements.push_back(element);
                continue;
            }
            Json others = Json::array();
            for (const Json& entry : *inner)
                if (!claudeIsOurs(entry))
                    others.push_back(entry);
            if (others.size() == inner->size()) {
                elements.push_back(element);
            } else if (!others.empty()) {
                Json shortened = element;
                shortened["hooks"] = others;
                elements.push_back(shortened);
            }
        }
        if (!elements.empty())
            kept[event] = elements;
    }
    if (kept.empty())
        result.erase("hooks");
    else
        result["hooks"] = kept;
    return result;
}

Json connectClaudeCode(const Json& settings, const QString& token)
{
    Json result = disconnectClaudeCode(settings);
    const auto current = result.find("hooks");
    Json hooks = current != result.end() && current->is_object() ? *current : Json::object();
    for (const auto& [event, action] : kClaudeEvents) {
        const auto found = hooks.find(event);
        Json list = found != hooks.end() && found->is_array() ? *found : Json::array();
        list.push_back(Json{{"hooks", Json::array({Json{{"type", "command"},
                                                         {"command", claudeCodeHookCommand(QString::fromLatin1(action), token).toStdString()},
                                                         {"timeout", 5}}})}});
        hooks[event] = list;
    }
    result["hooks"] = hooks;
    return result;
}

bool claudeCodeConnected(const Json& settings)
{
    const auto hooks = settings.find("hooks");
    if (hooks == settings.end() || !hooks->is_object())
        return false;
    for (const auto& [event, action] : kClaudeEvents) {
        Q_UNUSED(action)
        const auto found = hooks->find(event);
        if (found == hooks->end() || claudeOurCommands(*found).empty())
            return false;
    }
    return true;
}

bool claudeCodeHooksCurrent(const Json& settings, const QString& token)
{
    const auto hooks = settings.find("hooks");
    if (hooks == settings.end() || !hooks->is_object())
        return false;
    for (const auto& [event, action] : kClaudeEvents) {
        const auto found = hooks->find(event);
        const std::vector<std::string> commands = found == hooks->end() ? std::vector<std::string>{} : claudeOurCommands(*found);
        if (commands.size() != 1 || commands.front() != claudeCodeHookCommand(QString::fromLatin1(action), token).toStdString())
            return false;
    }
    return true;
}

bool refreshClaudeCodeHooks(const ClaudeCodeSettingsFile& file, const QString& token)
{
    Json settings;
    try {
        settings = file.read();
    } catch (const ClaudeCodeSettingsError&) {
        return false;
    }
    if (!claudeCodeConnected(settings))
        return false;
    if (!claudeCodeHooksCurrent(settings, token)) {
        try {
            file.write(connectClaudeCode(settings, token));
        } catch (const ClaudeCodeSettingsError& error) {
            qWarning().noquote() << "[Tracker] " + QString::fromUtf8(error.what());
        }
    }
    return true;
}

std::optional<QString> editClaudeCode(const ClaudeCodeSettingsFile& file, const QString& token, bool connect)
{
    try {
        const Json settings = file.read();
        file.write(connect ? connectClaudeCode(settings, token) : disconnectClaudeCode(settings));
        return std::nullopt;
    } catch (const ClaudeCodeSettingsError& error) {
        qWarning().noquote() << "[Tracker] " + QString::fromUtf8(error.what());
        if (error.format)
            return QStringLiteral("Claude Code's settings.json isn't valid JSON, so it was left alone. Fix it and try again.");
        return QStringLiteral("Couldn't change Claude Code's settings.");
    }
}

QString trackerHookToken(Preferences& preferences)
{
    const QString key = QStringLiteral("time_tracker.hook_token");
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    if (const std::optional<QString> stored = preferences.getString(key); stored && shape.match(*stored).hasMatch())
        return *stored;
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    preferences.setString(key, token);
    return token;
}

std::optional<ClaudeCodeHook> parseClaudeCodeHook(const QString& rest, const QByteArray& body, Instant arrival,
                                                  const QString& token)
{
    const QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() != 2 || !BrowserBridgePairing::matches(token, pieces[0]) ||
        (pieces[1] != QLatin1String("start") && pieces[1] != QLatin1String("stop")))
        return std::nullopt;
    const Json call = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (call.is_discarded() || !call.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto found = call.find(key);
        if (found == call.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    const std::optional<QString> session = text("session_id");
    if (!session || session->isEmpty() || session->size() > 200)
        return std::nullopt;
    ClaudeCodeHook hook;
    hook.sessionId = *session;
    hook.start = pieces[1] == QLatin1String("start");
    hook.at = arrival;
    if (const std::optional<QString> at = text("at")) {
        const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODate);
        if (parsed.isValid()) {
            const Instant when = Instant::fromMillis(parsed.toMSecsSinceEpoch());
            const qint64 apart = when.microsSince(arrival);
            if (apart > -60000000 && apart < 60000000)
                hook.at = when;
        }
    }
    if (const std::optional<QString> cwd = text("cwd"); cwd && !cwd->isEmpty())
        hook.cwd = cwd;
    if (const std::optional<QString> title = text("title")) {
        const QString trimmed = title->trimmed();
        if (!trimmed.isEmpty())
            hook.title = trimmed.left(300);
    }
    if (const std::optional<QString> terminal = text("terminal"); terminal && !terminal->isEmpty() && terminal->size() <= 100)
        hook.terminal = terminal;
    return hook;
}

void applyClaudeCodeHook(TrackerEngine& engine, const ClaudeCodeHook& hook, const std::optional<GitCheckout>& checkout)
{
    if (!hook.start) {
        engine.agentStopped(hook.at, hook.sessionId);
        return;
    }
    TrackerAgentStart start;
    start.folder = checkout ? std::optional<QString>(checkout->root) : hook.cwd;
    if (checkout) {
        start.branch = checkout->branch;
        start.repo = checkout->repo;
    }
    start.title = hook.title;
    start.terminal = hook.terminal;
    engine.agentStarted(hook.at, hook.sessionId, start);
}

} // namespace tolvik
