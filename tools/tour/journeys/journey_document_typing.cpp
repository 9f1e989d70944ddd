// A new page typed as a person types it: the Library reached from the rail, its "+" pressed, the
// title typed where the caret already is, Return into the text, then a heading, three list items
// and two paragraphs at 40 keys a second into the web editor; the stand-in's store must hold the
// page once, every block in the order typed. Then a seeded page, "On-call runbook", opened by
// clicking its row in the Library (its folder unfolded first), takes a heading, three list items
// and two paragraphs typed at its end as fast; the stand-in stores them once, in order, after the
// seeded text, and a second client (Ada's, with the page open in its own web editor and left
// alone) comes to show the same text. Neither opening writes the page: no PATCH of it before the
// first key, and the first client's save is taken, not refused. Then Ada types a line at the end,
// which the first client's page shows without a reload and the store keeps after both. Its "Who
// can open this" menu opens over the editor and is what shows under its heading. Needs the web
// editor (TOLVIK_WEB_EDITOR=on).
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/document_editor/web_editor_controller.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "services/documents/document_editor_session.h"
#include "store.h"
#include "screens/sharing/share_chip.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/library/library_row_view.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>

#include <qcoro/qcorotimer.h>

namespace {

const QString kJourneyTypingName = QStringLiteral("document-typing");

// Every document of the demo workspace by id.
QSet<QString> journeyTypingIds(TourContext& context)
{
    QSet<QString> ids;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        ids.insert(QString::fromStdString(row.value("id", std::string())));
    return ids;
}

tolvik::DocumentEditorPane* journeyTypingPage(QWidget* window, const QString& id)
{
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().id == id && page->isReady() && page->webEditor()
            && page->webEditor()->isReady())
            return page;
    return nullptr;
}

// Keys into whatever has the keyboard focus, 25 ms apart: "\n" is Return.
void journeyTypingKeys(const QString& text)
{
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        if (c == QLatin1Char('\n'))
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClicks(target, QString(c));
        QTest::qWait(25);
    }
}

// The Library row on show with this title.
tolvik::LibraryRowView* journeyTypingLibraryRow(QWidget* window, const QString& title)
{
    if (!window)
        return nullptr;
    for (auto* sidebar : window->findChildren<tolvik::DocumentsSecondarySidebar*>())
        if (sidebar->isVisible())
            for (auto* row : sidebar->findChildren<tolvik::LibraryRowView*>())
                if (row->isVisible() && row->inputs().row.node.title() == title)
                    return row;
    return nullptr;
}

void journeyTypingClick(QWidget* target)
{
    const QPoint middle(target->width() / 2, target->height() / 2);
    QTest::mouseMove(target, middle);
    QTest::mouseClick(target, Qt::LeftButton, {}, middle);
}

const QString kJourneyTypingSeededTitle = QStringLiteral("On-call runbook");
constexpr auto kJourneyTypingPeerEmail = "ada@tolvik.local";
// Typed at the seeded page's end, and what the store and the other client must come to hold.
const QString kJourneyTypingSeededKeys =
    QStringLiteral("\n## Escalation\n- first\nsecond\nthird\n\nPage the secondary after ten minutes.\nCall the lead after twenty.");
// The seeded body's first line: the page's title is its own field, not a heading of the body.
const QString kJourneyTypingSeededFirstLine = QStringLiteral("What to check first when the pager goes off.");
const QString kJourneyTypingSeededText =
    kJourneyTypingSeededFirstLine + QStringLiteral("\n\n## Escalation\n\n- first\n- second\n- third\n\n"
                   "Page the secondary after ten minutes.\n\nCall the lead after twenty.");

// What a page on show renders of the document: its read-only body, else its session's text.
std::optional<QString> journeyTypingShownText(QWidget* window, const QString& id)
{
    if (!window)
        return std::nullopt;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>()) {
        if (!page->isVisible() || page->document().id != id || !page->isReady())
            continue;
        for (auto* body : page->findChildren<tolvik::EditorMarkdownPlaceholder*>(QStringLiteral("document-page-read-only")))
            if (body->isVisible())
                return body->markdown();
        if (page->session())
            return page->session()->content();
    }
    return std::nullopt;
}

// A click in the page's text as a person makes it, then Ctrl+End: false when no keyboard came.
QCoro::Task<bool> journeyTypingIntoEnd(QPointer<tolvik::DocumentEditorPane> page)
{
    QWidget* web = page && page->webEditor() ? page->webEditor()->webWidget() : nullptr;
    if (!web)
        co_return false;
    // The press goes where the pointer is: the web view's own surface inside it, when it has one.
    const QPoint inText(std::min(200, web->width() / 2), std::min(160, web->height() / 2));
    QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
    const QPoint at = surface == web ? inText : surface->mapFrom(web, inText);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    QPointer<QWidget> watched(web);
    auto focused = tourWaitUntil(
        [watched] {
            QWidget* focus = QApplication::focusWidget();
            return watched && focus && (focus == watched || watched->isAncestorOf(focus));
        },
        kTourShowCapMs);
    if (!co_await std::move(focused))
        co_return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    co_return true;
}

QString journeyTypingStoredContent(TourContext& context, const QString& documentId)
{
    const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), documentId);
    return row ? QString::fromStdString(row->value("content", std::string())) : QString();
}

// The PATCHes of one document the stand-in has taken.
qsizetype journeyTypingPatches(TourContext& context, const QString& documentId)
{
    qsizetype patches = 0;
    for (const tolvik::devbackend::HttpRequest& request : context.backend->requestLog())
        if (request.method == "PATCH" && request.path.endsWith(QLatin1Char('/') + documentId))
            ++patches;
    return patches;
}

// Typed by the second client once it shows the first one's text, and what both come to hold.
const QString kJourneyTypingPeerReply = QStringLiteral("\nAda read it.");
const QString kJourneyTypingBothText = kJourneyTypingSeededText + QStringLiteral("\n\nAda read it.");

} // namespace

// The second client: the seeded page opened in its workspace, READY once it shows the seeded
// text, then nothing but waiting for the typed text to show.
QCoro::Task<int> tourPeerDocumentWalk(TourContext& context, TourPeerTask task)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!state || !root || !window) {
        tourPrintError(QStringLiteral("peer: no main window"));
        co_return 1;
    }
    auto activate = tolvik::activateWorkspace(*state, task.teamId);
    co_await std::move(activate);
    const QString location = QStringLiteral("/documents?id=") + task.documentId;
    tourPrint(QStringLiteral("   peer: opened ") + location + u' ' + tourOpen(*root, location));
    QCursor::setPos(QPoint(20000, 20000));
    const QString id = task.documentId;
    auto shown = tourCaptureWhen(
        context, QStringLiteral("peer"), QStringLiteral("peer-document"),
        [window, id] {
            const std::optional<QString> text = journeyTypingShownText(window, id);
            return text && text->startsWith(kJourneyTypingSeededFirstLine);
        },
        QStringLiteral("the page did not show its seeded text"));
    if (!co_await std::move(shown))
        co_return 1;
    tourPrint(QStringLiteral("READY"));
    const QString expected = task.text;
    auto seen = tourWaitUntil(
        [window, id, expected] { return journeyTypingShownText(window, id) == std::optional<QString>(expected); },
        task.capMs);
    const bool came = co_await std::move(seen);
    tourCapture(context, QStringLiteral("peer-document-typed"), came ? QString() : QStringLiteral("the typed text did not come"));
    if (!came) {
        tourPrintError(QStringLiteral("peer: the page shows \"%1\"")
                           .arg(journeyTypingShownText(window, id).value_or(QStringLiteral("<no page>")).replace(u'\n', u'|')));
        co_return 1;
    }
    if (task.reply.isEmpty())
        co_return context.failed ? 1 : 0;
    // Its turn: a line at the end, typed into its own editor, saved. Once the editor itself
    // shows the other client's text, as a person waits to see it before clicking in.
    tourPrint(QStringLiteral("SHOWN"));
    bool drawn = false;
    QString lastDrawn;
    for (int tries = 0; tries < 100 && !drawn; ++tries) {
        QPointer<tolvik::DocumentEditorPane> page = journeyTypingPage(window, id);
        if (page && page->editor()) {
            auto flushing = page->editor()->flush();
            const std::optional<QString> shown = co_await std::move(flushing);
            lastDrawn = shown.value_or(QStringLiteral("<none>"));
            drawn = shown == std::optional<QString>(expected);
            if (tries % 10 == 0)
                tourPrint(QStringLiteral("   peer: try %1 draws \"%2\"").arg(tries).arg(QString(lastDrawn).replace(u'\n', u'|')));
        }
        if (!drawn) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(100));
            co_await std::move(pause);
        }
    }
    if (!drawn) {
        tourPrintError(QStringLiteral("peer: the editor never drew the other client's text"));
        co_return 1;
    }
    auto into = journeyTypingIntoEnd(journeyTypingPage(window, id));
    if (!co_await std::move(into)) {
        tourPrintError(QStringLiteral("peer: a click in the page's text gave it no keyboard"));
        co_return 1;
    }
    journeyTypingKeys(task.reply);
    const QString replied = expected + QStringLiteral("\n\n") + task.reply.trimmed();
    auto saved = tourWaitUntil(
        [window, id, replied] {
            tolvik::DocumentEditorPane* page = journeyTypingPage(window, id);
            tolvik::DocumentEditorSession* session = page ? page->session() : nullptr;
            return session && session->content() == replied && !session->hasUnsavedEdits();
        },
        task.capMs);
    const bool kept = co_await std::move(saved);
    tourCapture(context, QStringLiteral("peer-document-replied"), kept ? QString() : QStringLiteral("the reply was not saved"));
    if (!kept) {
        tourPrintError(QStringLiteral("peer: the page holds \"%1\"")
                           .arg(journeyTypingShownText(window, id).value_or(QStringLiteral("<no page>")).replace(u'\n', u'|')));
        co_return 1;
    }
    co_return context.failed ? 1 : 0;
}

QCoro::Task<bool> journeyDocumentTyping(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend)
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing"), QStringLiteral("no main window"));
    if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR") || qgetenv("TOLVIK_WEB_EDITOR") == "off")
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing"),
                           QStringLiteral("the web editor is off (TOLVIK_WEB_EDITOR=on)"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    // The second client starts first: it has a whole sign-in ahead of it.
    QString seededId;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (QString::fromStdString(row.value("title", std::string())) == kJourneyTypingSeededTitle)
            seededId = QString::fromStdString(row.value("id", std::string()));
    if (seededId.isEmpty())
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-seeded"),
                           QStringLiteral("the demo workspace has no \"%1\"").arg(kJourneyTypingSeededTitle));
    if (!context.backend->store().userByEmail(QString::fromLatin1(kJourneyTypingPeerEmail)))
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-peer"),
                           QStringLiteral("the demo seed has no %1").arg(QLatin1String(kJourneyTypingPeerEmail)));
    TourPeer peer;
    if (!peer.start(context, kJourneyTypingName, QStringLiteral("peer"), QString::fromLatin1(kJourneyTypingPeerEmail),
                    {QStringLiteral("--peer-document"), seededId, QStringLiteral("--peer-team"), context.workspaceId,
                     QStringLiteral("--peer-text"), kJourneyTypingSeededText, QStringLiteral("--peer-reply"),
                     kJourneyTypingPeerReply}))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* peerProcess = peer.process.get();

    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    QPointer<QWidget> plus;
    auto library = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-library"),
        [window, &plus] {
            plus = window ? tourVisibleChild(window, QStringLiteral("library-new-page")) : nullptr;
            return plus != nullptr;
        },
        QStringLiteral("the Library's \"+\" did not show"));
    if (!co_await std::move(library))
        co_return false;

    const QSet<QString> before = journeyTypingIds(context);
    QTest::mouseClick(plus.data(), Qt::LeftButton, {}, plus->rect().center());
    QString made;
    auto opened = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-new-page"),
        [&context, &made, before, window] {
            for (const QString& id : journeyTypingIds(context))
                if (!before.contains(id))
                    made = id;
            tolvik::DocumentEditorPane* page = made.isEmpty() ? nullptr : journeyTypingPage(window, made);
            QWidget* focus = QApplication::focusWidget();
            return page && focus && page->webEditor()->isAncestorOf(focus);
        },
        QStringLiteral("\"+\" made no page that opened with the caret in its editor"));
    if (!co_await std::move(opened))
        co_return false;

    journeyTypingKeys(QStringLiteral("Journey notes\n# Plan\n- first\nsecond\nthird\n\nOne paragraph.\nAnother one."));
    const std::string expected = "# Plan\n\n- first\n- second\n- third\n\nOne paragraph.\n\nAnother one.";
    std::string stored;
    std::string title;
    auto saved = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-saved"),
        [&context, &made, &stored, &title, expected] {
            const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), made);
            if (!row)
                return false;
            stored = row->value("content", std::string());
            title = row->value("title", std::string());
            return stored == expected && title == "Journey notes";
        },
        QStringLiteral("the store did not come to hold the typed page"));
    if (!co_await std::move(saved)) {
        tourPrintError(QStringLiteral("   stored title \"%1\", content \"%2\"")
                           .arg(QString::fromStdString(title), QString::fromStdString(stored).replace(u'\n', u'|')));
        co_return false;
    }
    if (journeyTypingIds(context).size() != before.size() + 1)
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-saved"),
                           QStringLiteral("more than one page was made"));

    // A seeded page, opened from its row: its folder first, then the page.
    const QString seededTitle = kJourneyTypingSeededTitle;
    if (!journeyTypingLibraryRow(window, seededTitle)) {
        // Its chevron unfolds the folder.
        if (tolvik::LibraryRowView* folder = journeyTypingLibraryRow(window, QStringLiteral("Engineering"))) {
            const QPoint chevron = folder->chevronRect().center().toPoint();
            QTest::mouseMove(folder, chevron);
            QTest::mouseClick(folder, Qt::LeftButton, {}, chevron);
        }
    }
    auto unfolded = tourWaitUntil([window, seededTitle] { return journeyTypingLibraryRow(window, seededTitle) != nullptr; },
                                  kTourShowCapMs);
    if (!co_await std::move(unfolded))
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-seeded-row"),
                           QStringLiteral("the Library shows no row \"%1\" under Engineering").arg(seededTitle));
    journeyTypingClick(journeyTypingLibraryRow(window, seededTitle));
    auto seededOpen = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-seeded-open"),
        [window, seededId] { return journeyTypingPage(window, seededId) != nullptr; },
        QStringLiteral("a click on the row did not open the seeded page in the editor"));
    if (!co_await std::move(seededOpen))
        co_return false;
    // Into the text as a person does: a click in it, then to its end.
    QPointer<tolvik::DocumentEditorPane> seededPage = journeyTypingPage(window, seededId);
    auto into = journeyTypingIntoEnd(seededPage);
    if (!co_await std::move(into))
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-seeded-focus"),
                           QStringLiteral("a click in the seeded page's text gave it no keyboard"));
    // The other client has the page open before the first key.
    auto peerUp = tourWaitUntil([reading, peerProcess] { return reading->ready || peerProcess->state() == QProcess::NotRunning; },
                                kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(peerUp);
    if (!peer.ready)
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-peer"),
                           QStringLiteral("the second client did not open the page; its last words:\n") + peer.tail());
    // Opening is not editing: with both pages open and settled, neither has written the page.
    auto opensSettle = tourSettle(context);
    co_await std::move(opensSettle);
    if (const qsizetype patches = journeyTypingPatches(context, seededId); patches != 0)
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-opens-write"),
                           QStringLiteral("opening the page in two clients sent %1 PATCH of it, stored \"%2\"")
                               .arg(patches)
                               .arg(journeyTypingStoredContent(context, seededId).replace(u'\n', u'|')));
    if (!seededPage || !journeyTypingPage(window, seededId))
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-seeded-open"), QStringLiteral("the page went"));
    journeyTypingKeys(kJourneyTypingSeededKeys);
    std::string seededStored;
    auto seededSaved = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-seeded-saved"),
        [&context, &seededId, &seededStored] {
            const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), seededId);
            if (!row)
                return false;
            seededStored = row->value("content", std::string());
            return seededStored == kJourneyTypingSeededText.toStdString();
        },
        QStringLiteral("the store did not come to hold the blocks typed into the seeded page"));
    if (!co_await std::move(seededSaved)) {
        tourPrintError(QStringLiteral("   stored content \"%1\"").arg(QString::fromStdString(seededStored).replace(u'\n', u'|')));
        co_return false;
    }
    // Ada's client, left alone, shows the same text; then she types a line of her own, which this
    // page shows without a reload and the store keeps after the first client's text.
    auto peerShown = tourWaitUntil([reading, peerProcess] {
        return reading->said(QStringLiteral("SHOWN")) || peerProcess->state() == QProcess::NotRunning;
    }, 60000);
    co_await std::move(peerShown);
    if (!peer.said(QStringLiteral("SHOWN")))
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-peer-shown"),
                           QStringLiteral("the second client did not come to show the typed text; its last words:\n")
                               + peer.tail());
    tourPrint(QStringLiteral("   peer: Ada's page showed the typed text"));
    auto replyShown = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-peer-reply"),
        [&context, window, seededId] {
            const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), seededId);
            return row && row->value("content", std::string()) == kJourneyTypingBothText.toStdString()
                   && journeyTypingShownText(window, seededId) == std::optional<QString>(kJourneyTypingBothText);
        },
        QStringLiteral("Ada's line did not come to the store and this page"));
    if (!co_await std::move(replyShown)) {
        tourPrintError(QStringLiteral("   stored \"%1\", shown \"%2\"; the peer's last words:\n%3")
                           .arg(journeyTypingStoredContent(context, seededId).replace(u'\n', u'|'),
                                journeyTypingShownText(window, seededId).value_or(QStringLiteral("<no page>")).replace(u'\n', u'|'),
                                peer.tail()));
        co_return false;
    }
    auto peerDone = tourWaitUntil([peerProcess] { return peerProcess->state() == QProcess::NotRunning; }, 60000);
    const bool peerEnded = co_await std::move(peerDone);
    peer.take();
    if (!peerEnded || peerProcess->exitStatus() != QProcess::NormalExit || peerProcess->exitCode() != 0)
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-peer-replied"),
                           QStringLiteral("the second client did not end well; its last words:\n") + peer.tail());
    tourPrint(QStringLiteral("   this page showed Ada's line; the store holds both"));

    // The page's "Who can open this" menu opens over the editor and is what shows where it is.
    tolvik::SharePill* pill = nullptr;
    for (auto* chip : seededPage->findChildren<tolvik::SharePill*>())
        if (chip->isVisible())
            pill = chip;
    if (!pill)
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-access"), QStringLiteral("the page shows no access pill"));
    journeyTypingClick(pill);
    QPointer<QWidget> heading;
    auto menuUp = tourCaptureWhen(
        context, kJourneyTypingName, QStringLiteral("typing-access-menu"),
        [window, &heading] {
            heading = window ? tourVisibleChild(window->window(), QStringLiteral("audience-heading")) : nullptr;
            if (!heading) {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!heading && top->isVisible())
                        heading = tourVisibleChild(top, QStringLiteral("audience-heading"));
            }
            return heading != nullptr;
        },
        QStringLiteral("the access pill opened no menu"));
    if (!co_await std::move(menuUp))
        co_return false;
    const QPoint headingCentre = heading->mapToGlobal(heading->rect().center());
    QWidget* onTop = QApplication::widgetAt(headingCentre);
    QWidget* menu = heading->window() == heading ? heading.data() : heading->parentWidget();
    while (menu && menu->objectName() != QLatin1String("audience-menu") && !menu->isWindow())
        menu = menu->parentWidget();
    if (!onTop || !(onTop == heading || heading->isAncestorOf(onTop) || (menu && (onTop == menu || menu->isAncestorOf(onTop)))))
        co_return tourFail(context, kJourneyTypingName, QStringLiteral("typing-access-covered"),
                           QStringLiteral("the menu's heading is under %1").arg(onTop ? QString::fromLatin1(onTop->metaObject()->className()) : QStringLiteral("nothing")));
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Escape);
    co_return true;
}
