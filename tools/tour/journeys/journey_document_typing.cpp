// A new page typed as a person types it: the Library reached from the rail, its "+" pressed, the
// title typed where the caret already is, Return into the text, then a heading, three list items
// and two paragraphs at 40 keys a second into the web editor; the stand-in's store must hold the
// page once, every block in the order typed. Needs the web editor (TOLVIK_WEB_EDITOR=on).
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_editor/web_editor_view.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "store.h"

#include <QApplication>
#include <QSet>
#include <QTest>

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

} // namespace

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
    co_return true;
}
