#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QtGlobal>

#include <memory>
#include <string_view>

namespace tolvik {

class Scheduler;

// What evaluates scripts in the editor page (the web view, or a scripted page in tests).
class EditorTransport
{
public:
    virtual ~EditorTransport() = default;
    // Evaluates `script` in the page; fails when the page refuses it.
    [[nodiscard]] virtual QCoro::Task<void> post(QString script) = 0;
};

// The editor view's answers to the page: its notifications and its requests.
class EditorBridgeHandler
{
public:
    virtual ~EditorBridgeHandler() = default;
    virtual void onNotification(const QString& type, const Json& payload) = 0;
    // The result of one of the page's requests; a failure's text goes back to the page.
    [[nodiscard]] virtual QCoro::Task<Json> onRequest(QString type, Json payload) = 0;
};

// The application's end of one connection to the editor page: frames and numbers messages,
// matches answers by id, bounds each request by its deadline, answers the page's requests
// through the handler and hands it the page's notifications. One per live web view; closed
// for good by dispose() (or when destroyed). The handler and the scheduler that runs the
// deadlines must outlive the bridge.
class EditorBridge
{
public:
    static constexpr qint64 kRequestDeadlineMs = 5000;

    EditorBridge(EditorBridgeHandler& handler, std::unique_ptr<EditorTransport> transport, Scheduler& scheduler);
    ~EditorBridge();
    EditorBridge(const EditorBridge&) = delete;
    EditorBridge& operator=(const EditorBridge&) = delete;

    // The prefix of this side's request ids ("<prefix>-<n>", n from 1 per bridge).
    static QString requestIdPrefix();

    // The "result" of the page's answer; fails with EditorBridgeError ("editor bridge closed",
    // "malformed response", the page's error or "request failed") or EditorRequestTimeout.
    [[nodiscard]] QCoro::Task<Json> request(QString type, Json payload);
    // Done once the script is handed to the page; on a closed bridge nothing is sent.
    [[nodiscard]] QCoro::Task<void> notify(QString type, Json payload);
    // Every message text the page posts (already taken out of its envelope).
    void receive(const QString& text);
    void receiveUtf8(std::string_view text);
    // A message already read from its text (a long one is read off the main thread).
    void receiveMessage(const Json& message);
    // Done when no request of either side is in flight.
    [[nodiscard]] QCoro::Task<void> whenIdle();
    void dispose();
    bool isClosed() const;

    // The notification types delivered to the handler and the request types it answers.
    static bool isPageNotification(const QString& type);
    static bool isPageRequest(const QString& type);

    struct Core;

private:
    std::shared_ptr<Core> _core;
};

} // namespace tolvik
