#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace tolvik {

// The editor page's side of the message protocol, as plain functions: what the application
// evaluates in the page and what it accepts from the page's posts.

// The name of the page's global that receives messages, and of the listener the page posts to.
inline constexpr const char* kEditorPageGlobal = "tolvikEditor";
inline constexpr const char* kEditorHostListener = "tolvikEditorHost";

// The script that hands one message (its JSON text) to the page: the text is encoded a second
// time as a JSON string literal, so the page's receive gets exactly that text; it does nothing
// while the page has not defined its global.
QString editorReceiveScript(const std::string& messageJson);

// The inner message text of a post from the page: the post must be the JSON text of an object
// whose "key" equals the view's host key and whose "message" is a string. Anything else is
// dropped (nullopt). An empty host key accepts nothing.
std::optional<QString> hostMessageBody(const QString& post, const QString& hostKey);
// The same as UTF-8, for EditorBridge::receiveUtf8: a long body is not converted twice.
std::optional<std::string> hostMessageUtf8(const QString& post, const QString& hostKey);

// A failure of the bridge's own state ("editor bridge closed", "malformed response") or a
// failure the page answered with.
class EditorBridgeError : public std::runtime_error
{
public:
    explicit EditorBridgeError(const QString& text);
};

// A request the page did not answer in time: its text is the request's type and " timed out".
class EditorRequestTimeout : public std::runtime_error
{
public:
    EditorRequestTimeout(const QString& type, qint64 durationMs);
    qint64 durationMs() const { return _durationMs; }

private:
    qint64 _durationMs;
};

} // namespace tolvik
