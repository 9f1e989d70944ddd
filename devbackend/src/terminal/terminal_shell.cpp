#include "terminal_shell.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tolvik::devbackend {

namespace {

winsize terminalShellSize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(std::clamp(columns, 1, 1024));
    size.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 5000));
    return size;
}

} // namespace

struct TerminalShells::Shell
{
    pid_t pid = -1;
    int master = -1;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminalShells::TerminalShells(Output output, Exited exited)
    : _output(std::move(output))
    , _exited(std::move(exited))
{
}

TerminalShells::~TerminalShells()
{
    const QStringList ids = _shells.keys();
    for (const QString& id : ids)
        stop(id);
}

bool TerminalShells::start(const QString& executionId, int columns, int rows, QString* error)
{
    if (_shells.contains(executionId))
        return true;
    auto shell = std::make_shared<Shell>();
    shell->home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvik-shell-XXXXXX"));
    if (!shell->home->isValid()) {
        *error = QStringLiteral("no private home: ") + shell->home->errorString();
        return false;
    }
    {
        QFile readme(shell->home->filePath(QStringLiteral("README.txt")));
        if (readme.open(QIODevice::WriteOnly))
            readme.write("A private home for this terminal; it goes when the session ends.\n");
    }
    // Everything the child needs is made before the fork: after it only exec-safe calls run.
    const QByteArray home = QFile::encodeName(shell->home->path());
    const char* program = ::access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
    std::vector<std::string> env = {"HOME=" + home.toStdString(), "TERM=xterm-256color",
                                    "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                    std::string("SHELL=") + program, "USER=stand-in", "LOGNAME=stand-in"};
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string homeDir = home.toStdString();
    winsize size = terminalShellSize(columns, rows);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        *error = QStringLiteral("forkpty failed: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        if (::chdir(homeDir.c_str()) != 0)
            ::_exit(126);
        char login[] = "--login";
        char* argv[] = {const_cast<char*>(program), login, nullptr};
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    shell->pid = pid;
    shell->master = master;
    shell->notifier = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
    QObject::connect(shell->notifier.get(), &QSocketNotifier::activated, this,
                     [this, executionId] { readFrom(executionId); });
    _shells.insert(executionId, shell);
    return true;
}

void TerminalShells::readFrom(const QString& executionId)
{
    const std::shared_ptr<Shell> shell = _shells.value(executionId);
    if (!shell)
        return;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(shell->master, buffer, sizeof buffer);
        if (n > 0) {
            if (_output)
                _output(executionId, QByteArray(buffer, qsizetype(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // EOF or EIO: the shell and everything on its terminal are gone.
        finish(executionId);
        return;
    }
}

void TerminalShells::finish(const QString& executionId)
{
    const std::shared_ptr<Shell> shell = _shells.take(executionId);
    if (!shell)
        return;
    shell->notifier.reset();
    ::close(shell->master);
    int status = 0;
    int code = -1;
    if (::waitpid(shell->pid, &status, 0) == shell->pid)
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (_exited)
        _exited(executionId, code);
}

void TerminalShells::write(const QString& executionId, const QByteArray& bytes)
{
    const std::shared_ptr<Shell> shell = _shells.value(executionId);
    if (!shell)
        return;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(shell->master, bytes.constData() + sent, std::size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // a full terminal drops the rest, as a pasted flood would on a slow line
        }
    }
}

void TerminalShells::resize(const QString& executionId, int columns, int rows)
{
    const std::shared_ptr<Shell> shell = _shells.value(executionId);
    if (!shell)
        return;
    winsize size = terminalShellSize(columns, rows);
    ::ioctl(shell->master, TIOCSWINSZ, &size);
}

void TerminalShells::stop(const QString& executionId)
{
    const std::shared_ptr<Shell> shell = _shells.take(executionId);
    if (!shell)
        return;
    shell->notifier.reset();
    ::close(shell->master);
    ::kill(shell->pid, SIGHUP);
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(shell->pid, &status, WNOHANG) == 0; ++i)
        ::usleep(10000);
    if (::waitpid(shell->pid, &status, WNOHANG) == 0) {
        ::kill(shell->pid, SIGKILL);
        ::waitpid(shell->pid, &status, 0);
    }
}

} // namespace tolvik::devbackend
