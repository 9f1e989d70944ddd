#include "screens/chat/utils/picker_sections.h"
#include "screens/chat/views/picking/chat_selection_row.h"
#include "screens/chat/views/picking/share_composer_bar.h"
#include "screens/chat/views/picking/share_picker_rows.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat/views/picking/chat_picker_dialog.h"
#include "screens/chat/views/picking/chat_room_picker_binding.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/chat/transcript/pick_mark.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/text_controller.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ChatRoom pickerRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::group;
    room.name = name;
    room.parentRoomId = std::move(parent);
    return room;
}

QStringList pickerIds(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids.append(room.id);
    return ids;
}

TEST(PickerSections, RoomsFallIntoSectionsAndTheActiveOneLeads)
{
    const QSet<QString> workspaces{"w1", "w2"};
    const QSet<QString> personal{"p1"};
    EXPECT_EQ(sectionKeyForRoom(workspaces, personal, std::nullopt), "__personal__");
    EXPECT_EQ(sectionKeyForRoom(workspaces, personal, QStringLiteral("p1")), "__personal__");
    EXPECT_EQ(sectionKeyForRoom(workspaces, personal, QStringLiteral("w2")), "w2");
    EXPECT_EQ(sectionKeyForRoom(workspaces, personal, QStringLiteral("gone")), "__other__");

    const QSet<QString> present{"__other__", "w2", "__personal__", "w1"};
    const QStringList order{"w1", "w2", "w3"};
    struct Case
    {
        QString active;
        QStringList expected;
    };
    const QList<Case> cases{
        {"w2", {"w2", "__personal__", "w1", "__other__"}},
        {"personal", {"__personal__", "w1", "w2", "__other__"}},
        {"w3", {"__personal__", "w1", "w2", "__other__"}}, // active without content: normal order
        {"__other__", {"__other__", "__personal__", "w1", "w2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderSectionKeys(present, order, c.active), c.expected) << c.active.toStdString();
    EXPECT_EQ(orderSectionKeys({"w2"}, order, QStringLiteral("personal")), QStringList{"w2"});
}

TEST(PickerSections, NamesMatchTheTrimmedQueryInAnyCase)
{
    EXPECT_TRUE(nameMatchesQuery(QStringLiteral("Launch"), QStringLiteral("   ")));
    EXPECT_TRUE(nameMatchesQuery(QString(), QString()));
    EXPECT_TRUE(nameMatchesQuery(QStringLiteral("Launch Plan"), QStringLiteral("  PLAN ")));
    EXPECT_FALSE(nameMatchesQuery(QStringLiteral("Launch Plan"), QStringLiteral("plans")));
}

TEST(PickerSections, ThreadsNestUnderTheirRoomAsTheSearchAndTheToggleSay)
{
    const QList<ChatRoom> threads{pickerRoom("t1", "Press kit", "r"), pickerRoom("t2", "Budget", "r")};
    struct Case
    {
        const char* name;
        QString roomName;
        QString query;
        QList<ChatRoom> threads;
        bool toggled;
        std::optional<QStringList> visible; // none: the room is not listed
    };
    const QList<Case> cases{
        {"spaces: listed, closed", "Launch", "   ", threads, false, QStringList{}},
        {"spaces: the toggle opens all", "Launch", "   ", threads, true, QStringList{"t1", "t2"}},
        {"a thread hit opens only it", "Launch", "budget", threads, false, QStringList{"t2"}},
        {"the toggle closes a thread hit", "Launch", "budget", threads, true, QStringList{}},
        {"a room hit stays closed", "Launch", "laun", threads, false, QStringList{}},
        {"a room hit opens all on toggle", "Launch", "laun", threads, true, QStringList{"t1", "t2"}},
        {"no hit: not listed", "Launch", "zebra", threads, true, std::nullopt},
        {"no threads never open", "Launch", "", {}, true, QStringList{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PickerThreadNesting> nesting = nestPickerThreads(c.roomName, c.query, c.threads, c.toggled);
        ASSERT_EQ(nesting.has_value(), c.visible.has_value());
        if (!nesting)
            continue;
        EXPECT_EQ(pickerIds(nesting->visibleThreads), *c.visible);
        EXPECT_EQ(nesting->showThreads, !c.visible->isEmpty());
        EXPECT_EQ(pickerIds(nesting->threads), pickerIds(c.threads));
        // Titles worked out ahead give the same answer.
        const QStringList titles = pickerThreadTitles(c.threads);
        const auto held = nestPickerThreads(c.roomName, c.query, c.threads, c.toggled, &titles);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(pickerIds(held->visibleThreads), *c.visible);
    }
}

class ChatPickerWidgetsTest : public ::testing::Test
{
protected:
    ChatPickerWidgetsTest()
        : state(root, std::vector<ProviderOverride>{
                          chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                      })
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        new QVBoxLayout(&window);
        window.resize(480, 600);
    }

    template <typename W>
    W* place(W* widget)
    {
        window.layout()->addWidget(widget);
        window.show();
        QApplication::processEvents();
        return widget;
    }

    StateContainer root;
    StateContainer state;
    QWidget window;
};

TEST_F(ChatPickerWidgetsTest, ThePlainListShowsAndSearchesTheNamesItIsGiven)
{
    ChatRoomPickerList::Options options;
    options.rooms = {pickerRoom("r1", "Launch"), pickerRoom("r2", "Budget")};
    auto* list = place(new ChatRoomPickerList(std::move(options)));
    // Unnamed by a binder, a room goes by its own name.
    list->setSearchText(QStringLiteral("launch"));
    EXPECT_EQ(list->listedRoomIds(), QStringList{"r1"});
    // Given names replace those for showing and searching; a room left out keeps its own.
    list->setNames({{QStringLiteral("r1"), QStringLiteral("Ada's launch")}, {QStringLiteral("r2"), QStringLiteral("Money")}});
    list->setSearchText(QStringLiteral("ada"));
    EXPECT_EQ(list->listedRoomIds(), QStringList{"r1"});
    list->setSearchText(QStringLiteral("budget"));
    EXPECT_TRUE(list->listedRoomIds().isEmpty());
    // New rooms ask their binder for names.
    int asked = 0;
    QObject::connect(list, &ChatRoomPickerList::roomsChanged, list, [&asked] { ++asked; });
    list->setRooms({pickerRoom("r3", "Ops")});
    EXPECT_EQ(asked, 1);
}

TEST_F(ChatPickerWidgetsTest, ThePickerListFiltersByNameAndEndsWithItsEmptyText)
{
    QStringList tapped;
    ChatRoomPickerList::Options options;
    options.rooms = {pickerRoom("r1", "Launch"), pickerRoom("r2", "Budget"), pickerRoom("t1", "Press kit", "r1")};
    options.emptyText = QStringLiteral("No chats here");
    QSet<QString> picked{"r2"};
    options.isPicked = [&](const QString& id) { return picked.contains(id); };
    auto* leading = new QLabel(QStringLiteral("New thread"));
    options.leadingRow = leading;
    auto* list = place(new ChatRoomPickerList(std::move(options)));
    bindChatRoomPickerNames(*list, state);
    QObject::connect(list, &ChatRoomPickerList::roomSelected, list, [&](const ChatRoom& room) { tapped.append(room.id); });

    EXPECT_EQ(list->listKeys(), (QStringList{"leading", "r1", "r2", "t1", "closing"}));
    EXPECT_TRUE(list->closingText().isEmpty());

    list->setSearchText(QStringLiteral("  BUD "));
    EXPECT_EQ(list->listedRoomIds(), QStringList{"r2"});
    QApplication::processEvents();
    auto* row = list->list()->rowForKey(QStringLiteral("r2"));
    ASSERT_NE(row, nullptr);
    const auto marks = row->findChildren<PickMark*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(marks.first()->isVisible());
    EXPECT_TRUE(marks.first()->isSelected());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
    EXPECT_EQ(tapped, QStringList{"r2"});

    // Nothing matches: the leading row, then the empty text.
    list->setSearchText(QStringLiteral("zebra"));
    QApplication::processEvents();
    EXPECT_EQ(list->listKeys(), (QStringList{"leading", "closing"}));
    EXPECT_EQ(list->closingText(), "No chats here");
    EXPECT_EQ(list->list()->rowForKey(QStringLiteral("leading")), leading);
    auto* closing = qobject_cast<QLabel*>(list->list()->rowForKey(QStringLiteral("closing")));
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->text(), "No chats here");
    // Drawn in the colour it sets, not in the list's text colour.
    EXPECT_EQ(closing->foregroundRole(), QPalette::WindowText);
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    EXPECT_EQ(closing->palette().color(closing->foregroundRole()),
              scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
    EXPECT_LT(list->list()->rowRect(QStringLiteral("leading")).top(), list->list()->rowRect(QStringLiteral("closing")).top());

    // The caller's new rooms keep the search text.
    list->setRooms({pickerRoom("r3", "Zebra crossing")});
    EXPECT_EQ(list->searchText(), "zebra");
    EXPECT_EQ(list->listedRoomIds(), QStringList{"r3"});
}

TEST_F(ChatPickerWidgetsTest, TheDialogAnswersTheTappedRoomOrCancel)
{
    auto* dialog = place(new ChatPickerDialog(state, {}, QStringLiteral("Select a Chat")));
    EXPECT_EQ(dialog->size(), QSize(400, 500));
    EXPECT_EQ(dialog->list()->closingText(), "No chats available");
    QSignalSpy cancelled(dialog, &ChatPickerDialog::cancelled);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.size(), 1);

    auto* second = place(new ChatPickerDialog(state, {pickerRoom("r1", "Launch")}, QStringLiteral("Share to")));
    QSignalSpy picked(second, &ChatPickerDialog::picked);
    QApplication::processEvents();
    QWidget* row = second->list()->list()->rowForKey(QStringLiteral("r1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().first().value<ChatRoom>().id, "r1");
}

TEST_F(ChatPickerWidgetsTest, SelectionRowsStayAlignedWithOrWithoutAToggle)
{
    int toggles = 0;
    auto* first = new QLabel(QStringLiteral("one"));
    auto* second = new QLabel(QStringLiteral("two"));
    auto* withToggle = place(new ChatSelectionRow(false, [&] { ++toggles; }, first));
    auto* without = place(new ChatSelectionRow(true, {}, second));
    EXPECT_EQ(first->x(), second->x());
    EXPECT_EQ(first->x(), 22 + 8);
    EXPECT_TRUE(without->isSelected());

    QTest::mouseClick(withToggle->circleArea(), Qt::LeftButton, {}, QPoint(11, 1));
    EXPECT_EQ(toggles, 1) << "the whole circle column takes taps";
    QTest::mouseClick(without->circleArea(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(withToggle->circleArea()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(without->circleArea()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ChatPickerWidgetsTest, TheShareBarSendsOnlyWhenItCanAndIsNotSending)
{
    TextController text;
    int sends = 0;
    struct Case
    {
        bool canSend;
        bool sending;
        bool sends;
        const char* label;
    };
    auto* bar = place(new ShareComposerBar({&text, QStringLiteral("Add a caption"), true, false, false, [&] { ++sends; }}));
    for (const Case& c : {Case{false, false, false, "Send"}, Case{false, true, false, "Sending..."},
                          Case{true, true, false, "Sending..."}, Case{true, false, true, "Send"}}) {
        SCOPED_TRACE(c.label);
        bar->setInputs({&text, QStringLiteral("Add a caption"), true, c.canSend, c.sending, [&] { ++sends; }});
        EXPECT_EQ(bar->sendButton()->hasAction(), c.sends);
        EXPECT_EQ(bar->sendButton()->label(), c.label);
        EXPECT_EQ(bar->sendButton()->isBusy(), c.sending);
    }
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(bar->sendButton()->objectName(), "share-composer-send");

    // The screen owns the text, both ways.
    text.setText(QStringLiteral("hello"));
    EXPECT_EQ(bar->field()->toPlainText(), "hello");
    bar->field()->setPlainText(QStringLiteral("typed"));
    EXPECT_EQ(text.text(), "typed");
    EXPECT_EQ(bar->field()->placeholderText(), "Add a caption");
    EXPECT_EQ(bar->shell()->x(), 0) << "no thumbnail, no gap";
}

TEST_F(ChatPickerWidgetsTest, TheShareBarFieldGrowsToFourLinesWithinItsWidthsLimit)
{
    TextController text;
    auto* bar = place(new ShareComposerBar({&text, QString(), true, true, false, [] {}, new QLabel(QStringLiteral("T"))}));
    EXPECT_GT(bar->shell()->x(), bar->thumbnail()->width());
    EXPECT_TRUE(bar->usesSheet());
    const int oneLine = bar->field()->height();
    text.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    QApplication::processEvents();
    EXPECT_GT(bar->field()->height(), oneLine);
    EXPECT_LE(bar->field()->height(), 100);

    window.resize(900, 600);
    QApplication::processEvents();
    EXPECT_FALSE(bar->usesSheet());
    EXPECT_EQ(bar->maxFieldHeight(), 120);
    EXPECT_LE(bar->field()->height(), 120);
    bar->setInputs({&text, QString(), false, true, false, [] {}, bar->thumbnail()});
    EXPECT_TRUE(bar->field()->isReadOnly());
}

TEST_F(ChatPickerWidgetsTest, PickerRowsCarryTheirCircleAndDimOnlyUnselectedPeople)
{
    User ana;
    ana.id = QStringLiteral("u-ana");
    ana.displayName = QStringLiteral("  Ana Ruiz ");
    state.read(userCacheProvider).upsert(ana);
    struct Case
    {
        bool dimmed;
        bool selected;
        double opacity;
    };
    for (const Case& c : {Case{true, false, 0.55}, Case{true, true, 1.0}, Case{false, false, 1.0}}) {
        int taps = 0;
        auto* row = place(new SharePickerMemberRow(
            state, {QStringLiteral("Ana"), QStringLiteral("u-ana"), std::nullopt, c.selected, c.dimmed, [&] { ++taps; }}));
        EXPECT_DOUBLE_EQ(row->opacity(), c.opacity);
        EXPECT_EQ(row->config().title, "Ana Ruiz") << "the cached name, trimmed";
        EXPECT_EQ(row->config().preview, "New conversation");
        auto* circle = dynamic_cast<SelectionCircle*>(row->config().trailing);
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->isSelected(), c.selected);
        delete row;
    }

    ChatRoom room = pickerRoom("r1", "Launch");
    room.unreadCount = 3;
    auto* chatRow = place(new SharePickerChatRow(state, {room, QStringLiteral("Launch"), std::nullopt,
                                                         QStringLiteral("me"), true, [] {}, nullptr}));
    EXPECT_TRUE(chatRow->config().selected);
    EXPECT_FALSE(chatRow->config().pinned);
    EXPECT_EQ(chatRow->config().unreadCount, 3);
    EXPECT_TRUE(dynamic_cast<SelectionCircle*>(chatRow->config().trailing)->isSelected());
    auto* avatar = dynamic_cast<ChatListAvatar*>(chatRow->config().leading);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->config().initial, "L");
    EXPECT_FALSE(avatar->showsImage());
    EXPECT_FALSE(test::waitForTask(profileAvatarImage(nullptr, QString())).has_value());
}

} // namespace
} // namespace tolvik
