#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tolvik {

class BrowserBridgeLocalServer;

// The coding agent's hooks reach the desktop tracker through the bridge under
// "/time-tracker/claude-code/"; each carries the tracker's own hook token as
// "Authorization: Bearer <token>", so other local programs cannot post.
struct TrackerHookRoute
{
    static QString prefix() { return QStringLiteral("/time-tracker/claude-code/"); }

    // Applies one hook (the rest of the path, the body); answers whether it parsed.
    using Apply = std::function<bool(const QString& rest, const QByteArray& body)>;

    // Registers the handler, then starts the server; nothing without a token.
    // Answers 204 for a parsed hook, 404 otherwise, 403 without the token.
    static void install(BrowserBridgeLocalServer& server, const QString& hookToken, Apply apply);
};

} // namespace tolvik
