#include "providers/documents/document_editor_binding.h"

#include "dev_backend.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_reads.h"
#include "providers/state/state_container.h"
#include "services/documents/document_files.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_editor_flushes.h"
#include "services/documents/document_editor_session.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/document_service.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

const char* const kPageEditingDocId = "7b2e1d3f-4c5a-4d6b-9e01-b2c3d4e5f607";

Document pageEditingDocument(const QString& owner)
{
    Document document;
    document.id = QString::fromLatin1(kPageEditingDocId);
    document.title = QStringLiteral("Plan");
    document.content = QStringLiteral("First");
    document.userId = owner;
    document.createdBy = owner;
    return document;
}

QCoro::Task<void> pageEditingNoFlush()
{
    co_return;
}

QString pageEditingAccessPath()
{
    return QStringLiteral("/api/v1/documents/") + QString::fromLatin1(kPageEditingDocId) + QStringLiteral("/access");
}

// A page's hold registers its flush with the account it opened under, reads and stores the right
// there, and once the window holds another account it reads, asks and removes nothing more.
TEST(DocumentPageEditing, AHoldServesTheAccountItOpenedUnderAndNothingOfTheNext)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    AccountSession& adaSession = window.signIn(ada);
    const Document document = pageEditingDocument(QStringLiteral("someone-else"));

    auto hold = std::make_unique<DocumentPageEditing>(window.state(), document, false, pageEditingNoFlush);
    EXPECT_TRUE(hold->hasAccount());
    EXPECT_EQ(hold->userId(), ada.account().userId);
    EXPECT_TRUE(hold->accountCurrent());
    EXPECT_FALSE(hold->hasSession()) << "no session was asked for";
    ASSERT_TRUE(DocumentEditorFlushes::of(adaSession).find(document.id));

    // Nothing stored yet; then the server's answer is stored and read back.
    EXPECT_EQ(test::waitForTask(hold->cachedCanEdit()), std::nullopt);
    process.backend()->overrideRoute("GET", pageEditingAccessPath(),
                                     devbackend::ScriptedAnswer::json(
                                         200, Json{{"data", {{"can_read", true}, {"can_edit", true}, {"can_manage", false}}}}));
    const DocumentAccess access = test::waitForTask(hold->askAccess());
    EXPECT_EQ(access.outcome, DocumentAccess::Outcome::ok);
    EXPECT_TRUE(access.canEdit);
    EXPECT_EQ(test::waitForTask(hold->cachedCanEdit()), std::optional<bool>(true));

    // Bob takes the window: the hold asks nothing and reads nothing as either of them.
    AccountSession& bobSession = window.signIn(bob);
    EXPECT_FALSE(hold->accountCurrent());
    const qsizetype asked = process.backend()->requestsTo(pageEditingAccessPath(), "GET").size();
    EXPECT_EQ(test::waitForTask(hold->askAccess()).outcome, DocumentAccess::Outcome::unknown);
    EXPECT_EQ(process.backend()->requestsTo(pageEditingAccessPath(), "GET").size(), asked);
    EXPECT_EQ(test::waitForTask(hold->cachedCanEdit()), std::nullopt);

    // Bob's own page of the document keeps its entry when Ada's hold goes.
    auto bobs = std::make_unique<DocumentPageEditing>(window.state(), document, false, pageEditingNoFlush);
    const DocumentEditorFlushes::Flush bobsFlush = DocumentEditorFlushes::of(bobSession).find(document.id);
    ASSERT_TRUE(bobsFlush);
    hold.reset();
    EXPECT_EQ(DocumentEditorFlushes::of(bobSession).find(document.id), bobsFlush);
    bobs.reset();
    EXPECT_FALSE(DocumentEditorFlushes::of(bobSession).find(document.id));
    window.signOut();
}

// A stored page of a signed-in user shares the document's saving session: its edits reach the
// session, its save state follows it, and the last hold to go closes it.
TEST(DocumentPageEditing, TwoHoldsShareTheSessionAndItsSaveState)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    const Document document = pageEditingDocument(ada.account().userId);

    auto first = std::make_unique<DocumentPageEditing>(window.state(), document, true, pageEditingNoFlush);
    auto second = std::make_unique<DocumentPageEditing>(window.state(), document, true, pageEditingNoFlush);
    ASSERT_TRUE(first->hasSession());
    EXPECT_EQ(first->session(), second->session());
    EXPECT_EQ(first->title(), QStringLiteral("Plan"));

    const void* told = nullptr;
    int tellings = 0;
    QObject::connect(second.get(), &DocumentPageEditing::textChanged, [&](const void* source) {
        told = source;
        ++tellings;
    });
    first->editContent(QStringLiteral("First, edited"), first.get());
    EXPECT_EQ(second->content(), QStringLiteral("First, edited"));
    EXPECT_EQ(tellings, 1);
    EXPECT_EQ(told, first.get());
    EXPECT_TRUE(second->hasUnsavedEdits());
    EXPECT_EQ(second->state(), first->session()->saveState());

    const QPointer<DocumentEditorSession> shared = first->session();
    first.reset();
    EXPECT_FALSE(shared.isNull()) << "the other page still uses it";
    second.reset();
    window.signOut();
}

// Without an account a hold has no registry entry, no session and no right to read.
TEST(DocumentPageEditing, SignedOutAHoldHasNothing)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    DocumentPageEditing hold(window.state(), pageEditingDocument(QStringLiteral("u-1")), true, pageEditingNoFlush);
    EXPECT_FALSE(hold.hasAccount());
    EXPECT_FALSE(hold.hasSession());
    EXPECT_FALSE(hold.accountCurrent());
    EXPECT_EQ(hold.content(), QString());
    EXPECT_EQ(test::waitForTask(hold.cachedCanEdit()), std::nullopt);
    EXPECT_EQ(test::waitForTask(hold.askAccess()).outcome, DocumentAccess::Outcome::unknown);
    hold.editContent(QStringLiteral("ignored"), nullptr);
    test::waitForTask(hold.saveNow());
}

// The words the documents holders give the viewers and the page for a failure.
TEST(DocumentFailureWords, DownloadsAndRefreshesAreWordedByTheDocumentsHolders)
{
    EXPECT_EQ(DocumentReads::downloadFailureText(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("The file could not be downloaded."));
    EXPECT_EQ(DocumentReads::downloadFailureText(std::make_exception_ptr(DownloadStatusError(410))),
              QStringLiteral("The file could not be downloaded (410)."));

    const QString wordless = QStringLiteral("Couldn't refresh the document.");
    struct Case
    {
        std::exception_ptr failure;
        QString expected;
    };
    const Case cases[] = {
        {std::make_exception_ptr(DocumentRequestException(409, QStringLiteral("conflict"), Json("Already moved"))),
         QStringLiteral("Already moved")},
        {std::make_exception_ptr(DocumentRequestException(400, std::nullopt, Json("  "))), wordless},
        {std::make_exception_ptr(DocumentRequestException(400, std::nullopt, std::nullopt)), wordless},
        {std::make_exception_ptr(std::runtime_error("socket closed")),
         QStringLiteral("Couldn't reach Google Drive. Try again.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentActions::refreshFailureText(c.failure, QStringLiteral("Google Drive"), wordless), c.expected);
}

} // namespace
} // namespace tolvik
