// The document page over the stand-in, its editor on an engine that runs no page.
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_editor/document_page_links.h"
#include "screens/document_editor/document_page_notices.h"
#include "screens/document_editor/document_page_history.h"
#include "screens/document_editor/document_page_overview.h"
#include "screens/document_editor/document_page_chrome.h"
#include "screens/document_editor/document_page_bars.h"
#include "screens/document_editor/claude_session_panel.h"
#include "screens/qa_evidence/qa_evidence_gallery.h"
#include "core/features/feature_policy.h"
#include "providers/documents/qa_evidence_providers.h"
#include "providers/features/feature_gate_providers.h"
#include <QScrollArea>
#include <QScrollBar>

#include "core/document_editor/web_editor_controller.h"
#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "providers/features/build_channel_notifier.h"
#include "documents/document_records.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_editor_binding.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "screens/document_editor/document_page_header.h"
#include "core/documents/document_kinds.h"
#include "screens/automations/process_document_panel.h"
#include "providers/library/library_tree_notifier.h"
#include "screens/library/collection_overview.h"
#include "screens/document_editor/duplicate_banner.h"
#include "screens/document_editor/entity_draft_document_body.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/history/doc_history_panel.h"
#include "screens/work/linked_column_page.h"
#include "core/layout/pane_width.h"
#include "models/chat/rooms/chat_room.h"
#include "models/documents/doc_comment_thread.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/navigation/pane_width_notifier.h"
#include "widgets/media_viewer/system_share_sheet.h"
#include "widgets/ui/controls/app_button.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_editor_flushes.h"
#include "services/documents/document_editor_session.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/full_disk.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/drafts/entity_draft_banner.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/app_chip.h"
#include "widgets/document_editor/document_page_banners.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/source_label.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "store.h"
#include "json_util.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {
namespace {

using test::FakeHost;

const char* const kDocId = "6a1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6";

Json pageMessage(const char* type, Json payload, const char* id = nullptr)
{
    Json out = Json::object();
    out["v"] = 1;
    if (id)
        out["id"] = id;
    out["type"] = type;
    out["payload"] = std::move(payload);
    return out;
}

class DocumentEditorPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        process.context().webEditors = &hosting;
        window.signIn(ada);
        // The collection overview the app's root lends the pages.
        installDocumentOverviewViews(window.state());
        // The window's documents client speaks as the process's signed-in user.
        const QString token = ada.account().accessToken;
        test::showProcessTokens([token]() -> std::optional<QString> { return token; });
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    }
    void TearDown() override
    {
        pages.clear();
        test::drainEvents();
        test::hideProcessTokens();
        process.context().webEditors = nullptr;
    }

    AccountSession& account() { return *window.state().session(); }

    // A stored document of `owner` in Ada's team, as the host hands it to the page.
    Document stored(const QString& owner, const char* content = "First")
    {
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, Json{{"id", kDocId},
                                                   {"title", "Plan"},
                                                   {"content", content},
                                                   {"content_sha256", devbackend::documentRoutesContentHash(QString::fromLatin1(content)).toStdString()},
                                                   {"team_id", team.toStdString()},
                                                   {"user_id", owner.toStdString()},
                                                   {"created_by", owner.toStdString()}});
        devbackend::documentRoutesIndex(store, team, QString::fromLatin1(kDocId));
        return shownDocument(owner, content);
    }
    Document shownDocument(const QString& owner, const char* content = "First", const char* id = kDocId)
    {
        Document document;
        document.id = QString::fromLatin1(id);
        document.title = QStringLiteral("Plan");
        document.content = QString::fromLatin1(content);
        document.contentSha256 = devbackend::documentRoutesContentHash(QString::fromLatin1(content));
        document.teamId = team;
        document.userId = owner;
        document.createdBy = owner;
        return document;
    }
    QString storedContent()
    {
        const std::optional<Json> row = devbackend::documentRoutesRead(process.backend()->store(), QString::fromLatin1(kDocId));
        return row && (*row)["content"].is_string() ? QString::fromStdString((*row)["content"].get<std::string>()) : QString();
    }

    // Someone else saves `content` to the stored document meanwhile.
    void savedElsewhere(const Document& document, const char* content)
    {
        devbackend::Store& store = process.backend()->store();
        Json row = *devbackend::documentRoutesRead(store, document.id);
        row["content"] = content;
        row["content_sha256"] = devbackend::documentRoutesContentHash(QString::fromUtf8(content)).toStdString();
        devbackend::documentRoutesWrite(store, row);
    }

    DocumentEditorPane& open(const Document& document, bool live = true)
    {
        DocumentEditorPaneInputs inputs;
        inputs.document = document;
        inputs.live = live;
        inputs.showSnack = [this](SnackBarRequest request) { snacks.push_back(std::move(request)); };
        pages.push_back(std::make_unique<DocumentEditorPane>(window.state(), std::move(inputs)));
        DocumentEditorPane& page = *pages.back();
        page.resize(800, 600);
        page.show();
        EXPECT_TRUE(test::pumpUntil([&] { return page.isReady() && page.canEdit().has_value(); }));
        return page;
    }

    // The page's editor says "ready" and gets the answer to its "init".
    FakeHost& handshake(DocumentEditorPane& page)
    {
        EXPECT_TRUE(test::pumpUntil([&] { return page.webEditor() != nullptr; }));
        WebEditorView& view = *page.webEditor();
        auto* host = dynamic_cast<FakeHost*>(view.webHost());
        host->post(pageMessage("ready", Json::object()), view.hostKey());
        EXPECT_TRUE(test::pumpUntil([&] { return !host->ofType("init").isEmpty(); }));
        const Json init = host->ofType("init").last();
        host->post(pageMessage("response", Json::object({{"ok", true}, {"result", nullptr}}),
                               init["id"].get<std::string>().c_str()),
                   view.hostKey());
        EXPECT_TRUE(test::pumpUntil([&] { return view.isReady(); }));
        return *host;
    }
    // Answers the page's last "flush" with `markdown`.
    void answerFlush(DocumentEditorPane& page, FakeHost& host, const char* markdown)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !host.ofType("flush").isEmpty(); }));
        const std::string id = host.ofType("flush").last()["id"].get<std::string>();
        host.post(pageMessage("response", Json::object({{"ok", true}, {"result", Json::object({{"markdown", markdown}})}}),
                              id.c_str()),
                  page.webEditor()->hostKey());
    }
    QStringList contentsSentTo(const FakeHost& host) const
    {
        QStringList out;
        for (const Json& m : host.ofType("setContent"))
            out << QString::fromStdString(m["payload"]["markdown"].get<std::string>());
        return out;
    }
    void closePage(DocumentEditorPane& page)
    {
        for (auto it = pages.begin(); it != pages.end(); ++it)
            if (it->get() == &page) {
                pages.erase(it);
                break;
            }
    }

    test::WebEditorAllowed allowed;
    test::TestProcessContext process;
    test::FakeEngine engine;
    WebEditorHosting hosting{process.clock(), &engine};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString team;
    std::vector<SnackBarRequest> snacks;
    std::vector<std::unique_ptr<DocumentEditorPane>> pages;
};

TEST_F(DocumentEditorPaneTest, TwoPagesShareOneSessionAndTheLastOpenPageKeepsItsDraftOutOfTheReplay)
{
    const Document document = stored(ada.account().userId);
    DocumentEditorPane& first = open(document);
    DocumentEditorPane& second = open(document);
    ASSERT_NE(first.session(), nullptr);
    EXPECT_EQ(first.session(), second.session());
    FakeHost& firstHost = handshake(first);
    FakeHost& secondHost = handshake(second);
    EXPECT_TRUE(first.webEditor()->config().features.comments) << "a stored document takes comments";
    EXPECT_TRUE(bool(first.webEditor()->config().onStartComment));

    firstHost.post(pageMessage("change", Json::object({{"markdown", "First, edited"}})), first.webEditor()->hostKey());
    EXPECT_EQ(first.session()->content(), QStringLiteral("First, edited"));
    EXPECT_EQ(contentsSentTo(secondHost), QStringList{QStringLiteral("First, edited")});
    EXPECT_TRUE(contentsSentTo(firstHost).isEmpty()) << "an edit is not echoed back to the page that made it";

    // A draft stored for the document is the open page's to send, not the replay's.
    DocumentDraft draft;
    draft.docId = document.id;
    draft.userId = ada.account().userId;
    draft.content = QStringLiteral("From the draft");
    draft.baseContentSha256 = document.contentSha256;
    draft.updatedAt = process.clock().now();
    test::waitForTask(DocumentDraftStore::of(account()).put(draft));
    DocumentEditorFlushes& flushes = DocumentEditorFlushes::of(account());
    const QPointer<DocumentEditorSession> shared = first.session();
    EXPECT_EQ(test::waitForTask(window.state().read(documentActionsProvider).replayDrafts(flushes.openDocumentIds())), 0);
    EXPECT_EQ(storedContent(), QStringLiteral("First"));
    closePage(first);
    EXPECT_EQ(flushes.openDocumentIds(), QSet<QString>{document.id}) << "the second page still owns the entry";
    closePage(second);
    EXPECT_TRUE(flushes.openDocumentIds().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return shared.isNull(); })) << "the last close ends the session";
    EXPECT_EQ(storedContent(), QStringLiteral("First, edited")) << "the last close sends the pending edit";

    draft.baseContentSha256 = devbackend::documentRoutesContentHash(QStringLiteral("First, edited"));
    test::waitForTask(DocumentDraftStore::of(account()).put(draft));
    const int sent = test::waitForTask(window.state().read(documentActionsProvider).replayDrafts(flushes.openDocumentIds()));
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(storedContent(), QStringLiteral("From the draft"));
}

// A draft sent on reconnecting that does not land is told at once, wherever the person is, with
// its text to copy; the draft stays on this computer.
TEST_F(DocumentEditorPaneTest, AReplayedDraftThatDoesNotLandIsToldWithItsText)
{
    const Document document = stored(ada.account().userId);
    savedElsewhere(document, "Changed by someone else");
    const char* const missing = "71111111-2222-4333-8444-555555555555";
    const struct
    {
        const char* docId;
        const char* content;
        DocumentDraftState state;
    } cases[] = {{kDocId, "My offline paragraph", DocumentDraftState::conflict},
                 {missing, "Text for a page that is gone", DocumentDraftState::failed}};
    for (const auto& c : cases) {
        DocumentDraft draft;
        draft.docId = QString::fromLatin1(c.docId);
        draft.userId = ada.account().userId;
        draft.title = QStringLiteral("Plan");
        draft.content = QString::fromLatin1(c.content);
        draft.baseContentSha256 = document.contentSha256;
        draft.updatedAt = process.clock().now();
        test::waitForTask(DocumentDraftStore::of(account()).put(draft));
        auto& notices = window.state().read(documentNoticeProvider);
        const quint64 before = notices.state() ? notices.state()->serial : 0;

        EXPECT_EQ(test::waitForTask(window.state().read(documentActionsProvider).replayDrafts({})), 0) << c.docId;
        const std::optional<DocumentNotice> notice = notices.state();
        ASSERT_TRUE(notice && notice->serial > before) << c.docId << ": the refusal is told as it happens";
        EXPECT_TRUE(notice->text.contains(QStringLiteral("\"Plan\""))) << notice->text.toStdString();
        EXPECT_EQ(notice->keptText, std::optional<QString>(QString::fromLatin1(c.content)));
        if (c.state == DocumentDraftState::conflict)
            EXPECT_TRUE(notice->text.contains(QStringLiteral("changed elsewhere"))) << notice->text.toStdString();
        const std::optional<DocumentDraft> kept =
            test::waitForTask(DocumentDraftStore::of(account()).get(draft.docId, ada.account().userId));
        ASSERT_TRUE(kept) << c.docId;
        EXPECT_EQ(kept->state, c.state);
        EXPECT_EQ(kept->content, draft.content);
    }
    EXPECT_EQ(storedContent(), QStringLiteral("Changed by someone else"));
}

TEST_F(DocumentEditorPaneTest, TheEditRightComesFromOwnershipTheCachedRightOrTheServer)
{
    // The owner edits without asking the server.
    DocumentEditorPane& owned = open(stored(ada.account().userId));
    EXPECT_EQ(owned.canEdit(), std::optional<bool>(true));
    EXPECT_TRUE(owned.isEditable());
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + kDocId + "/access").isEmpty());
    closePage(owned);
    test::drainEvents();

    // Not in the stand-in: the server answers no ok, so only a cached right lets Ada edit.
    const struct
    {
        std::optional<bool> cached;
        bool editable;
    } cases[] = {{true, true}, {std::nullopt, false}, {false, false}};
    const char* const ids[] = {"11111111-2222-4333-8444-555555555555", "21111111-2222-4333-8444-555555555555",
                               "31111111-2222-4333-8444-555555555555"};
    for (int i = 0; i < 3; ++i) {
        const Document document = shownDocument(QStringLiteral("someone-else"), "Theirs", ids[i]);
        if (cases[i].cached)
            test::waitForTask(DocumentDraftStore::of(account()).saveAccess(document.id, {*cases[i].cached, false},
                                                                            ada.account().userId));
        DocumentEditorPane& page = open(document);
        ASSERT_TRUE(test::pumpUntil([&] {
            return !process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + document.id + "/access").isEmpty();
        }));
        test::drainEvents();
        EXPECT_EQ(page.isEditable(), cases[i].editable) << i;
        closePage(page);
    }

    // A member's page takes the server's right and caches it.
    Document theirs = stored(QStringLiteral("someone-else"));
    DocumentEditorPane& member = open(theirs);
    ASSERT_TRUE(test::pumpUntil([&] { return member.isEditable(); }));
    std::optional<CachedDocumentAccess> cached;
    ASSERT_TRUE(test::pumpUntil([&] {
        cached = test::waitForTask(DocumentDraftStore::of(account()).access(theirs.id, ada.account().userId));
        return cached.has_value();
    }));
    EXPECT_TRUE(cached->canEdit);
}

TEST_F(DocumentEditorPaneTest, ALocalPageIsReadOnlyWithoutSessionOrComments)
{
    DocumentEditorPane& page = open(shownDocument(ada.account().userId, "Scratch", "local-17"));
    EXPECT_EQ(page.session(), nullptr);
    EXPECT_FALSE(page.isPersisted());
    EXPECT_EQ(page.canEdit(), std::optional<bool>(false));
    EXPECT_FALSE(page.links().commentsOn());
    EXPECT_EQ(page.bars().draftBanner(), nullptr);
    handshake(page);
    EXPECT_FALSE(page.webEditor()->config().editable);
    EXPECT_FALSE(page.webEditor()->config().features.upload);
    EXPECT_FALSE(page.webEditor()->config().features.comments);
    EXPECT_FALSE(bool(page.webEditor()->config().onStartComment));
    EXPECT_TRUE(DocumentEditorFlushes::of(account()).openDocumentIds().contains(QStringLiteral("local-17")));
}

TEST_F(DocumentEditorPaneTest, AConflictOffersTheKeptTextAndAReloadBringsTheServerCopyToEveryPage)
{
    const Document document = stored(ada.account().userId);
    DocumentEditorPane& first = open(document);
    DocumentEditorPane& second = open(document);
    FakeHost& firstHost = handshake(first);
    FakeHost& secondHost = handshake(second);

    savedElsewhere(document, "Theirs");

    firstHost.post(pageMessage("change", Json::object({{"markdown", "Mine"}})), first.webEditor()->hostKey());
    QCoro::Task<void> saving = first.saveNow();
    answerFlush(first, firstHost, "Mine");
    test::waitForTask(std::move(saving));
    ASSERT_TRUE(test::pumpUntil([&] { return first.session()->conflict(); }));
    test::drainEvents();

    std::vector<SnackBarRequest> notices;
    for (const SnackBarRequest& s : snacks)
        if (s.text == DocumentEditorSession::kConflictText)
            notices.push_back(s);
    ASSERT_EQ(notices.size(), 2u) << "each page of the document tells it once";
    EXPECT_EQ(notices[0].actionLabel, DocumentPageNotices::kCopyMyVersion);
    EXPECT_GT(notices[0].durationMs, 0) << "it closes on its own";
    notices[0].onAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mine"));
    EXPECT_EQ(snacks.back().text, DocumentPageNotices::kCopied);

    test::waitForTask(first.reloadFromServer());
    EXPECT_FALSE(first.session()->conflict());
    EXPECT_EQ(first.session()->content(), QStringLiteral("Theirs"));
    EXPECT_EQ(contentsSentTo(firstHost).last(), QStringLiteral("Theirs"));
    EXPECT_EQ(contentsSentTo(secondHost).last(), QStringLiteral("Theirs"));
}

// The window's own notice: it leaves with the page instead of following to other sections.
TEST_F(DocumentEditorPaneTest, TheConflictNoticeOnTheWindowClosesWhenThePageIsLeft)
{
    const Document document = stored(ada.account().userId);
    QWidget shell;
    shell.resize(900, 700);
    auto* overlays = new OverlayHost(&shell);
    auto* bars = new SnackBarHost(overlays);
    DocumentEditorPaneInputs inputs;
    inputs.document = document;
    auto page = std::make_unique<DocumentEditorPane>(window.state(), std::move(inputs), &shell);
    page->resize(800, 600);
    shell.show();
    ASSERT_TRUE(test::pumpUntil([&] { return page->isReady() && page->canEdit().has_value(); }));
    FakeHost& host = handshake(*page);

    savedElsewhere(document, "Theirs");
    host.post(pageMessage("change", Json::object({{"markdown", "Mine"}})), page->webEditor()->hostKey());
    QCoro::Task<void> saving = page->saveNow();
    answerFlush(*page, host, "Mine");
    test::waitForTask(std::move(saving));
    ASSERT_TRUE(test::pumpUntil([&] { return bars->currentText() == DocumentEditorSession::kConflictText; }));

    // Another section takes the page's place.
    page->hide();
    EXPECT_TRUE(test::pumpUntil([&] { return !bars->isShowing(); }));
    page->show();
    test::drainEvents();
    EXPECT_NE(bars->currentText(), DocumentEditorSession::kConflictText);
    page.reset();
}

// The disk fills while the server is away: a kill now would lose what is typed, so the page
// says so at once and offers the text as it is when copied, and never shows it as saved.
class DocumentEditorPaneFullDiskTest : public DocumentEditorPaneTest
{
protected:
    std::vector<SnackBarRequest> unkeptNotices() const
    {
        std::vector<SnackBarRequest> found;
        for (const SnackBarRequest& s : snacks)
            if (s.text.startsWith(QStringLiteral("Not saved on this device: the disk is full.")))
                found.push_back(s);
        return found;
    }

    test::FullDisk disk;
};

TEST_F(DocumentEditorPaneFullDiskTest, TextTheDiskCannotKeepIsToldAtOnceAndOffered)
{
    const Document document = stored(ada.account().userId);
    DocumentEditorPane& page = open(document);
    FakeHost& host = handshake(page);
    devbackend::ScriptedAnswer away;
    away.dropConnection = true;
    away.times = 0;
    process.backend()->overrideRoute("PATCH", QStringLiteral("/api/v1/documents/%1").arg(document.id), away);

    const auto typeAndSave = [&](const QString& text) {
        host.post(pageMessage("change", Json::object({{"markdown", text.toStdString()}})), page.webEditor()->hostKey());
        QCoro::Task<void> saving = page.saveNow();
        answerFlush(page, host, text.toUtf8().constData());
        test::waitForTask(std::move(saving));
        test::drainEvents();
    };
    disk.setFull(true);
    typeAndSave(QStringLiteral("First\n\nA paragraph typed on a full disk"));
    ASSERT_TRUE(test::pumpUntil([&] { return !unkeptNotices().empty(); }));
    const SnackBarRequest notice = unkeptNotices().front();
    EXPECT_EQ(notice.text, DocumentPageEditing::unkeptNoticeText(QStringLiteral("Not saved on this device: the disk is full.")));
    EXPECT_EQ(notice.actionLabel, DocumentPageNotices::kCopyMyVersion);
    EXPECT_LE(notice.durationMs, 0) << "it stays while the text is at risk";
    EXPECT_TRUE(page.session()->keptOffline()) << "the save found the server away";
    EXPECT_EQ(page.saveState().status, SaveStatus::error);

    // Typed on: no second notice, and the copy is of the text as it is now.
    const QString more = QStringLiteral("First\n\nA paragraph typed on a full disk\n\nAnd one more");
    typeAndSave(more);
    ASSERT_EQ(page.session()->content(), more);
    EXPECT_EQ(unkeptNotices().size(), 1u);
    EXPECT_EQ(page.saveState().status, SaveStatus::error);
    notice.onAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), more);
    EXPECT_EQ(snacks.back().text, DocumentPageNotices::kCopied);

    // Room again: the next write keeps the draft and the page says waiting, not error nor saved.
    disk.setFull(false);
    test::waitForTask(page.session()->saveNow());
    ASSERT_TRUE(test::pumpUntil([&] { return !page.session()->unkeptOnDevice(); }));
    EXPECT_EQ(page.saveState().status, SaveStatus::waiting);
    process.backend()->clearOverrides();
}

// A refused edit's text, typed on after the refusal and kept over a restart, comes back whole:
// every block, in order, in the editor and in the text offered for copying.
TEST_F(DocumentEditorPaneTest, ARefusedEditsKeptTextReopensWithEveryBlockAfterARestart)
{
    const Document document = stored(ada.account().userId, "# Launch plan\n\nWhat ships when.\n");
    DocumentEditorPane& page = open(document);
    FakeHost& host = handshake(page);

    savedElsewhere(document, "# Launch plan\n\nTheirs");

    const char* const refused = "# Launch plan\n\nWhat ships when.\n\n## Steps";
    host.post(pageMessage("change", Json::object({{"markdown", refused}})), page.webEditor()->hostKey());
    QCoro::Task<void> saving = page.saveNow();
    answerFlush(page, host, refused);
    test::waitForTask(std::move(saving));
    ASSERT_TRUE(test::pumpUntil([&] { return page.session()->conflict(); }));

    // Typed on after the notice, in several changes as the editor sends them.
    const QString typed = QStringLiteral("# Launch plan\n\nWhat ships when.\n\n## Steps\n\n- first\n- second\n- third\n\n"
                                         "Slow line\n\nNext");
    for (const char* step : {"# Launch plan\n\nWhat ships when.\n\n## Steps\n\n- first",
                             "# Launch plan\n\nWhat ships when.\n\n## Steps\n\n- first\n- second\n- third\n\nSlow line"})
        host.post(pageMessage("change", Json::object({{"markdown", step}})), page.webEditor()->hostKey());
    host.post(pageMessage("change", Json::object({{"markdown", typed.toStdString()}})), page.webEditor()->hostKey());
    const QPointer<DocumentEditorSession> session = page.session();
    closePage(page);
    ASSERT_TRUE(test::pumpUntil([&] { return session.isNull(); })) << "the page's session did not end";
    EXPECT_EQ(storedContent(), QStringLiteral("# Launch plan\n\nTheirs")) << "a refused text went out";

    // Opened again with the server's copy, as after a restart: nothing of the old session is left
    // but the stored draft.
    snacks.clear();
    Document theirs = document;
    theirs.content = QStringLiteral("# Launch plan\n\nTheirs");
    theirs.contentSha256 = devbackend::documentRoutesContentHash(*theirs.content);
    DocumentEditorPane& reopened = open(theirs);
    FakeHost& again = handshake(reopened);
    ASSERT_TRUE(reopened.session()->conflict()) << "the kept text lost its refusal";
    const Json init = again.ofType("init").last();
    EXPECT_EQ(QString::fromStdString(init["payload"]["markdown"].get<std::string>()), typed);
    const auto notice = std::find_if(snacks.begin(), snacks.end(),
                                     [](const SnackBarRequest& s) { return s.text == DocumentEditorSession::kConflictText; });
    ASSERT_NE(notice, snacks.end()) << "the reopened page did not say its text is kept";
    notice->onAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), typed);
}

// Someone else's later save reaches an open page through its host: with nothing unsaved here, it
// becomes the text of every page of the document; the page's own save coming back changes
// nothing; with keys the editor still holds, the user's text stays.
TEST_F(DocumentEditorPaneTest, AnotherPersonsLaterSaveShowsInAnOpenPageWithNothingUnsaved)
{
    const Document document = stored(ada.account().userId);
    DocumentEditorPane& first = open(document);
    DocumentEditorPane& second = open(document);
    FakeHost& firstHost = handshake(first);
    FakeHost& secondHost = handshake(second);

    const auto later = [&](const Document& base, const char* text, qint64 seconds) {
        Document copy = base;
        copy.content = QString::fromLatin1(text);
        copy.contentSha256 = devbackend::documentRoutesContentHash(*copy.content);
        copy.updatedAt = base.updatedAt.plusMillis(seconds * 1000);
        return copy;
    };
    const Document theirs = later(document, "# Plan\n\n- one\n- two\n\nTheirs", 10);
    first.setDocument(theirs);
    ASSERT_EQ(firstHost.ofType("flush").size(), 1) << "the editor's last keys were not asked for";
    answerFlush(first, firstHost, "First");
    const QStringList shown{QStringLiteral("# Plan\n\n- one\n- two\n\nTheirs")};
    ASSERT_TRUE(test::pumpUntil([&] { return contentsSentTo(firstHost) == shown && contentsSentTo(secondHost) == shown; }))
        << "the server text did not reach every page";
    EXPECT_EQ(first.session()->content(), shown.first());
    EXPECT_EQ(first.session()->baseContentSha256(), theirs.contentSha256) << "the next save would be refused";
    EXPECT_FALSE(first.session()->hasUnsavedEdits());

    // The same text again (as a save's answer brings it): no flush asked, nothing sent.
    const qsizetype flushes = firstHost.ofType("flush").size();
    const qsizetype sent = contentsSentTo(secondHost).size();
    first.setDocument(later(theirs, "# Plan\n\n- one\n- two\n\nTheirs", 5));
    test::drainEvents();
    EXPECT_EQ(firstHost.ofType("flush").size(), flushes);
    EXPECT_EQ(contentsSentTo(secondHost).size(), sent);

    // Keys not handed over yet: the editor's text wins over a later server text.
    first.setDocument(later(theirs, "Theirs again", 20));
    ASSERT_EQ(firstHost.ofType("flush").size(), flushes + 1);
    answerFlush(first, firstHost, "# Plan\n\n- one\n- two\n\nTheirs, and mine");
    ASSERT_TRUE(test::pumpUntil([&] {
        return !contentsSentTo(secondHost).isEmpty()
               && contentsSentTo(secondHost).last() == QStringLiteral("# Plan\n\n- one\n- two\n\nTheirs, and mine");
    }));
    test::drainEvents();
    EXPECT_EQ(first.session()->content(), QStringLiteral("# Plan\n\n- one\n- two\n\nTheirs, and mine"));
    EXPECT_NE(contentsSentTo(firstHost).last(), QStringLiteral("Theirs again"));
    EXPECT_EQ(first.session()->baseContentSha256(), theirs.contentSha256);
}

// A copy whose time a change event moved on while its text stayed the older one (the event carries
// no text) opens the page; the server's read of that same change, at that same time, brings the
// text: the page takes it, as it takes a later one.
TEST_F(DocumentEditorPaneTest, TheServersTextOfTheSameChangeReplacesACopyWhoseTimeMovedOnWithoutIt)
{
    const Document fresh = stored(ada.account().userId, "# Plan\n\nTyped on the train.");
    Document laid = shownDocument(ada.account().userId, "# Plan\n");
    laid.updatedAt = Instant::fromSeconds(2000);
    DocumentEditorPane& page = open(laid);
    FakeHost& host = handshake(page);
    Document read = fresh;
    read.updatedAt = laid.updatedAt;
    page.setDocument(read);
    answerFlush(page, host, "# Plan\n");
    ASSERT_TRUE(test::pumpUntil([&] { return page.session()->content() == QStringLiteral("# Plan\n\nTyped on the train."); }))
        << page.session()->content().toStdString();
    EXPECT_EQ(page.session()->baseContentSha256(), read.contentSha256) << "the next save would be refused";
    EXPECT_FALSE(page.session()->hasUnsavedEdits());
    EXPECT_TRUE(test::pumpUntil([&] {
        return contentsSentTo(host) == QStringList{QStringLiteral("# Plan\n\nTyped on the train.")};
    })) << "the editor still shows the older text";
}

// Someone else's save comes while this person starts typing: the editor answers the flush with
// the text before the keys, and the keys' change comes right behind it. The change is newer:
// it stays the page's text and goes to be saved, instead of the flush's older answer taking
// its place and the server copy wiping it out unseen.
TEST_F(DocumentEditorPaneTest, KeysTypedWhileAnotherPersonsSaveArrivesAreKept)
{
    const Document document = stored(ada.account().userId);
    DocumentEditorPane& page = open(document);
    FakeHost& host = handshake(page);
    Document theirs = document;
    theirs.content = QStringLiteral("Theirs");
    theirs.contentSha256 = devbackend::documentRoutesContentHash(*theirs.content);
    theirs.updatedAt = document.updatedAt.plusMillis(10000);
    page.setDocument(theirs);
    ASSERT_TRUE(test::pumpUntil([&] { return !host.ofType("flush").isEmpty(); }));
    const std::string id = host.ofType("flush").last()["id"].get<std::string>();
    const QString before = page.session()->content();
    host.post(pageMessage("response",
                          Json::object({{"ok", true}, {"result", Json::object({{"markdown", before.toStdString()}})}}), id.c_str()),
              page.webEditor()->hostKey());
    host.post(pageMessage("change", Json::object({{"markdown", QString(before + QStringLiteral(" typed")).toStdString()}})),
              page.webEditor()->hostKey());
    test::drainEvents();
    ASSERT_TRUE(test::pumpUntil([&] { return page.session()->content() == before + QStringLiteral(" typed"); }))
        << page.session()->content().toStdString();
    test::drainEvents();
    EXPECT_EQ(page.session()->content(), before + QStringLiteral(" typed")) << "the keys were lost";
    EXPECT_TRUE(page.session()->hasUnsavedEdits());
}

TEST_F(DocumentEditorPaneTest, CtrlSSavesTheEditorsTextAndTakingLiveAwayOnlyFlushesIt)
{
    const Document document = stored(ada.account().userId);
    DocumentEditorPane& page = open(document);
    FakeHost& host = handshake(page);

    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.setFocus();
    QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier);
    answerFlush(page, host, "Typed then saved");
    ASSERT_TRUE(test::pumpUntil([&] { return storedContent() == QStringLiteral("Typed then saved"); }))
        << "saved at once, without the autosave's wait";

    const int patches = process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + kDocId, "PATCH").size();
    page.setLive(false);
    EXPECT_NE(page.webEditor(), nullptr) << "the running editor stays while it is flushed";
    answerFlush(page, host, "Typed, then evicted");
    ASSERT_TRUE(test::pumpUntil([&] { return page.readOnlyBody() != nullptr; }));
    EXPECT_EQ(page.webEditor(), nullptr);
    EXPECT_EQ(page.session()->content(), QStringLiteral("Typed, then evicted"));
    EXPECT_EQ(page.readOnlyBody()->markdown(), QStringLiteral("Typed, then evicted"));
    test::drainEvents();
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + kDocId, "PATCH").size(), patches)
        << "nothing is saved at once";

    page.setLive(true);
    FakeHost& again = handshake(page);
    EXPECT_EQ(again.ofType("init").last()["payload"]["markdown"], "Typed, then evicted");
}

TEST_F(DocumentEditorPaneTest, AnInsertFromChatWaitsForItsDocumentAndTheRight)
{
    auto& pending = window.state().read(pendingDocumentInsertProvider);
    const Json nodes = Json::array({Json{{"type", "liveChart"}}});
    pending.setState(PendingDocumentInsert{QStringLiteral("another"), nodes, QStringLiteral("Chart")});

    // Read-only: nothing inserted, and the user is told.
    const char* const readOnlyId = "41111111-2222-4333-8444-555555555555";
    DocumentEditorPane& readOnly = open(shownDocument(QStringLiteral("someone-else"), "Theirs", readOnlyId));
    EXPECT_TRUE(pending.state().has_value()) << "another document's insert stays pending";
    pending.setState(PendingDocumentInsert{QString::fromLatin1(readOnlyId), nodes, QStringLiteral("Chart")});
    EXPECT_FALSE(pending.state().has_value());
    ASSERT_FALSE(snacks.empty());
    EXPECT_EQ(snacks.back().text, QStringLiteral("Can't add the chart to a read-only document."));
    EXPECT_EQ(readOnly.editor()->queuedInserts(), 0);
    closePage(readOnly);

    // The owner's page takes it.
    DocumentEditorPane& owned = open(stored(ada.account().userId));
    pending.setState(PendingDocumentInsert{QString::fromLatin1(kDocId), nodes, QStringLiteral("Chart")});
    EXPECT_FALSE(pending.state().has_value());
    FakeHost& host = handshake(owned);
    ASSERT_TRUE(test::pumpUntil([&] { return !host.ofType("insertNodes").isEmpty(); }));
}

TEST_F(DocumentEditorPaneTest, ADraftOfTheDocumentShowsAboveItAndFilingItReloadsThePage)
{
    // Drafts are an alpha feature: the channel last known for the device.
    Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("alpha"));
    window.state().refresh(buildChannelProvider);
    Preferences::instance().remove(BuildChannelNotifier::prefsKey());
    const Document document = stored(ada.account().userId);
    devbackend::standInPutEntityDraft(process.backend()->store(),
                                      Json{{"id", "d1"},
                                           {"entity_id", std::string("DOC_") + kDocId},
                                           {"room_id", "r1"},
                                           {"summary", "Rewrites the plan"},
                                           {"changes", {{"content", "From the agent"}}},
                                           {"snapshot", {{"content", "From the agent"}}}});
    DocumentEditorPane& page = open(document);
    ASSERT_NE(page.bars().draftBanner(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return page.bars().draftBanner()->inputs().hasDraft; }));
    EXPECT_EQ(page.bars().draftBanner()->summaryText(), QStringLiteral("Rewrites the plan"));
    EXPECT_TRUE(page.bars().draftBanner()->inputs().canEdit) << "the owner may file it";

    Q_EMIT page.bars().draftBanner()->toggle()->draftChosen(false);
    ASSERT_TRUE(test::pumpUntil([&] { return page.session()->content() == QStringLiteral("From the agent"); }))
        << "the filed text reaches the page";
    EXPECT_EQ(storedContent(), QStringLiteral("From the agent"));
    EXPECT_TRUE(test::pumpUntil([&] { return page.bars().draftBanner()->isHidden(); }));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Without the web engine (as the test process runs), the page is the title over the read-only body.
class DocumentEditorPaneFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        const QString token = ada.account().accessToken;
        test::showProcessTokens([token]() -> std::optional<QString> { return token; });
    }
    void TearDown() override { test::hideProcessTokens(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(DocumentEditorPaneFallbackTest, TheTitleFieldEditsTheSharedTitleAndTheOpenEntry)
{
    Document document;
    document.id = QString::fromLatin1(kDocId);
    document.title = QStringLiteral("Plan");
    document.content = QStringLiteral("# Plan\n\nShip in May.");
    document.createdBy = ada.account().userId;
    window.state().read(openDocumentsProvider).open(document);

    DocumentEditorPaneInputs inputs;
    inputs.document = document;
    DocumentEditorPane first(window.state(), inputs);
    DocumentEditorPane second(window.state(), inputs);
    first.show();
    second.show();
    ASSERT_TRUE(test::pumpUntil([&] { return first.isEditable() && second.isEditable(); }));
    EXPECT_EQ(first.webEditor(), nullptr);
    ASSERT_NE(first.readOnlyBody(), nullptr);
    EXPECT_EQ(first.readOnlyBody()->markdown(), *document.content);
    ASSERT_NE(first.titleField(), nullptr);
    EXPECT_TRUE(first.titleField()->isEnabledForEditing());

    // The other page's field is not being typed in (a focused one waits until the user leaves it).
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    Q_EMIT first.titleField()->textEdited(QStringLiteral("Launch plan"));
    EXPECT_EQ(first.session()->title(), QStringLiteral("Launch plan"));
    EXPECT_EQ(second.title(), QStringLiteral("Launch plan")) << "the other page follows the shared title";
    EXPECT_EQ(second.titleField()->text(), QStringLiteral("Launch plan"));
    EXPECT_EQ(window.state().read(openDocumentsProvider).state().primary->document.title, QStringLiteral("Launch plan"));

    // A blank title is kept in the session but leaves the open entry's.
    Q_EMIT first.titleField()->textEdited(QStringLiteral("  "));
    EXPECT_EQ(first.session()->title(), QStringLiteral("  "));
    EXPECT_EQ(window.state().read(openDocumentsProvider).state().primary->document.title, QStringLiteral("Launch plan"));
}

// Keeps what the exports hand over instead of opening a panel.
class KeptShares final : public SystemShareSheet
{
public:
    QCoro::Task<void> share(SystemShareRequest request) override
    {
        shared.push_back(std::move(request));
        co_return;
    }
    std::vector<SystemShareRequest> shared;
};

TEST(DocumentPageHeaderRules, TitleTooltipAndUnreadReplies)
{
    EXPECT_EQ(documentHeaderTitle(QString()), QStringLiteral("Untitled"));
    EXPECT_EQ(documentHeaderTitle(QStringLiteral("   ")), QStringLiteral("Untitled"));
    EXPECT_EQ(documentHeaderTitle(QStringLiteral(" Plan")), QStringLiteral(" Plan"));
    EXPECT_EQ(documentDiscussionTooltip(0), QStringLiteral("Discussion"));
    EXPECT_EQ(documentDiscussionTooltip(1), QStringLiteral("Discussion (1 open comments)"));
    EXPECT_EQ(documentDiscussionTooltip(3), QStringLiteral("Discussion (3 open comments)"));

    ChatRoom discussion;
    discussion.id = QStringLiteral("room-doc");
    discussion.documentId = QStringLiteral("doc-1");
    discussion.unreadCount = 4;
    ChatRoom thread;
    thread.id = QStringLiteral("thread-1");
    thread.parentRoomId = QStringLiteral("room-doc");
    thread.unreadCount = 2;
    ChatRoom reply;
    reply.id = QStringLiteral("thread-2");
    reply.parentRoomId = QStringLiteral("thread-1");
    reply.rootRoomId = QStringLiteral("room-doc");
    reply.unreadCount = 1;
    ChatRoom elsewhere;
    elsewhere.id = QStringLiteral("room-other");
    elsewhere.documentId = QStringLiteral("doc-2");
    elsewhere.unreadCount = 9;
    EXPECT_EQ(documentDiscussionUnread({discussion, thread, reply, elsewhere}, QStringLiteral("doc-1")), 3)
        << "replies in the threads count, the room's own messages do not";
    EXPECT_EQ(documentDiscussionUnread({discussion, elsewhere}, QStringLiteral("doc-1")), 0);
    EXPECT_EQ(documentDiscussionUnread({thread, reply}, QStringLiteral("doc-1")), 0) << "no discussion room";
}

TEST_F(DocumentEditorPaneTest, AStoredPageHasItsHeaderInTheLinkedWorkFrame)
{
    DocumentEditorPane& page = open(stored(ada.account().userId));
    DocumentPageHeader* header = page.chrome().header();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(page.chrome().frame(), nullptr);
    EXPECT_EQ(page.chrome().frame()->header(), header) << "the header is the frame's 48-point header";
    EXPECT_EQ(header->shownTitle(), QStringLiteral("Plan"));
    EXPECT_NE(header->shareChip(), nullptr);
    EXPECT_NE(header->viewers(), nullptr);
    EXPECT_NE(header->saveIndicator(), nullptr);
    ASSERT_NE(header->historyButton(), nullptr) << "a desktop-wide page has the history button";
    ASSERT_NE(header->discussionButton(), nullptr);
    EXPECT_EQ(header->discussionButton()->accessibleName(), QStringLiteral("Discussion"));
    QStringList values;
    for (const DocumentPageHeader::MenuEntry& entry : header->menuEntries())
        values << (entry.value.isEmpty() ? entry.label : entry.value);
    EXPECT_EQ(values, (QStringList{QStringLiteral("Export"), QStringLiteral("md"), QStringLiteral("html"),
                                   QStringLiteral("txt"), QStringLiteral("pdf"), QStringLiteral("copy"),
                                   QStringLiteral("delete")}));
    EXPECT_TRUE(header->menuEntries().last().destructive);

    // A blank title reads "Untitled" in the header and stays blank in the page.
    page.session()->editTitle(QStringLiteral("  "));
    ASSERT_TRUE(test::pumpUntil([&] { return header->shownTitle() == QStringLiteral("Untitled"); }));
    EXPECT_EQ(page.title(), QStringLiteral("  "));

    // A narrow window moves version history into the menu.
    page.resize(600, 600);
    ASSERT_TRUE(test::pumpUntil([&] { return header->historyButton() == nullptr; }));
    ASSERT_FALSE(header->menuEntries().isEmpty());
    EXPECT_EQ(header->menuEntries().first().value, QStringLiteral("history"));
}

TEST_F(DocumentEditorPaneTest, ALocalPageHasOnlyTheExportsAndAnEmbeddedPageNoHeader)
{
    DocumentEditorPane& local = open(shownDocument(ada.account().userId, "Draft", "local-notes"));
    ASSERT_NE(local.chrome().header(), nullptr);
    EXPECT_EQ(local.chrome().header()->shareChip(), nullptr);
    EXPECT_EQ(local.chrome().header()->discussionButton(), nullptr);
    EXPECT_EQ(local.chrome().header()->historyButton(), nullptr);
    EXPECT_EQ(local.chrome().header()->menuEntries().size(), 5) << "the label and four exports";

    DocumentEditorPaneInputs inputs;
    inputs.document = stored(ada.account().userId);
    inputs.embedded = true;
    DocumentEditorPane embedded(window.state(), std::move(inputs));
    EXPECT_EQ(embedded.chrome().header(), nullptr);
    EXPECT_EQ(embedded.chrome().frame(), nullptr);
}

TEST_F(DocumentEditorPaneTest, TheDiscussionButtonCountsOpenCommentsAndUnreadReplies)
{
    DocumentEditorPane& page = open(stored(ada.account().userId));
    DocumentPageHeader& header = *page.chrome().header();
    DocCommentThread open;
    open.id = QStringLiteral("thread-a");
    window.state().read(docCommentsProvider(QString::fromLatin1(kDocId))).add(open);
    ASSERT_TRUE(test::pumpUntil([&] { return header.openComments() == 1; }));
    ASSERT_NE(header.discussionButton(), nullptr);
    EXPECT_EQ(header.discussionButton()->accessibleName(), QStringLiteral("Discussion (1 open comments)"));

    ChatRoom discussion;
    discussion.id = QStringLiteral("room-doc");
    discussion.documentId = QString::fromLatin1(kDocId);
    discussion.unreadCount = 5;
    window.state().read(roomsNotifierProvider).setRooms({discussion});
    test::drainEvents();
    EXPECT_EQ(header.unreadMarker(), nullptr) << "the room's own unread messages show no marker";
    ChatRoom thread;
    thread.id = QStringLiteral("room-thread");
    thread.parentRoomId = discussion.id;
    thread.unreadCount = 2;
    window.state().read(roomsNotifierProvider).setRooms({discussion, thread});
    ASSERT_TRUE(test::pumpUntil([&] { return header.unreadMarker() != nullptr; }));
    EXPECT_EQ(header.unread(), 2);
}

TEST_F(DocumentEditorPaneTest, ACollectionPageReadsAsItsTextThenItsOverviewInOneColumn)
{
    Document collection = stored(ada.account().userId, "How the team works");
    collection.kind = QStringLiteral("collection");
    DocumentEditorPane& page = open(collection);
    ASSERT_NE(page.overviewArea().overviewBody(), nullptr);
    ASSERT_NE(page.overviewArea().collectionOverview(), nullptr);
    EXPECT_EQ(page.overviewArea().collectionOverview()->objectName(), QStringLiteral("overview-") + QString::fromLatin1(kDocId));
    // The text stands inside the overview's column, above the overview, and does not scroll apart.
    QWidget* text = page.readOnlyBody() ? static_cast<QWidget*>(page.readOnlyBody()) : page.webEditor();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(page.overviewArea().overviewBody()->isAncestorOf(text));
    EXPECT_LT(text->mapTo(page.overviewArea().overviewBody(), QPoint()).y(),
              page.overviewArea().collectionOverview()->mapTo(page.overviewArea().overviewBody(), QPoint()).y());
    // Its title is a field of its own at the top of the column, and the editor shows none.
    EntityTitleField* title = page.titleField();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(page.overviewArea().overviewBody()->isAncestorOf(title));
    EXPECT_LT(title->mapTo(page.overviewArea().overviewBody(), QPoint()).y(), text->mapTo(page.overviewArea().overviewBody(), QPoint()).y());
    EXPECT_EQ(title->text(), QStringLiteral("Plan"));
    EXPECT_TRUE(title->isEnabledForEditing());
    ASSERT_NE(page.webEditor(), nullptr);
    EXPECT_FALSE(page.webEditor()->config().title.has_value()) << "no second title inside the editor";
    EXPECT_FALSE(page.webEditor()->config().onTitleChanged);
    // Typing there edits the page's shared title, which the autosave writes like any other edit.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    Q_EMIT title->textEdited(QStringLiteral("How the team works"));
    EXPECT_EQ(page.session()->title(), QStringLiteral("How the team works"));
    EXPECT_EQ(page.title(), QStringLiteral("How the team works"));
    test::waitForTask(page.session()->saveNow());
    const std::optional<Json> saved = devbackend::documentRoutesRead(process.backend()->store(), QString::fromLatin1(kDocId));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->value("title", std::string()), "How the team works") << "saved with the page's text";
    // A coding agent's session filed as a collection: its strip follows the header, above the text.
    Document sessionCollection = collection;
    sessionCollection.metadata = Json{{"kind", "claude_session"}};
    DocumentEditorPane& agent = open(sessionCollection);
    auto* strip = agent.findChild<ClaudeSessionPanel*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(agent.overviewArea().overviewBody(), nullptr);
    EXPECT_TRUE(agent.overviewArea().overviewBody()->isAncestorOf(strip));
    QWidget* stripHolder = strip->parentWidget();
    QWidget* agentText = agent.readOnlyBody() ? static_cast<QWidget*>(agent.readOnlyBody()) : agent.webEditor();
    ASSERT_EQ(stripHolder->parentWidget(), agentText->parentWidget());
    const QLayout* overviewColumn = stripHolder->parentWidget()->layout();
    EXPECT_LT(overviewColumn->indexOf(agent.titleField()->parentWidget()), overviewColumn->indexOf(stripHolder));
    EXPECT_LT(overviewColumn->indexOf(stripHolder), overviewColumn->indexOf(agentText));
    // A plain page has none.
    DocumentEditorPane& plain = open(shownDocument(ada.account().userId, "Notes", "local-notes"));
    EXPECT_EQ(plain.overviewArea().overviewBody(), nullptr);
}

TEST_F(DocumentEditorPaneTest, ExportingRightAfterTypingTakesTheTypedText)
{
    QTemporaryDir folder;
    KeptShares shares;
    DocumentEditorPaneInputs inputs;
    inputs.document = stored(ada.account().userId);
    inputs.exportDeps.shareSheet = &shares;
    inputs.exportDeps.folder = folder.path();
    pages.push_back(std::make_unique<DocumentEditorPane>(window.state(), std::move(inputs)));
    DocumentEditorPane& page = *pages.back();
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return page.isReady(); }));
    FakeHost& host = handshake(page);
    host.post(pageMessage("change", Json::object({{"markdown", "Typed just now"}})), page.webEditor()->hostKey());
    page.chrome().header()->runEntry(QStringLiteral("md"));
    ASSERT_TRUE(test::pumpUntil([&] { return !shares.shared.empty(); }));
    ASSERT_EQ(shares.shared.front().files.size(), 1);
    QFile file(shares.shared.front().files.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("Typed just now"));
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral("Plan.md")));
}

TEST_F(DocumentEditorPaneTest, TheHistoryDocksFromItsWidthAndAPreviewReplacesTheBody)
{
    DocumentEditorPane& page = open(stored(ada.account().userId));
    handshake(page);
    page.versions().toggleHistory();
    ASSERT_TRUE(page.versions().historyShown());
    ASSERT_NE(page.versions().historyPanel(), nullptr);
    EXPECT_EQ(page.versions().historyPanel()->entityKey(), QStringLiteral("DOC_") + QString::fromLatin1(kDocId));
    EXPECT_FALSE(page.chrome().frame()->columnState().available) << "no linked work while the history is open";

    const PaneWidthNotifier& widths = window.state().read(paneWidthProvider);
    const int dockFrom = static_cast<int>(widths.widthFor(PaneWidth::sidePanel(), 1600, false))
                         + DocumentPageHistory::kHistoryDockExtra;
    ASSERT_EQ(static_cast<int>(widths.widthFor(PaneWidth::sidePanel(), dockFrom - 1, false))
                  + DocumentPageHistory::kHistoryDockExtra,
              dockFrom);
    page.resize(dockFrom - 1, 700);
    ASSERT_TRUE(test::pumpUntil([&] { return page.pageColumn()->width() == 0 || page.pageColumn()->isHidden(); }));
    EXPECT_FALSE(page.versions().historyDocked()) << "just under the width the history takes the body's place";
    page.resize(dockFrom, 700);
    ASSERT_TRUE(test::pumpUntil([&] { return page.versions().historyDocked(); }));
    EXPECT_FALSE(page.pageColumn()->isHidden());
    // Dragging the docked panel's edge moves its width while the drag runs.
    auto* historyPane = page.findChild<QWidget*>(QStringLiteral("document-page-history-pane"));
    ASSERT_NE(historyPane, nullptr);
    const int docked = historyPane->width();
    window.state().read(paneWidthProvider).setDragWidth(PaneWidth::sidePanel(), docked - 24, page.window()->width());
    EXPECT_EQ(historyPane->width(), docked - 24);
    window.state().read(paneWidthProvider).setDragWidth(PaneWidth::sidePanel(), std::nullopt, page.window()->width());
    EXPECT_EQ(historyPane->width(), docked);

    HistoryEntry entry;
    entry.id = QStringLiteral("entry-7");
    entry.versionNumber = 3;
    entry.snapshot = Json{{"title", "Old plan"}, {"content", "Old text"}};
    page.versions().setPreview(entry);
    ASSERT_NE(page.versions().previewBody(), nullptr);
    EXPECT_EQ(page.versions().previewBody()->objectName(), QStringLiteral("preview-entry-7"));
    auto* previewView = dynamic_cast<WebEditorView*>(page.versions().previewBody());
    ASSERT_NE(previewView, nullptr);
    EXPECT_FALSE(previewView->config().editable);
    EXPECT_EQ(previewView->config().features, EditorFeatures{});
    EXPECT_TRUE(page.webEditor()->isHidden()) << "the version replaces the editor";
    if (page.bars().draftBanner())
        EXPECT_FALSE(page.bars().draftBanner()->isVisible());
    ASSERT_NE(page.versions().previewBanner(), nullptr);
    auto* text = page.versions().previewBanner()->findChild<QLabel*>(QStringLiteral("document-preview-banner-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Viewing version 3"));
    EXPECT_EQ(page.chrome().header()->shownTitle(), QStringLiteral("Old plan"));
    EXPECT_EQ(page.chrome().header()->shareChip(), nullptr) << "a snapshot shows no sharing";
    EXPECT_EQ(page.chrome().header()->saveIndicator(), nullptr);
    EXPECT_NE(page.chrome().header()->historyButton(), nullptr);

    auto* back = page.versions().previewBanner()->findChild<AppButton*>(QStringLiteral("document-preview-back"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !page.versions().preview().has_value(); }));
    EXPECT_FALSE(page.webEditor()->isHidden());

    // Closing the history also ends a preview.
    page.versions().setPreview(entry);
    page.versions().toggleHistory();
    EXPECT_FALSE(page.versions().preview().has_value());
    EXPECT_EQ(page.versions().historyPanel(), nullptr);
}

TEST_F(DocumentEditorPaneTest, EachCompletedSaveReloadsTheOpenHistory)
{
    DocumentEditorPane& page = open(stored(ada.account().userId));
    page.versions().toggleHistory();
    const int before = page.versions().historyEpoch();
    page.session()->editContent(QStringLiteral("A new version"), nullptr);
    auto saving = page.session()->saveNow();
    test::waitForTask(std::move(saving));
    ASSERT_TRUE(test::pumpUntil([&] { return page.versions().historyEpoch() == before + 1; }));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(DocumentEditorPaneTest, TheCodingSessionPanelStandsInThePageColumnAndTakesNoSpaceOnOtherPages)
{
    Document session = stored(ada.account().userId);
    session.metadata = Json{{"kind", "claude_session"}, {"session", {{"client", "Codex"}}}};
    DocumentEditorPane& page = open(session);
    auto* panel = page.findChild<ClaudeSessionPanel*>();
    ASSERT_NE(panel, nullptr);
    // It stands in the page's column (in a holder that goes with the body), above the body;
    // whether it shows is the feature's (its own tests).
    QWidget* holder = panel->parentWidget();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->parentWidget(), nullptr);
    EXPECT_EQ(holder->parentWidget()->objectName(), QStringLiteral("document-page-column"));
    auto* column = static_cast<QVBoxLayout*>(holder->parentWidget()->layout());
    EXPECT_LT(column->indexOf(holder), column->indexOf(page.readOnlyBody() ? static_cast<QWidget*>(page.readOnlyBody())
                                                                            : page.webEditor()));
    // An old version stands alone, without the agent's panel.
    HistoryEntry entry;
    entry.id = QStringLiteral("entry-1");
    entry.versionNumber = 1;
    page.versions().toggleHistory();
    page.versions().setPreview(entry);
    EXPECT_TRUE(holder->isHidden());
    page.versions().toggleHistory();
    EXPECT_FALSE(holder->isHidden());

    DocumentEditorPane& plain = open(stored(ada.account().userId));
    auto* none = plain.findChild<ClaudeSessionPanel*>();
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->showsStrip());
    EXPECT_EQ(none->sizeHint(), QSize(0, 0));
}

TEST_F(DocumentEditorPaneTest, AReportsScreenshotsStandUnderItsOwnBodyAtMostAThirdOfTheWindowHigh)
{
    Document report = stored(ada.account().userId);
    report.metadata = Json{{"kind", "browser_qa_report"},
                           {"screenshots", Json::array({{{"url", "https://cdn.example/qa/1.png"}}})}};
    DocumentEditorPane& page = open(report);
    handshake(page);
    ASSERT_NE(page.overviewArea().evidenceGallery(), nullptr);
    QWidget* area = page.overviewArea().evidenceArea();
    ASSERT_NE(area, nullptr);
    auto* column = static_cast<QVBoxLayout*>(page.pageColumn()->layout());
    EXPECT_GT(column->indexOf(area), column->indexOf(page.webEditor())) << "under the editor, not above it";
    EXPECT_EQ(column->stretch(column->indexOf(page.webEditor())), 1) << "the body fills the rest";
    EXPECT_EQ(area->maximumHeight(), static_cast<int>(600 * DocumentPageOverview::kEvidenceHeightShare));
    page.resize(800, 1000);
    ASSERT_TRUE(test::pumpUntil([&] { return area->maximumHeight() == 350; }));
    if (page.overviewArea().evidenceGallery()->isHidden())
        EXPECT_EQ(area->sizeHint().height(), 0) << "a gallery with nothing to show takes no room";

    // An old version stands alone; back to editing brings the evidence back under the editor.
    HistoryEntry entry;
    entry.id = QStringLiteral("entry-2");
    entry.versionNumber = 2;
    entry.snapshot = Json{{"title", "Old"}, {"content", "Old text"}};
    page.versions().toggleHistory();
    page.versions().setPreview(entry);
    EXPECT_TRUE(area->isHidden());
    page.versions().setPreview(std::nullopt);
    EXPECT_FALSE(area->isHidden());
    EXPECT_EQ(page.versions().previewBody(), nullptr);
}

TEST_F(DocumentEditorPaneTest, APageThatIsNoReportHasNoEvidence)
{
    Document plain = stored(ada.account().userId);
    // Screenshots without the report kind are not a report's evidence.
    plain.metadata = Json{{"screenshots", Json::array({{{"url", "https://cdn.example/qa/1.png"}}})}};
    DocumentEditorPane& page = open(plain);
    EXPECT_EQ(page.overviewArea().evidenceGallery(), nullptr);
    EXPECT_EQ(page.overviewArea().evidenceArea(), nullptr);
    EXPECT_EQ(page.findChild<QaEvidenceGallery*>(), nullptr);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// The bars above a page's body and the draft in its place.
class DocumentPageBarsTest : public DocumentEditorPaneTest
{
protected:
    // A row of the stand-in, as stored() writes it, with the given extra fields.
    Document storedRow(const char* id, const QString& owner, const QString& teamId, Json extra = Json::object(),
                       const char* title = "Plan", const char* content = "First")
    {
        Json row{{"id", id},
                 {"title", title},
                 {"content", content},
                 {"content_sha256", devbackend::documentRoutesContentHash(QString::fromLatin1(content)).toStdString()},
                 {"team_id", teamId.toStdString()},
                 {"user_id", owner.toStdString()},
                 {"created_by", owner.toStdString()},
                 {"created_at", devbackend::isoFromMicros(process.clock().now().micros()).toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, row);
        devbackend::documentRoutesIndex(store, teamId, QString::fromLatin1(id));
        return Document::fromJson(row, process.clock().now());
    }
    void shareWithAda(const char* documentId, const char* permission)
    {
        process.backend()->store().putShareGrant(Json{{"id", std::string("grant-") + documentId},
                                                      {"resource_type", "document"},
                                                      {"resource_id", documentId},
                                                      {"target_type", "user"},
                                                      {"target_id", ada.account().userId.toStdString()},
                                                      {"permission", permission}});
    }
    void useDrafts()
    {
        Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("alpha"));
        window.state().refresh(buildChannelProvider);
        Preferences::instance().remove(BuildChannelNotifier::prefsKey());
    }
    static QString noteOf(const DocumentSourceBar& bar)
    {
        auto* note = dynamic_cast<ClampedText*>(bar.label()->noteWidget());
        return note ? note->text() : QString();
    }
    qsizetype copiesAsked(const QString& id)
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/documents/") + id + QStringLiteral("/save-copy")).size();
    }

    QString bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob")).userId;
};

TEST_F(DocumentPageBarsTest, AViewOnlyPageSavesACopyOnceAndThenOpensIt)
{
    const QString bobTeam = process.backend()->createTeam(QStringLiteral("Bob's"), QStringLiteral("company"), bob);
    const char* const id = "7a1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6";
    const Document theirs = storedRow(id, bob, bobTeam);
    shareWithAda(id, "view");
    test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(team));
    ASSERT_EQ(window.state().read(activeWorkspaceTeamIdProvider).state(), std::optional<QString>(team));

    DocumentEditorPane& page = open(theirs);
    EXPECT_EQ(page.canEdit(), std::optional<bool>(false));
    ASSERT_NE(page.bars().readOnlyBanner(), nullptr);
    EXPECT_EQ(page.bars().sourceBar(), nullptr);
    DocumentReadOnlyBanner& banner = *page.bars().readOnlyBanner();
    EXPECT_EQ(banner.actionButton()->label(), DocumentReadOnlyBanner::kSave);

    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !snacks.empty(); }));
    EXPECT_EQ(snacks.back().text, DocumentPageBars::kSavedCopy);
    EXPECT_EQ(snacks.back().tone, SnackBarTone::success);
    // The list holds the copy now, so the banner offers it.
    ASSERT_TRUE(test::pumpUntil([&] { return banner.actionButton()->label() == DocumentReadOnlyBanner::kOpenCopy; }));
    ASSERT_TRUE(page.bars().savedCopy().has_value());
    EXPECT_EQ(page.bars().savedCopy()->sourceDocumentId, std::optional<QString>(QString::fromLatin1(id)));
    EXPECT_FALSE(page.bars().savingCopy());
    EXPECT_EQ(copiesAsked(QString::fromLatin1(id)), 1);

    // Opening the copy asks the server for nothing.
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(copiesAsked(QString::fromLatin1(id)), 1);

    // The server already holds the copy although the list forgot it.
    window.state().read(allDocumentsProvider).removeDocumentOptimistic(page.bars().savedCopy()->id);
    ASSERT_TRUE(test::pumpUntil([&] { return banner.actionButton()->label() == DocumentReadOnlyBanner::kSave; }));
    snacks.clear();
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !snacks.empty(); }));
    EXPECT_EQ(snacks.back().text, DocumentPageBars::kAlreadySaved);
    EXPECT_TRUE(test::pumpUntil([&] { return banner.actionButton()->label() == DocumentReadOnlyBanner::kOpenCopy; }))
        << "the answer's copy joins the list";

    // A page the server no longer has.
    const Document gone = shownDocument(bob, "Gone", "8a1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6");
    DocumentEditorPane& lost = open(gone);
    ASSERT_NE(lost.bars().readOnlyBanner(), nullptr);
    snacks.clear();
    QTest::mouseClick(lost.bars().readOnlyBanner()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !snacks.empty(); }));
    EXPECT_EQ(snacks.back().text, DocumentPageBars::kSaveCopyFailed);
    EXPECT_EQ(snacks.back().durationMs, 4000);
    EXPECT_EQ(lost.bars().readOnlyBanner()->actionButton()->label(), DocumentReadOnlyBanner::kSave);
    EXPECT_FALSE(lost.bars().savingCopy());

    // Whoever may edit sees no such banner.
    shareWithAda(id, "edit");
    DocumentEditorPane& editor = open(theirs);
    // The right cached from the first page holds until the server's answer.
    ASSERT_TRUE(test::pumpUntil([&] { return editor.canEdit() == std::optional<bool>(true); }));
    EXPECT_EQ(editor.bars().readOnlyBanner(), nullptr);
}

TEST_F(DocumentPageBarsTest, AMirroredCopyRefreshesFromItsSourceUntilTheSourceRemovesIt)
{
    const char* const id = "9a1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6";
    const Document mirror = storedRow(id, ada.account().userId, team,
                                      Json{{"category", "Notion"}, {"external_url", "https://www.notion.so/plan-9"}});
    DocumentEditorPane& page = open(mirror);
    FakeHost& host = handshake(page);
    ASSERT_NE(page.bars().sourceBar(), nullptr);
    EXPECT_EQ(page.bars().vendorPageBar(), nullptr);
    EXPECT_EQ(page.bars().readOnlyBanner(), nullptr) << "the owner may edit; the bar says it is a copy";
    EXPECT_EQ(noteOf(*page.bars().sourceBar()), QStringLiteral("Read-only copy"));
    ASSERT_NE(page.bars().sourceBar()->refreshButton(), nullptr);
    EXPECT_EQ(page.bars().sourceBar()->refreshTooltip(), QStringLiteral("Refresh from Notion"));

    devbackend::standInSetImportSource(process.backend()->store(), QString::fromLatin1(id),
                                       Json{{"title", "Plan, revised"}, {"content", "From Notion"}});
    QTest::mouseClick(page.bars().sourceBar()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return page.title() == QStringLiteral("Plan, revised") && !page.bars().refreshing(); }));
    EXPECT_EQ(contentsSentTo(host).last(), QStringLiteral("From Notion"));
    EXPECT_EQ(page.document().content, std::optional<QString>(QStringLiteral("From Notion")));
    EXPECT_TRUE(snacks.empty());

    devbackend::standInSetImportSource(process.backend()->store(), QString::fromLatin1(id), Json{{"removed", true}});
    const qsizetype sent = contentsSentTo(host).size();
    QTest::mouseClick(page.bars().sourceBar()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return page.bars().sourceGone(); }));
    ASSERT_FALSE(snacks.empty());
    EXPECT_EQ(snacks.back().text, QStringLiteral("This file is no longer in Notion, so its copy went to the trash."));
    EXPECT_EQ(snacks.back().tone, SnackBarTone::failure);
    EXPECT_EQ(noteOf(*page.bars().sourceBar()), QStringLiteral("Removed from Notion. This copy is in the trash."));
    EXPECT_EQ(page.bars().sourceBar()->refreshButton(), nullptr);
    EXPECT_EQ(page.bars().sourceBar()->label()->openButton(), nullptr);
    EXPECT_EQ(contentsSentTo(host).size(), sent) << "the editor keeps its text";

    // Someone else's mirror has no refresh; a page written back to Notion has its own bar.
    const Document theirs = storedRow("9b1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6", bob, team, Json{{"category", "Notion"}});
    DocumentEditorPane& other = open(theirs);
    ASSERT_NE(other.bars().sourceBar(), nullptr);
    EXPECT_EQ(other.bars().sourceBar()->refreshButton(), nullptr);
    EXPECT_EQ(noteOf(*other.bars().sourceBar()), QStringLiteral("Read-only copy"));
    const Document written = storedRow(
        "9c1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6", ada.account().userId, team,
        Json{{"metadata", {{"vendor_page", {{"vendor", "notion"}, {"page_id", "p-1"}, {"url", "https://www.notion.so/p-1"}}}}}});
    DocumentEditorPane& back = open(written);
    EXPECT_EQ(back.bars().sourceBar(), nullptr);
    ASSERT_NE(back.bars().vendorPageBar(), nullptr);
    auto* note = dynamic_cast<ClampedText*>(back.bars().vendorPageBar()->noteWidget());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), documentVendorPageText());
}

TEST_F(DocumentPageBarsTest, APendingDraftTakesTheBodysPlaceUnlessTheLiveVersionOrAnOldOneIsShown)
{
    useDrafts();
    const Document document = stored(ada.account().userId);
    devbackend::standInPutEntityDraft(process.backend()->store(),
                                      Json{{"id", "d1"},
                                           {"entity_id", std::string("DOC_") + kDocId},
                                           {"room_id", "r1"},
                                           {"summary", "Rewrites the plan"},
                                           {"changes", {{"content", "From the agent"}}},
                                           {"snapshot", {{"content", "From the agent"}}}});
    DocumentEditorPane& page = open(document);
    handshake(page);
    ASSERT_TRUE(test::pumpUntil([&] { return page.bars().draftBody() != nullptr; }));
    EntityDraftDocumentBody& body = *page.bars().draftBody();
    EXPECT_EQ(body.objectName(), QStringLiteral("draft-body-d1"));
    EXPECT_TRUE(body.config().editable);
    EXPECT_TRUE(body.config().toolbar);
    EXPECT_FALSE(body.isHidden());
    EXPECT_TRUE(page.webEditor()->isHidden()) << "the draft stands in the editor's place";

    EntityDraftsNotifier& drafts = window.state().read(entityDraftsProvider(QStringLiteral("DOC_") + kDocId));
    drafts.showLive(true);
    ASSERT_TRUE(test::pumpUntil([&] { return page.bars().draftBody() == nullptr; }));
    EXPECT_FALSE(page.webEditor()->isHidden());
    drafts.showLive(false);
    ASSERT_TRUE(test::pumpUntil([&] { return page.bars().draftBody() != nullptr; }));

    // An old version replaces the draft too, and hides every bar but its own.
    HistoryEntry entry;
    entry.id = QStringLiteral("entry-2");
    entry.versionNumber = 2;
    entry.snapshot = Json{{"title", "Plan"}, {"content", "Older"}};
    page.versions().setPreview(entry);
    test::drainEvents();
    ASSERT_NE(page.versions().previewBody(), nullptr);
    EXPECT_TRUE(page.bars().draftBody()->isHidden());
    EXPECT_TRUE(page.webEditor()->isHidden());
    EXPECT_FALSE(page.bars().draftBanner()->isVisible());
    EXPECT_FALSE(page.versions().previewBanner()->isHidden());
    page.versions().setPreview(std::nullopt);
    test::drainEvents();
    EXPECT_FALSE(page.bars().draftBody()->isHidden());
    EXPECT_TRUE(page.bars().draftBanner()->isVisible());
    EXPECT_TRUE(page.webEditor()->isHidden());
}

TEST_F(DocumentPageBarsTest, ManyScreenshotsScrollWithinTheirShareOfTheWindowUnderTheBody)
{
    Json screenshots = Json::array();
    for (int i = 0; i < 12; ++i)
        screenshots.push_back({{"url", "https://cdn.example/qa/" + std::to_string(i) + ".png"},
                               {"test_name", "Checkout step " + std::to_string(i / 2)},
                               {"step_description", "Step " + std::to_string(i)}});
    const Document report = storedRow(kDocId, ada.account().userId, team,
                                      Json{{"metadata", {{"kind", "browser_qa_report"}, {"screenshots", screenshots}}}});
    // Where the feature may be used; the pictures come from here, never from the web.
    StateContainer scope(window.state(),
                         {featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                              return ComputedNotifier<FeaturePolicyDecision>::create(
                                  c, [](Watch&) { return FeaturePolicyDecision::open(); });
                          }),
                          qaEvidenceVisibleProvider.inScope()});
    DocumentEditorPaneInputs inputs;
    inputs.document = report;
    DocumentEditorPane page(scope, std::move(inputs));
    ASSERT_NE(page.overviewArea().evidenceGallery(), nullptr);
    page.overviewArea().evidenceGallery()->setImageSource([](QString, int width) -> QCoro::Task<QImage> {
        QImage image(width > 0 ? width : 320, 90, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        co_return image;
    });
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return page.overviewArea().evidenceGallery()->thumbnails().size() == 12; }));
    auto* area = dynamic_cast<QScrollArea*>(page.overviewArea().evidenceArea());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return area->height() == 210; })) << area->height();
    EXPECT_GT(area->widget()->sizeHint().height(), 210) << "the strips would be taller than their share";
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    EXPECT_GT(page.readOnlyBody() ? page.readOnlyBody()->height() : page.webEditor()->height(), 200)
        << "the body keeps the rest of the page";
}

TEST_F(DocumentPageBarsTest, AProcessPageHasItsBandUnderTheTitleUntilAnOldVersionIsShown)
{
    useDrafts(); // the alpha channel, where processes are on
    const Document process = storedRow("ba1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6", ada.account().userId, team,
                                       Json{{"kind", "process"}}, "Release process", "1. Cut the branch");
    DocumentEditorPane& page = open(process);
    ASSERT_NE(page.bars().processPanel(), nullptr);
    EXPECT_TRUE(page.pageColumn()->isAncestorOf(page.bars().processPanel()));
    ASSERT_TRUE(test::pumpUntil([&] { return !page.bars().processPanel()->isHidden(); }));
    HistoryEntry entry;
    entry.id = QStringLiteral("entry-1");
    entry.versionNumber = 1;
    page.versions().setPreview(entry);
    EXPECT_FALSE(page.bars().processPanel()->isVisible());
    page.versions().setPreview(std::nullopt);
    test::drainEvents();
    EXPECT_TRUE(page.bars().processPanel()->isVisible());

    DocumentEditorPane& plain = open(stored(ada.account().userId));
    EXPECT_EQ(plain.bars().processPanel(), nullptr);
    for (QWidget* child : plain.findChildren<QWidget*>())
        EXPECT_EQ(dynamic_cast<ProcessDocumentPanel*>(child), nullptr);
}

TEST_F(DocumentPageBarsTest, AProcessPageWithPagesUnderItHoldsItsBandInsideTheOverview)
{
    useDrafts(); // the alpha channel, where processes are on
    const char* processId = "c4e1a2b3-5d6f-4a7b-8c9d-0e1f2a3b4c5d";
    const Document process = storedRow(processId, ada.account().userId, team, Json{{"kind", "process"}},
                                       "Release process", "1. Cut the branch");
    storedRow("d5f2b3c4-6e7a-4b8c-9d0e-1f2a3b4c5d6e", ada.account().userId, team, Json{{"parent_id", processId}},
              "Branch checklist");
    test::waitForTask(window.state().read(libraryTreeProvider).loadLevel(library_keys::rootLevelKey(LibraryLens::mine)));
    ASSERT_TRUE(hasDocumentOverview(window.state(), process));

    DocumentEditorPane& page = open(process);
    ASSERT_NE(page.overviewArea().overviewBody(), nullptr);
    ASSERT_NE(page.bars().processPanel(), nullptr);
    EXPECT_TRUE(page.overviewArea().overviewBody()->isAncestorOf(page.bars().processPanel())) << "in the overview's column";
    ASSERT_TRUE(test::pumpUntil([&] { return !page.bars().processPanel()->isHidden(); }));
    ASSERT_NE(page.titleField(), nullptr);
    const auto top = [&](QWidget* w) { return w->mapTo(page.overviewArea().overviewBody(), QPoint()).y(); };
    EXPECT_LT(top(page.titleField()), top(page.bars().processPanel()));
    ASSERT_NE(page.overviewArea().collectionOverview(), nullptr);
    EXPECT_LT(top(page.bars().processPanel()), top(page.overviewArea().collectionOverview()));
    int panels = 0;
    for (QWidget* child : page.findChildren<QWidget*>())
        panels += dynamic_cast<ProcessDocumentPanel*>(child) != nullptr;
    EXPECT_EQ(panels, 1) << "none stays under the bars";
}

TEST_F(DocumentPageBarsTest, AFreshSavedPageFindsItsDuplicateMergesIntoItAndUndoesTheMerge)
{
    const Document document = storedRow(kDocId, ada.account().userId, team, Json::object(), "Launch plan", "Ours");
    storedRow("aa1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6", ada.account().userId, team, Json::object(), "Launch plan",
              "Theirs");
    DocumentEditorPane& page = open(document);
    handshake(page);
    ASSERT_NE(page.bars().duplicateBanner(), nullptr);
    const auto similarAsked = [&] { return process.backend()->requestsTo(QStringLiteral("/api/v1/documents/similar")).size(); };
    test::drainEvents();
    EXPECT_EQ(similarAsked(), 0) << "not before the page is saved";

    page.session()->editContent(QStringLiteral("Ours, longer"), nullptr);
    test::waitForTask(page.session()->saveNow());
    ASSERT_TRUE(test::pumpUntil([&] { return page.bars().duplicateBanner()->match().has_value(); }));
    EXPECT_EQ(page.bars().duplicateBanner()->match()->documentId, QStringLiteral("aa1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6"));
    EXPECT_FALSE(page.bars().duplicateBanner()->isHidden());
    test::waitForTask(page.session()->saveNow());
    test::drainEvents();
    EXPECT_EQ(similarAsked(), 1) << "one search per page";

    QTest::mouseClick(page.bars().duplicateBanner()->view()->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !snacks.empty() && snacks.back().text.startsWith(QStringLiteral("Merged into"));
    }));
    EXPECT_EQ(snacks.back().text, QStringLiteral("Merged into \"Launch plan\". This page is archived."));
    std::optional<Json> merged = devbackend::documentRoutesRead(process.backend()->store(), QString::fromLatin1(kDocId));
    ASSERT_TRUE(merged.has_value());
    EXPECT_TRUE((*merged)["metadata"].contains("merged_into"));

    snacks.back().onAction();
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Json> row = devbackend::documentRoutesRead(process.backend()->store(), QString::fromLatin1(kDocId));
        return row && !(*row)["metadata"].contains("merged_into");
    }));
    EXPECT_TRUE(test::pumpUntil([&] {
        return window.state().read(openDocumentsProvider).find(QString::fromLatin1(kDocId)).has_value();
    })) << "the page opens again";

    // The meeting notepad's embedded page has none of the page's bars.
    DocumentEditorPaneInputs inputs;
    inputs.document = document;
    inputs.embedded = true;
    pages.push_back(std::make_unique<DocumentEditorPane>(window.state(), std::move(inputs)));
    DocumentEditorPane& embedded = *pages.back();
    EXPECT_EQ(embedded.bars().duplicateBanner(), nullptr);
    EXPECT_EQ(embedded.bars().readOnlyBanner(), nullptr);
    EXPECT_EQ(embedded.bars().sourceBar(), nullptr);
    EXPECT_EQ(embedded.bars().draftBody(), nullptr);
}

} // namespace
} // namespace tolvik
