#include "screens/links/link_opening.h"

#include "links_fixture.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/navigation/navigation_notifier.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(LinkOpening, OnlyWebMailAndPhoneAddressesReachTheDesktop)
{
    test::LinksWindow w;
    struct Case
    {
        QString text;
        bool opens;
    };
    const QList<Case> cases{
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("tolvik://call/s1"), false},
        {QStringLiteral("no scheme here"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("tel:123"), true},
        {QStringLiteral("MAILTO:a@b.c"), true},
        {QStringLiteral(" https://example.com/x "), true},
        {QStringLiteral("HTTP://example.com"), true},
    };
    for (const Case& c : cases) {
        w.desktop.clear();
        EXPECT_EQ(openExternalLink(c.text), c.opens) << c.text.toStdString();
        EXPECT_EQ(w.desktop.size(), c.opens ? 1 : 0) << c.text.toStdString();
    }
    // The desktop's refusal is the answer; web links take only http(s) with a host.
    w.desktopAnswers = false;
    EXPECT_FALSE(openExternalLink(QStringLiteral("tel:123")));
    w.desktopAnswers = true;
    EXPECT_FALSE(openWebLink(QStringLiteral("mailto:a@b.c")));
    EXPECT_TRUE(openWebLink(QStringLiteral("https://example.com")));
}

TEST(LinkOpening, WebOnlyPagesAreTheOauthPathsOnTheAppsOwnHosts)
{
    struct Case
    {
        QString address;
        bool webOnly;
    };
    const QList<Case> cases{
        {QStringLiteral("https://app.tolvik.app/oauth/consent/step"), true},
        {QStringLiteral("https://tolvik.io/oauth/device"), true},
        {QStringLiteral("http://localhost/oauth/consent"), true},
        {QStringLiteral("https://app.tolvik.app/oauth/consents"), false},
        {QStringLiteral("https://app.tolvik.app/oauth"), false},
        {QStringLiteral("https://evil.example/oauth/consent"), false},
        {QStringLiteral("tolvik://app/oauth/consent"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebOnlyLink(c.address), c.webOnly) << c.address.toStdString();
}

// Body references: beside the open chat when the room screen takes them,
// else at their location; rooms are selected on "/chats"; addresses go to
// the system browser (web-only pages) or the in-app view.
TEST(LinkOpening, TappedBodyLinksOpenWhereTheirKindBelongs)
{
    test::LinksWindow w;
    QPointer<RouterView> router(w.router);

    onTapBodyLink(router, w.state, QStringLiteral(" task:abc?tab=1 "));
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/tasks/abc?tab=1"));

    // With a chat open the room screen takes the reference, decoded.
    QList<QPair<LinkedColumnItemKind, QString>> beside;
    w.state.read(besideChatOpenerProvider).setHandler([&beside](const LinkedColumnItem& item) {
        beside.append({item.kind, item.id});
        return true;
    });
    onTapBodyLink(router, w.state, QStringLiteral("document:caf%C3%A9#top"));
    onTapBodyLink(router, w.state, QStringLiteral(" task:abc?tab=1 "));
    ASSERT_EQ(beside.size(), 2);
    EXPECT_EQ(beside[0], qMakePair(LinkedColumnItemKind::document, QStringLiteral("café")));
    EXPECT_EQ(beside[1], qMakePair(LinkedColumnItemKind::task, QStringLiteral("abc")));
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/tasks/abc?tab=1"));

    // Nothing opens for empty references, "doc:" or "chat:" alone.
    for (const QString& inert : {QStringLiteral("task:?x=1"), QStringLiteral("doc:d1"), QStringLiteral("chat:"),
                                 QStringLiteral("   "), QStringLiteral("ftp://example.com/x")}) {
        onTapBodyLink(router, w.state, inert);
    }
    EXPECT_EQ(beside.size(), 2);
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/tasks/abc?tab=1"));
    EXPECT_EQ(w.state.read(chatSelectHookProvider).state(), std::nullopt);
    EXPECT_TRUE(w.desktop.isEmpty());
    EXPECT_TRUE(w.inApp.isEmpty());

    onTapBodyLink(router, w.state, QStringLiteral("chat: r1 "));
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/chats"));
    EXPECT_EQ(w.state.read(chatSelectHookProvider).state(), std::optional<QString>(QStringLiteral("r1")));

    onTapBodyLink(router, w.state, QStringLiteral("https://app.tolvik.app/oauth/consent/step"));
    onTapBodyLink(router, w.state, QStringLiteral("https://app.tolvik.app/oauth/consents"));
    EXPECT_EQ(w.desktop, QStringList{QStringLiteral("https://app.tolvik.app/oauth/consent/step")});
    EXPECT_EQ(w.inApp, QStringList{QStringLiteral("https://app.tolvik.app/oauth/consents")});
}

TEST(LinkOpening, WorkReferencesOpenByKindBesideOrInPlace)
{
    test::LinksWindow w;
    QPointer<RouterView> router(w.router);
    QPointer<QWidget> context(w.window.get());
    QStringList beside;
    w.state.read(besideChatOpenerProvider).setHandler([&beside](const LinkedColumnItem& item) {
        beside.append(item.id);
        return true;
    });
    auto open = [&](WorkRef ref, std::optional<bool> inPlace) {
        test::waitForTask(openWorkRefByKind(router, w.state, context, std::move(ref), inPlace));
        test::LinksWindow::settle();
    };

    WorkRef doc;
    doc.kind = WorkRefKind::document;
    doc.id = QStringLiteral("d1");
    open(doc, false);
    EXPECT_EQ(beside, QStringList{QStringLiteral("d1")});
    // In place: the document's location even on a wide window, without the side column.
    open(doc, true);
    EXPECT_EQ(beside.size(), 1);
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/documents?id=d1"));
    EXPECT_EQ(w.state.read(navigationProvider).state().activeFeature, QStringLiteral("documents"));

    // A message without a room opens nothing; with one it jumps there in the rail beside.
    WorkRef message;
    message.kind = WorkRefKind::message;
    message.id = QStringLiteral("m1");
    open(message, false);
    EXPECT_EQ(w.state.read(jumpToMessageProvider).state(), std::nullopt);
    message.roomId = QStringLiteral("r9");
    open(message, false);
    EXPECT_EQ(w.state.read(jumpToMessageProvider).state(),
              std::optional(JumpToMessageTarget{QStringLiteral("r9"), QStringLiteral("m1")}));
    EXPECT_TRUE(w.state.read(chatRailSummonedProvider).state());
    EXPECT_EQ(w.state.read(chatSelectHookProvider).state(), std::optional<QString>(QStringLiteral("r9")));

    // A link the desktop refuses says so.
    w.desktopAnswers = false;
    WorkRef link;
    link.kind = WorkRefKind::link;
    link.url = QStringLiteral("https://example.com/a");
    open(link, false);
    EXPECT_EQ(w.snacks->currentText(), QStringLiteral("Could not open the link."));
}

} // namespace
} // namespace tolvik
