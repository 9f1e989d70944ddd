#include "app_bootstrap/startup/incoming_links.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/startup/single_instance_guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMimeData>
#include <QUrl>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tolvik {

TEST(SingleInstanceGuard, ASecondStartForwardsItsLinksToTheFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run/instance.sock"));
    SingleInstanceGuard first(path);
    ASSERT_EQ(first.claim({}), SingleInstanceGuard::Role::Primary);
    // Only this user can reach the socket's folder.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("run"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    QSignalSpy received(&first, &SingleInstanceGuard::linksReceived);
    QSignalSpy activated(&first, &SingleInstanceGuard::activationRequested);
    SingleInstanceGuard second(path);
    const QStringList links{QStringLiteral("tolvik://task/t1"), QStringLiteral("https://app.tolvik.app/app/chat/r1?msg=m1"),
                            QStringLiteral("https://evil.example/phish"), QStringLiteral("file:///etc/passwd")};
    EXPECT_EQ(second.claim(links), SingleInstanceGuard::Role::Forwarded);
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.first().first().toStringList(),
              (QStringList{QStringLiteral("tolvik://task/t1"), QStringLiteral("https://app.tolvik.app/app/chat/r1?msg=m1")}));
    EXPECT_EQ(activated.size(), 1);

    // A start without links still brings the window forward.
    SingleInstanceGuard third(path);
    EXPECT_EQ(third.claim({}), SingleInstanceGuard::Role::Forwarded);
    EXPECT_TRUE(activated.wait(2000));
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstanceGuard, ASecondStartHandsOverTheChatToOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.sock"));
    SingleInstanceGuard first(path);
    ASSERT_EQ(first.claim({}), SingleInstanceGuard::Role::Primary);
    QSignalSpy chats(&first, &SingleInstanceGuard::openChatReceived);
    SingleInstanceGuard second(path);
    EXPECT_EQ(second.claim({}, 1000, {}, QStringLiteral("room-42")), SingleInstanceGuard::Role::Forwarded);
    ASSERT_TRUE(chats.wait(2000));
    EXPECT_EQ(chats.first().first().toString(), QStringLiteral("room-42"));

    // A forged line with a path in it opens nothing.
    QSignalSpy activated(&first, &SingleInstanceGuard::activationRequested);
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("open-chat\t../../etc\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    ASSERT_TRUE(activated.wait(2000));
    EXPECT_EQ(chats.size(), 1);
}

TEST(SingleInstanceGuard, ALeftOverSocketFileDoesNotBlockTheNextStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.sock"));
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstanceGuard guard(path);
    EXPECT_EQ(guard.claim({QStringLiteral("tolvik://call/c1")}), SingleInstanceGuard::Role::Primary);
}

TEST(SingleInstanceGuard, AFolderOpenToOthersIsNotUsed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    SingleInstanceGuard guard(folder + QStringLiteral("/instance.sock"));
    EXPECT_EQ(guard.claim({QStringLiteral("tolvik://task/t1")}), SingleInstanceGuard::Role::Alone);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.sock")));
}

TEST(SingleInstanceGuard, ForeignLinesAndOversizedMessagesAreDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.sock"));
    SingleInstanceGuard guard(path);
    ASSERT_EQ(guard.claim({}), SingleInstanceGuard::Role::Primary);
    QSignalSpy received(&guard, &SingleInstanceGuard::linksReceived);
    QSignalSpy activated(&guard, &SingleInstanceGuard::activationRequested);

    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(QByteArray(SingleInstanceGuard::kMaxMessageBytes + 10, 'a') + "\ntolvik://task/x\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    ASSERT_TRUE(activated.wait(2000));
    EXPECT_EQ(received.size(), 0);
}

TEST(IncomingLinks, AcceptsOnlyTheAppsSchemesAndHosts)
{
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        {"tolvik://task/t1", true},
        {"brisko://share?x=1", true},
        {"https://tolvik.app/meet/abc", true},
        {"http://localhost:8080/app/tasks/t1", true},
        {"https://tolvik.app.evil.example/meet/abc", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"--dark", false},
        {"tolvik://task/t1\nhttps://x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isIncomingLink(QString::fromUtf8(c.text)), c.accepted) << c.text;

    IncomingLinks::instance().resetForTesting();
    QSignalSpy arrived(&IncomingLinks::instance(), &IncomingLinks::linkArrived);
    IncomingLinks::instance().deliver(QStringLiteral("https://evil.example/"));
    IncomingLinks::instance().deliver(QStringLiteral("tolvik://call/c1"));
    EXPECT_EQ(arrived.size(), 1);
    EXPECT_EQ(IncomingLinks::instance().takePending(), QStringList{QStringLiteral("tolvik://call/c1")});
    EXPECT_TRUE(IncomingLinks::instance().pending().isEmpty());
}

TEST(IncomingLinks, CommandLineTakesAChatToOpen)
{
    QString error;
    const auto options = LaunchOptions::parse({QStringLiteral("--open-chat"), QStringLiteral("r-1")}, &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->openChat, QStringLiteral("r-1"));
    for (const QStringList& bad : {QStringList{"--open-chat"}, QStringList{"--open-chat", "a/b"},
                                   QStringList{"--open-chat", ""}}) {
        EXPECT_FALSE(LaunchOptions::parse(bad, &error)) << bad.join(u' ').toStdString();
        EXPECT_EQ(error, QStringLiteral("--open-chat needs a chat id"));
    }
}

TEST(IncomingLinks, CommandLineTakesLinksForANormalStartOnly)
{
    QString error;
    const auto options = LaunchOptions::parse({QStringLiteral("--dark"), QStringLiteral("tolvik://task/t1")}, &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->links, QStringList{QStringLiteral("tolvik://task/t1")});
    EXPECT_FALSE(LaunchOptions::parse({QStringLiteral("https://evil.example/")}, &error));
    EXPECT_FALSE(LaunchOptions::parse({QStringLiteral("--list-screens"), QStringLiteral("tolvik://task/t1")}, &error));
}

TEST(IncomingLinks, RefusedArgumentsAreNamedAndEchoedShortly)
{
    const QString longLink = QStringLiteral("tolvik://") + QString(5000, QLatin1Char('x'));
    struct Case
    {
        QString argument;
        QString error;
    };
    const Case cases[] = {
        {QStringLiteral("tolvik://../../etc/passwd"), QStringLiteral("invalid link: tolvik://../../etc/passwd")},
        {QStringLiteral("https://evil.example/"), QStringLiteral("invalid link: https://evil.example/")},
        {QStringLiteral("--nope"), QStringLiteral("unknown argument: --nope")},
        {QStringLiteral("plain\x1b[2Jword"), QStringLiteral("unknown argument: plain?[2Jword")},
        {longLink, QStringLiteral("invalid link: ") + longLink.left(200) + QStringLiteral("...")},
        {QString(300, QLatin1Char('y')), QStringLiteral("unknown argument: ") + QString(200, QLatin1Char('y')) + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(LaunchOptions::parse({c.argument}, &error));
        EXPECT_EQ(error, c.error) << c.argument.left(40).toStdString();
    }
}

TEST(SingleInstanceGuard, ASecondStartHandsOverWhatItShares)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.sock"));
    SingleInstanceGuard first(path);
    ASSERT_EQ(first.claim({}), SingleInstanceGuard::Role::Primary);
    QSignalSpy shared(&first, &SingleInstanceGuard::shareReceived);
    QSignalSpy links(&first, &SingleInstanceGuard::linksReceived);

    SingleInstanceGuard second(path);
    // Text with line breaks and tabs travels whole, next to a link.
    const QStringList share{QStringLiteral("line one\nline\ttwo"), QStringLiteral("/home/ann/report.pdf")};
    EXPECT_EQ(second.claim({QStringLiteral("tolvik://task/t1")}, 1000, share), SingleInstanceGuard::Role::Forwarded);
    ASSERT_TRUE(shared.wait(2000));
    EXPECT_EQ(shared.first().first().toStringList(), share);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().first().toStringList(), QStringList{QStringLiteral("tolvik://task/t1")});

    // A share line is never read as a link, and a malformed one is dropped.
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("share\t{\"not\": \"a list\"}\nshare\t[1, 2]\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    QSignalSpy activated(&first, &SingleInstanceGuard::activationRequested);
    ASSERT_TRUE(activated.wait(2000));
    EXPECT_EQ(shared.size(), 1);
    EXPECT_EQ(links.size(), 1);
}

TEST(IncomingShares, SharesQueueUntilTakenAndDropsCarryOnlyLocalFiles)
{
    IncomingLinks& incoming = IncomingLinks::instance();
    incoming.resetForTesting();
    QSignalSpy arrived(&incoming, &IncomingLinks::shareArrived);
    incoming.deliverShare({});
    incoming.deliverShare({QString()});
    EXPECT_EQ(arrived.size(), 0);
    incoming.deliverShare({QStringLiteral("hello")});
    EXPECT_EQ(arrived.size(), 1);
    EXPECT_EQ(incoming.takePendingShares(), QList<QStringList>{QStringList{QStringLiteral("hello")}});
    EXPECT_TRUE(incoming.takePendingShares().isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    EXPECT_EQ(droppedShareFiles(&files), QStringList{file});
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/a.txt"))});
    EXPECT_TRUE(droppedShareFiles(&mixed).isEmpty());
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    EXPECT_TRUE(droppedShareFiles(&folder).isEmpty());
    QMimeData text;
    text.setText(QStringLiteral("words"));
    EXPECT_TRUE(droppedShareFiles(&text).isEmpty());
    EXPECT_TRUE(droppedShareFiles(nullptr).isEmpty());
    incoming.resetForTesting();
}

} // namespace tolvik
