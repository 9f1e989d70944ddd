#pragma once

// The media service's official client (its Node SDK) as a test peer: tests/interop/client.mjs in a
// Node process, told what to do on stdin and reporting as JSON lines on stdout.

#include <support/pump_until.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik::test {

// Where the script and its pinned modules are; empty with the reason when Node or the modules
// are missing.
inline QString interopFolder()
{
    return QStringLiteral(TOLVIK_INTEROP_DIR);
}

inline QString officialClientMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("Node is not installed: run scripts/setup");
    if (!QFileInfo::exists(interopFolder() + QStringLiteral("/node_modules/@livekit/rtc-node/package.json"))
        || !QFileInfo::exists(interopFolder() + QStringLiteral("/node_modules/livekit-server-sdk/package.json")))
        return QStringLiteral("the media service's client modules are not installed in tests/interop: run scripts/setup");
    return {};
}

struct OfficialClientSettings
{
    QString url;
    QString key;
    QString secret;
    QString room = QStringLiteral("call-1");
    QString identity;
    QString tokenTtl = QStringLiteral("10m");
    // The client module: the pinned 0.13 client, or kOfficialClient1x beside it.
    QString sdk = QStringLiteral("@livekit/rtc-node");
};

// The 1.x client, pinned beside 0.13 (package.json's "@livekit/rtc-node-1"): it asks for "/rtc/v1"
// first and falls back to "/rtc" when that is a 404.
inline const QString kOfficialClient1x = QStringLiteral("@livekit/rtc-node-1");

class OfficialClient
{
public:
    explicit OfficialClient(const OfficialClientSettings& settings)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LK_URL"), QString(settings.url).replace(QStringLiteral("http://"), QStringLiteral("ws://")));
        env.insert(QStringLiteral("LK_KEY"), settings.key);
        env.insert(QStringLiteral("LK_SECRET"), settings.secret);
        env.insert(QStringLiteral("LK_ROOM"), settings.room);
        env.insert(QStringLiteral("LK_IDENTITY"), settings.identity);
        env.insert(QStringLiteral("LK_TOKEN_TTL"), settings.tokenTtl);
        env.insert(QStringLiteral("LK_SDK"), settings.sdk);
        _process.setProcessEnvironment(env);
        _process.setWorkingDirectory(interopFolder());
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        _process.start(QStringLiteral("node"), {QStringLiteral("client.mjs")});
    }

    ~OfficialClient()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    void tell(const QJsonObject& command)
    {
        _process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }

    const std::vector<QJsonObject>& events() const { return _events; }

    bool any(const std::function<bool(const QJsonObject&)>& match) const
    {
        for (const QJsonObject& event : _events) {
            if (match(event))
                return true;
        }
        return false;
    }

    bool saw(const QString& name, const QString& identity = {}) const
    {
        return any([&](const QJsonObject& event) {
            return event.value(QStringLiteral("event")).toString() == name
                && (identity.isEmpty() || event.value(QStringLiteral("identity")).toString() == identity);
        });
    }

    bool waitFor(const QString& name, const QString& identity = {}, int capMs = 15000)
    {
        return pumpUntil([&] { return saw(name, identity) || saw(QStringLiteral("error")); }, capMs) && saw(name, identity);
    }

    // Every event so far, a line each, for a failure's message.
    QString transcript() const
    {
        QString out;
        for (const QJsonObject& event : _events)
            out += QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
        return out;
    }

    bool finished() const { return _process.state() == QProcess::NotRunning; }

private:
    void read()
    {
        while (_process.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(_process.readLine()).object();
            if (!event.isEmpty())
                _events.push_back(event);
        }
    }

    QProcess _process;
    std::vector<QJsonObject> _events;
};

} // namespace tolvik::test
