#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <QStringList>

class QLocalServer;

namespace tolvik {

// One running app per user. The first start listens on a local socket in the
// user's runtime folder; a later start hands its links to it and ends.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        Primary,   // this process runs the app and receives links
        Forwarded, // another process runs it and has the links now
        Alone,     // neither could be arranged; run without forwarding
    };

    // `socketPath` is a path for the local socket; empty: the default one.
    explicit SingleInstanceGuard(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Tries the running app first (waiting at most `timeoutMs`), else becomes it.
    // `share`: what this start was asked to share ("--share"), if anything;
    // `openChat`: the chat it was asked to open ("--open-chat").
    Role claim(const QStringList& links, int timeoutMs = 1000, const QStringList& share = {},
               const std::optional<QString>& openChat = std::nullopt);
    Role role() const { return _role; }
    const QString& socketPath() const { return _socketPath; }

    // "$XDG_RUNTIME_DIR/tolvik/instance.sock" (a private folder per user).
    static QString defaultSocketPath();

    // The most a forwarding process may send.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;

Q_SIGNALS:
    // Links another start forwarded, already checked with isIncomingLink.
    void linksReceived(const QStringList& links);
    // What another start was asked to share: its "--share" arguments.
    void shareReceived(const QStringList& arguments);
    // The chat another start was asked to open.
    void openChatReceived(const QString& chatId);
    // Another start happened (with or without links): the window should come forward.
    void activationRequested();

private:
    bool forward(const QStringList& links, const QStringList& share, const std::optional<QString>& openChat,
                 int timeoutMs);
    bool listen();
    void acceptConnections();

    QString _socketPath;
    QLocalServer* _server = nullptr;
    Role _role = Role::Alone;
};

} // namespace tolvik
