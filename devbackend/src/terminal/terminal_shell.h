#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik::devbackend {

// Real login shells for the stand-in's terminal sessions, for development and tests: each runs
// under a pseudo-terminal (forkpty) on this machine, in a private temporary home that goes with
// it, and is reached only through the stand-in (which listens on loopback). Off unless asked.
class TerminalShells : public QObject
{
public:
    using Output = std::function<void(const QString& executionId, const QByteArray& bytes)>;
    using Exited = std::function<void(const QString& executionId, int exitCode)>;

    TerminalShells(Output output, Exited exited);
    ~TerminalShells() override;
    TerminalShells(const TerminalShells&) = delete;
    TerminalShells& operator=(const TerminalShells&) = delete;

    // Starts the shell of an execution; false (with why) when no shell could start.
    bool start(const QString& executionId, int columns, int rows, QString* error);
    bool running(const QString& executionId) const { return _shells.contains(executionId); }
    void write(const QString& executionId, const QByteArray& bytes);
    void resize(const QString& executionId, int columns, int rows);
    // Hangs the shell up; its exit is not told.
    void stop(const QString& executionId);

private:
    struct Shell;
    void readFrom(const QString& executionId);
    void finish(const QString& executionId);

    Output _output;
    Exited _exited;
    QHash<QString, std::shared_ptr<Shell>> _shells;
};

} // namespace tolvik::devbackend
