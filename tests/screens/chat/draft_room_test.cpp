#include "screens/chat/draft_room.h"

#include "support/fixtures/chat_node_fixture.h"

#include "core/chat/chat_preview_text.h"
#include "core/chat/pending_room_ids.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/listen.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/chat_node_view.h"
#include "screens/chats/chats_page.h"
#include "services/http/http_transport.h"
#include "widgets/chat_list/chat_list_row.h"
#include "screens/room_info/room_access/to_line.h"
#include "widgets/routing/navigator.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tolvik {
namespace {

User draftRoomTestPerson(const QString& id, const QString& name)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.email = id + QStringLiteral("@example.com");
    return user;
}

class DraftRoomTest : public ChatNodeFixture
{
protected:
    NewChatDraftNotifier& drafts()
    {
        NewChatDraftNotifier& holder = ChatNotifier::of(*window).actions().newChatDraft();
        holder.conversationLookup = [this](QStringList, QStringList,
                                           std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
            co_return sharedRoom;
        };
        return holder;
    }

    std::optional<QString> sharedRoom;
};

TEST_F(DraftRoomTest, NewChatOnANarrowWindowPushesTheDraftPageWithABackToChats)
{
    drafts();
    QWidget frame;
    frame.resize(420, 700);
    auto* pages = new Navigator(&frame);
    pages->resize(420, 700);
    auto* list = new QWidget;
    pages->setRoot(list, QStringLiteral("chats"));
    frame.show();
    test::drainEvents();

    openNewChatDraft(list, *window);
    ASSERT_TRUE(test::pumpUntil([pages] { return pages->depth() == 2; }, 3000));
    auto* page = qobject_cast<ChatNodePage*>(pages->topWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(isDraftRoomId(page->node().id));
    ASSERT_TRUE(test::pumpUntil([page] { return page->findChild<DraftRoomHeader*>() != nullptr; }, 3000));
    auto* header = page->findChild<DraftRoomHeader*>();
    EXPECT_EQ(header->title(), QStringLiteral("New chat"));
    EXPECT_TRUE(header->hasBackControl());
    EXPECT_EQ(header->nameField(), nullptr);
    // No recipients: no intro, and no transcript either.
    ChatDetailScreen* screen = page->view()->screen();
    EXPECT_EQ(screen->areaShowing(), QStringLiteral("draft"));
    EXPECT_EQ(page->findChild<DraftRoomBody*>()->showing(), QStringLiteral("none"));
    // The draft is not shown in the primary pane.
    EXPECT_FALSE(ChatNotifier::of(*window).actions().newChatDraft().state().isShown);

    // "Chats" goes back to the list.
    Q_EMIT page->findChild<AppInteraction*>(QStringLiteral("draft-room-back"))->tapped();
    ASSERT_TRUE(test::pumpUntil([pages] { return pages->depth() == 1; }, 3000));
}

TEST_F(DraftRoomTest, NewChatOnAWideWindowShowsTheDraftInThePrimaryPane)
{
    drafts();
    ChatsPage chats(*window);
    chats.resize(1200, 800);
    chats.show();
    test::drainEvents();
    openNewChatDraft(&chats, *window);
    test::drainEvents();
    EXPECT_TRUE(ChatNotifier::of(*window).actions().newChatDraft().state().isShown);
    EXPECT_FALSE(ChatNotifier::of(*window).opening().currentSelectedChat());
    ASSERT_NE(chats.draftNode(), nullptr);
    EXPECT_TRUE(chats.room()->isHidden());

    // Discarding closes it.
    auto* header = chats.draftNode()->findChild<DraftRoomHeader*>();
    ASSERT_NE(header, nullptr);
    header->discard();
    test::drainEvents();
    EXPECT_FALSE(ChatNotifier::of(*window).actions().newChatDraft().state().draft);
    EXPECT_EQ(chats.draftNode(), nullptr);
}

TEST_F(DraftRoomTest, TheChatsPageShowsItsHeaderOnlyOverAnEmptyPaneAndNeverTwo)
{
    drafts();
    ChatsPage chats(*window);
    chats.resize(1200, 800);
    chats.show();
    test::drainEvents();
    const auto shownHeaders = [&chats] {
        QStringList titles;
        for (QWidget* header : chats.findChildren<QWidget*>(QStringLiteral("chatsPageHeader")))
            if (header->isVisibleTo(&chats)) {
                const auto* title = header->findChild<QLabel*>(QStringLiteral("panelHeaderTitle"));
                titles << (title ? title->text() : QString());
            }
        return titles;
    };
    EXPECT_FALSE(chats.room()->shownRoom());
    EXPECT_EQ(shownHeaders(), QStringList{QStringLiteral("Chats")});

    // What shows right as the selection changes, before any deferred delete runs.
    QList<std::pair<bool, QStringList>> seen;
    QObject probe;
    listen(window->read(selectedChatProvider), &probe, [&](const std::optional<ChatRoom>&) {
        seen.append({chats.room()->shownRoom().has_value(), shownHeaders()});
    });
    test::waitForTask(ChatNotifier::of(*window).opening().selectChat(parent.id));
    test::drainEvents();
    // The room stays shown after its selection goes, under its own header only.
    ChatNotifier::of(*window).opening().clearSelectedChat();
    test::drainEvents();
    ASSERT_GE(seen.size(), 2);
    for (const auto& [roomShown, titles] : seen)
        EXPECT_EQ(titles, roomShown ? QStringList() : QStringList{QStringLiteral("Chats")})
            << titles.join(u'|').toStdString();
    ASSERT_TRUE(chats.room()->shownRoom());
    EXPECT_EQ(chats.room()->shownRoom()->id, parent.id);
    EXPECT_TRUE(shownHeaders().isEmpty());
}

TEST_F(DraftRoomTest, AFourthRecipientShowsTheNameFieldAndANameMakesTheRoomNamed)
{
    NewChatDraftNotifier& holder = drafts();
    const NewChatDraft draft = holder.begin();
    int closes = 0;
    DraftRoomHeader header(holder, draft.id, [&closes] { ++closes; }, false);
    DraftRoomStatus status(holder, draft.id);
    header.show();
    status.show();
    const char* names[] = {"Bob", "Cleo", "Dev", "Eli"};
    for (int i = 0; i < 3; ++i)
        holder.add(draftRoomTestPerson(QStringLiteral("u-%1").arg(i), QString::fromLatin1(names[i])));
    test::drainEvents();
    EXPECT_EQ(header.nameField(), nullptr);
    EXPECT_EQ(header.title(), QStringLiteral("Bob, Cleo, Dev"));
    EXPECT_EQ(status.visibilityPicker(), nullptr);

    holder.add(draftRoomTestPerson(QStringLiteral("u-3"), QString::fromLatin1(names[3])));
    test::drainEvents();
    ASSERT_NE(header.nameField(), nullptr);
    EXPECT_FALSE(header.hasBackControl());
    header.nameField()->setText(QStringLiteral("  Launch crew "));
    test::drainEvents();
    EXPECT_EQ(holder.state().draft->name, QStringLiteral("  Launch crew "));
    EXPECT_EQ(header.title(), QStringLiteral("Launch crew"));
    ASSERT_NE(status.visibilityPicker(), nullptr);
    EXPECT_EQ(status.visibilityPicker()->toolTip(), QStringLiteral("Work made here: Open to workspace"));
    EXPECT_FALSE(status.tinted());

    // A recipient fewer: the field goes, the draft keeps its name.
    holder.remove(QStringLiteral("u-3"));
    test::drainEvents();
    EXPECT_EQ(header.nameField(), nullptr);
    EXPECT_EQ(holder.state().draft->name, QStringLiteral("  Launch crew "));

    header.discard();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(holder.state().draft);
    EXPECT_TRUE(status.isHidden());
}

TEST_F(DraftRoomTest, RecipientsWhoShareARoomSeeItsHistoryInsteadOfTheIntro)
{
    NewChatDraftNotifier& holder = drafts();
    const NewChatDraft draft = holder.begin();
    DraftRoomBody body(*window, holder, draft.id);
    body.show();
    holder.add(draftRoomTestPerson(QStringLiteral("u-cleo"), QStringLiteral("Cleo")));
    test::drainEvents();
    EXPECT_EQ(body.showing(), QStringLiteral("intro"));
    auto* intro = body.findChild<QLabel*>(QStringLiteral("draft-room-intro"));
    ASSERT_NE(intro, nullptr);
    EXPECT_FALSE(intro->text().isEmpty());

    sharedRoom = otherRoomId;
    holder.add(draftRoomTestPerson(bob.userId, QStringLiteral("Bob")));
    ASSERT_TRUE(test::pumpUntil([&body] { return body.showing() == QStringLiteral("history"); }, 3000));
    EXPECT_NE(body.findChild<QWidget*>(QStringLiteral("draft-room-history")), nullptr);
    // The intro it replaced is gone once its deletion ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(body.findChild<QLabel*>(QStringLiteral("draft-room-intro")), nullptr);
}

TEST_F(DraftRoomTest, TheStatusLineIsCutToTheWidthItGetsNotTheWidthItWasMadeWith)
{
    NewChatDraftNotifier& holder = drafts();
    const NewChatDraft draft = holder.begin();
    // Made before it has any width, as the room screen makes it.
    DraftRoomStatus status(holder, draft.id);
    const QString whole = status.text();
    ASSERT_FALSE(whole.isEmpty());
    status.resize(640, 24);
    status.show();
    test::drainEvents();
    EXPECT_EQ(status.shownText(), whole) << "a wide line shows the whole status";

    status.resize(70, 24);
    test::drainEvents();
    EXPECT_TRUE(status.shownText().endsWith(QChar(0x2026))) << status.shownText().toStdString();
    EXPECT_EQ(status.text(), whole);
    EXPECT_EQ(status.findChild<QLabel*>(QStringLiteral("draft-room-status"))->toolTip(), whole);

    status.resize(640, 24);
    test::drainEvents();
    EXPECT_EQ(status.shownText(), whole) << "widened again, the cut goes";
}

TEST_F(DraftRoomTest, TheDraftRowReadsTheComposerTextAndShowsTheDraftAgain)
{
    NewChatDraftNotifier& holder = drafts();
    const NewChatDraft draft = holder.begin();
    QWidget frame;
    frame.resize(1200, 800);
    auto* row = new DraftRoomListRow(*window, false, &frame);
    frame.show();
    test::drainEvents();
    EXPECT_EQ(row->objectName(), QStringLiteral("draft-row-") + draft.id);
    ASSERT_NE(row->row(), nullptr);
    const ChatListRowConfig& plain = row->row()->config();
    EXPECT_EQ(plain.title, QStringLiteral("New chat"));
    EXPECT_EQ(row->preview(), QStringLiteral("Draft"));
    EXPECT_FALSE(plain.previewPrefix.has_value());
    EXPECT_TRUE(plain.time.isEmpty());
    EXPECT_EQ(plain.unreadCount + plain.mentionCount, 0);
    EXPECT_FALSE(plain.pinned || plain.muted || plain.selected || plain.active);
    auto* avatar = dynamic_cast<ChatListAvatar*>(plain.leading);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->config().initial, QStringLiteral("N"));
    EXPECT_FALSE(avatar->config().isMail);
    EXPECT_FALSE(avatar->config().isAgent);

    // The composer's text, trimmed and cleaned for previews, follows "Draft: ".
    window->read(draftsNotifierProvider).setText(draft.id, QStringLiteral("  see you **soon**\n "));
    test::drainEvents();
    ASSERT_NE(row->row(), nullptr);
    EXPECT_EQ(row->row()->config().previewPrefix, QStringLiteral("Draft: "));
    EXPECT_EQ(row->preview(), QStringLiteral("Draft: ") + chatPreviewText(QStringLiteral("see you **soon**")));
    window->read(draftsNotifierProvider).setText(draft.id, QStringLiteral("   "));
    test::drainEvents();
    EXPECT_EQ(row->preview(), QStringLiteral("Draft"));

    // An e-mail recipient draws the mail avatar; the title is the draft's.
    holder.add(draftRoomTestPerson(QStringLiteral("address:cleo@example.com"), QStringLiteral("cleo@example.com")));
    test::drainEvents();
    const QString title = holder.state().draft->title();
    EXPECT_EQ(row->row()->config().title, title);
    avatar = dynamic_cast<ChatListAvatar*>(row->row()->config().leading);
    ASSERT_NE(avatar, nullptr);
    EXPECT_TRUE(avatar->config().isMail);
    EXPECT_EQ(avatar->config().initial, title.left(1));

    // A tap shows the draft again in the primary pane.
    EXPECT_FALSE(holder.state().isShown);
    Q_EMIT row->row()->tapped();
    test::drainEvents();
    EXPECT_TRUE(holder.state().isShown);

    holder.discard(draft.id);
    test::drainEvents();
    EXPECT_EQ(row->row(), nullptr);
    EXPECT_TRUE(row->preview().isEmpty());
}

TEST_F(DraftRoomTest, TheRecipientsLineAddsPeopleAndTypedAddressesAndBackspaceTakesTheLastBack)
{
    NewChatDraftNotifier& holder = drafts();
    const NewChatDraft draft = holder.begin();
    DraftRoomToLine line(*window, holder, draft.id, false);
    line.show();
    test::drainEvents();
    ToLine* to = line.line();
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->field()->placeholderText(), QStringLiteral("Name or email"));

    // A whole address that matches nobody is offered as an e-mail guest, trimmed and in lower case.
    QTest::keyClicks(to->field(), QStringLiteral(" Cleo@Example.com"));
    // The people search waits out its debounce on the fake clock, then asks the stand-in.
    const auto offered = [this, to] {
        if (HttpTransport::requestsInFlight() == 0)
            clock.advanceMs(100);
        return !to->offers().isEmpty();
    };
    ASSERT_TRUE(test::pumpUntil(offered, 3000));
    EXPECT_EQ(to->offers().last().recipient.id, QStringLiteral("address:cleo@example.com"));
    QTest::keyClick(to->field(), Qt::Key_Return);
    test::drainEvents();
    ASSERT_EQ(holder.state().draft->to.size(), 1);
    EXPECT_EQ(holder.state().draft->to.first().id, QStringLiteral("address:cleo@example.com"));
    EXPECT_TRUE(to->field()->text().isEmpty());
    EXPECT_EQ(to->field()->placeholderText(), QStringLiteral("Add another"));
    EXPECT_NE(to->findChild<QWidget*>(QStringLiteral("to-chip-address:cleo@example.com")), nullptr);

    // The same address is not offered twice.
    QTest::keyClicks(to->field(), QStringLiteral("cleo@example.com"));
    test::drainEvents();
    EXPECT_FALSE(test::pumpUntil(offered, 600)) << "the search settled with nothing new";
    to->field()->clear();

    // Backspace in the empty field takes back the last recipient; with text it edits the text.
    QTest::keyClicks(to->field(), QStringLiteral("x"));
    QTest::keyClick(to->field(), Qt::Key_Backspace);
    test::drainEvents();
    EXPECT_EQ(holder.state().draft->to.size(), 1);
    QTest::keyClick(to->field(), Qt::Key_Backspace);
    test::drainEvents();
    EXPECT_TRUE(holder.state().draft->to.isEmpty());
    EXPECT_EQ(to->field()->placeholderText(), QStringLiteral("Name or email"));

    // Gone with its draft.
    holder.discard(draft.id);
    test::drainEvents();
    EXPECT_TRUE(line.isHidden());
}

} // namespace
} // namespace tolvik
