#pragma once

#include "utils/async/alive_token.h"

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>


namespace tolvik {

class CallSurfaces;
class TerminalSession;
class TerminalSessionPool;

// What the execution viewer holds of its terminal session: takes the session of its execution from
// the user's pool and attaches to it while it is on screen, releases it (ending a finished one)
// when the execution or the pool changes or the viewer goes, and feeds the session's idle watch
// from the window's keys and pointer: a key while the terminal has focus or a press on it is
// input in the terminal, a press or scroll anywhere else makes it idle at once. Coming back to the
// application settles the size again; a call overlay changing tells the session its use changed.
class ExecutionViewerAttachment final : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        // The terminal view has the keyboard focus.
        std::function<bool()> terminalHasFocus;
        // The object is a widget (input reaches its window first). Asked before anything else of
        // every object the application's events go to.
        std::function<bool(QObject*)> isWidget;
        // The widget is the terminal view or inside it.
        std::function<bool(const QObject*)> isTerminal;
        // A screen position lies on the terminal view as shown now.
        std::function<bool(QPointF)> onTerminal;
        std::function<void(const QString&)> tell; // shows a refusal
        std::function<void()> requestFocus;
        std::function<bool()> inUse;
        CallSurfaces* calls = nullptr;
    };

    explicit ExecutionViewerAttachment(Config config, QObject* parent = nullptr);
    ~ExecutionViewerAttachment() override;

    // Another pool (the signed-in user changed) or none.
    void setPool(TerminalSessionPool* pool);
    // Another execution: the old session is released, the new one acquired.
    void setExecutionId(const QString& executionId);
    // The viewer's subtree became visible or hidden (a tab, offstage).
    void setShown(bool shown);

    TerminalSession* session() const;
    const QString& executionId() const { return _executionId; }
    bool shown() const { return _shown; }

Q_SIGNALS:
    // Every notification of the session, and every change of session.
    void sessionChanged();
    // The execution changed: the viewer empties its uploads and closes its find bar and ask box.
    void executionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void detach();

    Config _config;
    TerminalSessionPool* _pool = nullptr;
    AliveGuard _poolAlive;
    QString _executionId;
    QPointer<TerminalSession> _session;
    std::function<void()> _release;
    QMetaObject::Connection _sessionConnection;
    QMetaObject::Connection _stateConnection;
    std::function<void()> _stopCallListening;
    bool _shown = true;
    AliveToken _alive;
};

} // namespace tolvik
