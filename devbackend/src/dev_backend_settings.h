#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvik::devbackend {

// How one stand-in server runs. Tests change what they need; the program
// fills it from its command line and environment.
struct DevBackendSettings
{
    QString host = QStringLiteral("127.0.0.1");   // loopback only
    quint16 port = 0;                              // 0 = any free port
    QString dataPath;                              // SQLite file; empty = in memory
    QString anonKey = QStringLiteral("dev-anon-key");
    // HS256 secret of access tokens. Empty: the one kept in the data file,
    // or a new random one (kept there, so tokens survive a restart).
    QByteArray jwtSecret;
    qint64 tokenLifetimeSeconds = 3600;
    int minPasswordLength = 6;
    int passwordIterations = 20000;                // PBKDF2 rounds for new hashes
    int minBuild = 0;                              // answered by /api/v1/client/status
    QString latestVersion = QStringLiteral("0.1.0");
    double heartbeatSeconds = 30;                  // gateway "ready" and "ping" period
    int maxStreams = 4;                            // gateway live streams per socket
    int inboxReplayLimit = 1000;                   // entries replayed per "resume"
    qint64 onboardingSeedDelayMs = 0;              // 0: the seed completes at once
    qint64 maxUploadBytes = 50 * 1024 * 1024;
    QStringList publicBuckets = {QStringLiteral("public"), QStringLiteral("avatars")};
    // Where calls' media blocks send clients (the forwarding media stand-in when one runs), and
    // how long a media join token admits its holder.
    QString mediaUrl = QStringLiteral("ws://127.0.0.1/media");
    qint64 mediaTokenLifetimeSeconds = 6 * 3600;
    // How long a call rings before the service ends it unanswered.
    int ringExpiryMs = 45'000;
    // The media service's API key and secret: join tokens are its HS256 JWTs, and one the
    // service's own server SDKs make with these is admitted too. An empty secret: the one kept in
    // the data file, or a new random one (kept there).
    QString mediaApiKey = QStringLiteral("devkey");
    QByteArray mediaApiSecret;
    // Terminal sessions run a real login shell of this machine (a private temporary home each)
    // instead of the scripted one. Off unless asked: it runs commands as this user.
    bool realShell = false;
    // Where the app's web pages are (its WEB_BASE_URL), for the links the stand-in makes. Empty:
    // the stand-in's own address, which is what scripts/run and the tour give the app.
    QString webBaseUrl;
};

} // namespace tolvik::devbackend
