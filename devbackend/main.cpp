// tolvik-devbackend: the loopback stand-in for the backend, for development runs.
#include "api_context.h"
#include "dev_backend.h"
#include "seeds/scale_rooms_seed.h"
#ifdef TOLVIK_HAS_MEDIA_FORWARDER
#include "media/media_forwarder.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvik-devbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-in for the Tolvik backend, sign-in, storage and gateway."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Loopback address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 = any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("SQLite file for the state."),
                                        QStringLiteral("file"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed data to create (\"demo\")."),
                                        QStringLiteral("name"));
    const QCommandLineOption passwordOption(QStringLiteral("demo-password"),
                                            QStringLiteral("Password of the demo account and of the second demo account."),
                                            QStringLiteral("password"));
    const QCommandLineOption anonKeyOption(QStringLiteral("anon-key"), QStringLiteral("Public key of the sign-in service."),
                                           QStringLiteral("key"));
    const QCommandLineOption searchGetOnlyOption(QStringLiteral("search-get-only"),
                                                 QStringLiteral("Answer POST /api/v1/search with 405."));
    const QCommandLineOption realShellOption(
        QStringLiteral("real-shell"),
        QStringLiteral("Terminal sessions run a real login shell of this machine (private temporary home) "
                       "instead of the scripted one; also TOLVIK_DEV_REAL_SHELL=1."));
    parser.addOptions({hostOption, portOption, dataOption, seedOption, passwordOption, anonKeyOption,
                       searchGetOnlyOption, realShellOption});
    parser.process(app);

    tolvik::devbackend::DevBackendSettings settings;
    settings.host = parser.value(hostOption);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tolvik-devbackend: invalid port\n");
        return 2;
    }
    settings.port = quint16(port);
    settings.dataPath = parser.value(dataOption);
    if (parser.isSet(anonKeyOption))
        settings.anonKey = parser.value(anonKeyOption);
    else if (qEnvironmentVariableIsSet("TOLVIK_DEV_ANON_KEY"))
        settings.anonKey = qEnvironmentVariable("TOLVIK_DEV_ANON_KEY");
    settings.realShell = parser.isSet(realShellOption) || qEnvironmentVariable("TOLVIK_DEV_REAL_SHELL") == QLatin1String("1");
    if (qEnvironmentVariableIsSet("TOLVIK_DEV_JWT_SECRET"))
        settings.jwtSecret = qgetenv("TOLVIK_DEV_JWT_SECRET");
    // The media service's API key and secret, for tokens made outside (its server SDKs).
    if (qEnvironmentVariableIsSet("TOLVIK_DEV_MEDIA_KEY"))
        settings.mediaApiKey = qEnvironmentVariable("TOLVIK_DEV_MEDIA_KEY");
    if (qEnvironmentVariableIsSet("TOLVIK_DEV_MEDIA_SECRET"))
        settings.mediaApiSecret = qgetenv("TOLVIK_DEV_MEDIA_SECRET");
    if (parser.isSet(seedOption) && parser.value(seedOption) != QLatin1String("demo")) {
        std::fprintf(stderr, "tolvik-devbackend: unknown seed \"%s\"\n", qPrintable(parser.value(seedOption)));
        return 2;
    }

    tolvik::devbackend::DevBackend backend(settings);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "tolvik-devbackend: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(searchGetOnlyOption))
        tolvik::devbackend::standInRefuseSearchPost(backend.store(), true);
    if (parser.isSet(seedOption)) {
        const auto summary = backend.seedDemo(parser.value(passwordOption));
        // The password is shown once, and only when it was generated here.
        if (summary.created && !parser.isSet(passwordOption))
            std::printf("demo account: demo@tolvik.local / %s\n", qPrintable(summary.demoPassword));
        // Likewise the second account's (the demo password when one was given).
        if (!summary.secondPassword.isEmpty() && !parser.isSet(passwordOption))
            std::printf("second demo account: %s / %s\n", qPrintable(summary.secondEmail),
                        qPrintable(summary.secondPassword));
        // Measuring runs ask for thousands of extra rooms (TOLVIK_DEV_SCALE_ROOMS); others get none.
        if (const auto scale = tolvik::devbackend::scaleRoomsFromEnvironment(); scale.rooms > 0) {
            const int made = tolvik::devbackend::seedScaleRooms(
                backend.store(), {summary.demoUserId, summary.secondUserId, summary.workspaceId}, scale);
            std::fprintf(stderr, "tolvik-devbackend: %d measuring rooms of %d messages made\n", made,
                         scale.messagesPerRoom);
        }
    }
#ifdef TOLVIK_HAS_MEDIA_FORWARDER
    // Calls' media meets in the forwarding stand-in, which lets in only the call store's tokens.
    tolvik::devbackend::MediaForwarder forwarder(
        [&backend](const QString& token) -> std::optional<tolvik::devbackend::MediaForwarder::Grant> {
            const std::optional<tolvik::devbackend::MediaTokenGrant> grant = backend.admitMediaToken(token);
            if (!grant)
                return std::nullopt;
            return tolvik::devbackend::MediaForwarder::Grant{grant->room, grant->identity};
        });
    // On stderr: stdout's first line is the listening line, then the request log.
    if (forwarder.start()) {
        backend.setMediaUrl(forwarder.url());
        std::fprintf(stderr, "tolvik-devbackend: call media forwarded at %s\n", qPrintable(forwarder.url()));
    } else {
        std::fprintf(stderr, "tolvik-devbackend: calls have no media (GStreamer's webrtcbin is missing)\n");
    }
#endif
    std::printf("tolvik-devbackend listening on http://127.0.0.1:%u\n", unsigned(backend.port()));
    std::fflush(stdout);
    // One line per request: method, path and status (no query, headers or body).
    QObject::connect(&backend, &tolvik::devbackend::DevBackend::requestAnswered, &backend,
                     [](const tolvik::devbackend::HttpRequest& request, int status) {
                         std::printf("%s\n", qPrintable(tolvik::devbackend::requestLogLine(request, status)));
                         std::fflush(stdout);
                     });
    return app.exec();
}
