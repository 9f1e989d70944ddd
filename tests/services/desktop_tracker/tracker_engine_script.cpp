#include "tracker_engine_script.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tolvik::tracker_script {

namespace {

TrackerAppRule scriptAppRule(const char* id, TrackerLevel level)
{
    return {QString::fromLatin1(id), QStringLiteral("macos"), std::nullopt, level, false};
}

// Words of a line; a '...' text is one word without its quotes.
QStringList scriptWords(const QString& line)
{
    QStringList words;
    static const QRegularExpression word(QStringLiteral("'([^']*)'|(\\S+)"));
    auto it = word.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        words << (match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2));
    }
    return words;
}

std::optional<QString> scriptText(const QStringList& words, int i)
{
    if (i >= words.size() || words.at(i) == QStringLiteral("none"))
        return std::nullopt;
    return words.at(i);
}

} // namespace

TrackerPrivacy scriptPrivacy()
{
    const TrackerRules rules({scriptAppRule("com.secret", TrackerLevel::never), scriptAppRule("com.hidden", TrackerLevel::hide)},
                             {{QStringLiteral("private.example"), std::nullopt, TrackerLevel::never, false}}, {},
                             {QStringLiteral("~/diary")});
    QSet<QString> judged;
    for (const char* app : {"com.editor", "com.browser", "com.chat", "com.other", "com.mail", "com.microsoft.VSCode"})
        judged.insert(TrackerPrivacy::appKey(QStringLiteral("macos"), QString::fromLatin1(app)));
    for (const char* site : {"example.org", "docs.example", "news.example"})
        judged.insert(TrackerPrivacy::siteKey(QString::fromLatin1(site)));
    return TrackerPrivacy(rules, judged, TrackerOwn({kOwnApp}, {}));
}

TrackerScript::TrackerScript(TrackerTiming timing, TrackerPrivacy privacy)
    : engine([this] { return QStringLiteral("id-%1").arg(++_ids); },
             [this](const TrackerBlock& block) {
                 handed.push_back(block);
                 latest[block.clientId] = block;
             },
             [this](const QString& clientId, Instant at, const std::optional<QString>& title, const std::optional<QString>& domain,
                    const QString& appId) { details.push_back({clientId, at, title, domain, appId}); },
             [this](const QString& clientId, const TrackerResource& resource, Instant from, Instant to) {
                 spans.push_back({clientId, resource, from, to});
             },
             [](const QString&, const QString&, Instant) {}, std::move(privacy), timing)
{
}

void TrackerScript::run(const QString& script)
{
    for (const QString& raw : script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        command(line);
        drain();
    }
}

void TrackerScript::drain()
{
    for (TrackerRequest& request : engine.takeRequests()) {
        if (const auto* match = std::get_if<TrackerMatchRequest>(&request))
            asked.push_back({_now, *match});
        requests.push_back(std::move(request));
    }
}

void TrackerScript::command(const QString& line)
{
    QStringList words = scriptWords(line);
    if (words.value(0) == QStringLiteral("at")) {
        const QString when = words.value(1);
        if (when.startsWith(QLatin1Char('+'))) {
            qint64 amount = when.mid(1).toLongLong();
            const QString unit = words.value(2);
            amount *= unit == QStringLiteral("min") ? 60 : unit == QStringLiteral("h") ? 3600 : 1;
            _now = _now.plusMicros(amount * 1000000);
            words = words.mid(3);
        } else {
            const QStringList parts = when.split(QLatin1Char(':'));
            _now = clock(parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt());
            words = words.mid(2);
        }
        if (words.isEmpty())
            return;
    }
    const QString verb = words.value(0);
    if (verb == QStringLiteral("app")) {
        engine.appSwitched(_now, words.value(1), words.value(2), false);
    } else if (verb == QStringLiteral("own")) {
        engine.appSwitched(_now, kOwnApp, QStringLiteral("Tolvik"), true);
    } else if (verb == QStringLiteral("title")) {
        engine.windowTitle(_now, scriptText(words, 1));
    } else if (verb == QStringLiteral("url")) {
        engine.browserUrl(_now, scriptText(words, 1), std::nullopt, words.contains(QStringLiteral("private")),
                          QStringLiteral("Chrome"), std::nullopt);
    } else if (verb == QStringLiteral("folder")) {
        engine.folder(_now, scriptText(words, 1), scriptText(words, 2));
    } else if (verb == QStringLiteral("focus")) {
        engine.tolvikFocus(_now, scriptText(words, 2), scriptText(words, 1));
    } else if (verb == QStringLiteral("idle")) {
        engine.idle(_now, words.value(1).toLongLong());
    } else if (verb == QStringLiteral("lock")) {
        engine.screenLocked(_now, true);
    } else if (verb == QStringLiteral("unlock")) {
        engine.screenLocked(_now, false);
    } else if (verb == QStringLiteral("mic")) {
        engine.micInUse(_now, words.value(1) == QStringLiteral("on"));
    } else if (verb == QStringLiteral("media")) {
        engine.mediaPlaying(_now, words.value(1) == QStringLiteral("on"));
    } else if (verb == QStringLiteral("tick")) {
        engine.tick(_now);
    } else if (verb == QStringLiteral("ticks")) {
        // A tick every 10 s for the given seconds, the clock moving with them.
        const qint64 seconds = words.value(1).toLongLong();
        for (qint64 t = 10; t <= seconds; t += 10) {
            _now = _now.plusMicros(10 * 1000000);
            engine.tick(_now);
            drain();
        }
    } else if (verb == QStringLiteral("timers")) {
        engine.setTimers(words.mid(1));
    } else if (verb == QStringLiteral("held")) {
        const QStringList ids = words.mid(1);
        engine.setHeld(QSet<QString>(ids.begin(), ids.end()), _now);
    } else if (verb == QStringLiteral("windows")) {
        // windows app:'title' app:'' ...
        std::vector<TrackerOpenWindow> windows;
        for (const QString& spec : words.mid(1)) {
            const qsizetype colon = spec.indexOf(QLatin1Char(':'));
            windows.push_back({spec.left(colon), QString::number(windows.size()), spec.mid(colon + 1)});
        }
        engine.windowsOpen(_now, windows);
    } else if (verb == QStringLiteral("stop")) {
        engine.stop(_now);
    } else {
        ADD_FAILURE() << "unknown script line: " << line.toStdString();
    }
}

std::vector<TrackerMatchRequest> TrackerScript::matchRequests() const
{
    std::vector<TrackerMatchRequest> list;
    for (const TrackerRequest& request : requests)
        if (const auto* match = std::get_if<TrackerMatchRequest>(&request))
            list.push_back(*match);
    return list;
}

std::vector<TrackerReassignRequest> TrackerScript::reassignRequests() const
{
    std::vector<TrackerReassignRequest> list;
    for (const TrackerRequest& request : requests)
        if (const auto* reassign = std::get_if<TrackerReassignRequest>(&request))
            list.push_back(*reassign);
    return list;
}

std::vector<TrackerSpan> TrackerScript::spansOf(const QString& clientId, const QString& appId) const
{
    const auto found = latest.find(clientId);
    if (found == latest.end())
        return {};
    for (const TrackerAppSpans& app : found->second.apps)
        if (app.appId == appId)
            return app.spans;
    return {};
}

} // namespace tolvik::tracker_script
