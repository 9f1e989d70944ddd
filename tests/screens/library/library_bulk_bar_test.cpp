#include "screens/library/library_bulk_bar_binding.h"

#include "models/library/library_bulk.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/library_bulk_bar.h"
#include "widgets/ui/controls/app_button.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(LibraryBulkMessage, CountsSucceededAndFailedPagesInOneSentence)
{
    struct Case
    {
        LibraryBulkAction action;
        int total;
        int failures;
        const char* said;
    };
    const QList<Case> cases{
        {LibraryBulkAction::archive, 3, 1, "Archived: 2 documents, 1 failed"},
        {LibraryBulkAction::trash, 1, 0, "Moved to trash: 1 document"},
        {LibraryBulkAction::trash, 2, 2, "Couldn't move to trash the documents"},
        {LibraryBulkAction::archive, 4, 4, "Couldn't archive the documents"},
        {LibraryBulkAction::archive, 3, 2, "Archived: 1 document, 2 failed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryBulkMessage(c.action, c.total, c.failures), QString::fromUtf8(c.said));
    EXPECT_EQ(libraryBulkMoveLabel(1), QStringLiteral("1 document"));
    EXPECT_EQ(libraryBulkMoveLabel(3), QStringLiteral("3 documents"));
}

class BulkLibrary final : public LibraryTreeService
{
public:
    BulkLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens, int, std::optional<QString>, TreeQuery) override
    {
        LibraryPage page;
        for (const char* id : {"a", "b", "c"}) {
            LibraryDocNode node;
            node.id = QString::fromLatin1(id);
            node.title = node.id.toUpper();
            page.items.append(node);
        }
        co_return page;
    }
    QCoro::Task<Document> archive(QString id) override
    {
        archived << id;
        if (id == first) {
            QCoro::Task<void> waiting = gate.task();
            co_await std::move(waiting);
        }
        if (failing.contains(id))
            throw std::runtime_error("refused");
        Document document;
        document.id = id;
        co_return document;
    }
    QStringList archived;
    QStringList failing;
    QString first;
    Completer<void> gate;
};

struct BulkWindow
{
    explicit BulkWindow(BulkLibrary& library)
        : state(root, {libraryTreeProvider.overrideWith([&library](StateContainer&) {
              LibraryTreeDeps deps;
              deps.userId = QStringLiteral("u1");
              deps.teamId = QStringLiteral("t1");
              deps.service = &library;
              deps.trash = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
              return std::make_unique<LibraryTreeNotifier>(std::move(deps));
          })})
    {
        window.resize(900, 600);
        auto* overlays = new OverlayHost(&window);
        snacks = new SnackBarHost(overlays);
        bar = new LibraryBulkBar(&window);
        bar->setGeometry(0, 500, 300, 48);
        bindLibraryBulkBar(
            bar, state, [this](QStringList ids) { moved << ids; },
            [this] {
                ++cleared;
                bar->setSelected({});
            });
        window.show();
    }
    StateContainer root;
    StateContainer state;
    QWidget window;
    SnackBarHost* snacks = nullptr;
    LibraryBulkBar* bar = nullptr;
    QList<QStringList> moved;
    int cleared = 0;
};

TEST(LibraryBulkBar, ArchivesPageByPageWithEveryButtonDisabledThenReportsOnceAndClears)
{
    BulkLibrary library;
    library.failing = {QStringLiteral("b")};
    library.first = QStringLiteral("a");
    BulkWindow w(library);
    LibraryTreeNotifier& tree = w.state.read(libraryTreeProvider);
    test::waitForTask(tree.loadLevel(library_keys::rootLevelKey(LibraryLens::wiki)));

    EXPECT_EQ(w.bar->sizeHint(), QSize(0, 0));
    w.bar->setSelected({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(w.bar->countText(), QStringLiteral("3 selected"));
    w.bar->archiveButton()->activate();
    test::drainEvents();
    EXPECT_EQ(w.bar->running(), LibraryBulkAction::archive);
    EXPECT_TRUE(w.bar->showsSpinner());
    for (AppIconButton* button : {w.bar->moveButton(), w.bar->archiveButton(), w.bar->trashButton(), w.bar->clearButton()})
        EXPECT_FALSE(button->isInteractive());
    // One request at a time: the second waits for the first.
    EXPECT_EQ(library.archived, QStringList{"a"});
    // A second press during the run starts nothing.
    w.bar->trashButton()->activate();

    library.gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return w.cleared == 1; }));
    EXPECT_EQ(library.archived, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(w.snacks->currentText(), QStringLiteral("Archived: 2 documents, 1 failed"));
    EXPECT_FALSE(w.bar->running());
    // The failed page is back; the others are gone from the tree.
    EXPECT_TRUE(tree.state().findDocument(QStringLiteral("b")));
    EXPECT_FALSE(tree.state().findDocument(QStringLiteral("a")));
}

TEST(LibraryBulkBar, AllFailuresSayCouldntAndStillClearWhileMoveClearsAtOnce)
{
    BulkLibrary library;
    library.failing = {QStringLiteral("a"), QStringLiteral("b")};
    BulkWindow w(library);
    test::waitForTask(w.state.read(libraryTreeProvider).loadLevel(library_keys::rootLevelKey(LibraryLens::wiki)));
    w.bar->setSelected({QStringLiteral("a"), QStringLiteral("b")});
    w.bar->archiveButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return w.cleared == 1; }));
    EXPECT_EQ(w.snacks->currentText(), QStringLiteral("Couldn't archive the documents"));

    w.bar->setSelected({QStringLiteral("c")});
    w.bar->moveButton()->activate();
    EXPECT_EQ(w.moved, QList<QStringList>{QStringList{"c"}});
    EXPECT_EQ(w.cleared, 2);
}

} // namespace
} // namespace tolvik
