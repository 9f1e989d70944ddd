#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tolvik {

class BrowserBridgeLocalServer;

// The coding agent's hooks reach the desktop tracker through the bridge under
// "/time-tracker/claude-code/<token>/<start|stop>". The hook command can only put the
// tracker's token in the path, so the handler compares it there, in constant time; the bridge
// itself refuses any request carrying an "Origin" (a web page) before it gets here.
struct TrackerHookRoute
{
    static QString prefix() { return QStringLiteral("/time-tracker/claude-code/"); }
    // Longer bodies are no hook's.
    static constexpr int kMaxBodyChars = 4096;

    // Takes one hook (the rest of the path, the body) and answers whether it parsed; the
    // response goes out before any work the handler defers.
    using Apply = std::function<bool(const QString& rest, const QByteArray& body)>;

    // Registers the handler (replacing an earlier one), then starts the server; nothing without
    // a token. Answers 204 for a parsed hook, 404 otherwise, 500 for a body that is not UTF-8.
    static void install(BrowserBridgeLocalServer& server, const QString& hookToken, Apply apply);
};

} // namespace tolvik
