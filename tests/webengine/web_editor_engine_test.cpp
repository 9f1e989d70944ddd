// The editor page in the real web engine, over the engine's own library: the host key and the
// main-frame channel, the navigation policy, a render process restart and the Markdown round trip.
#include "core/document_editor/web_editor_controller.h"
#include "screens/web_editor/web_editor_view.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/web/editor_web_engine.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

namespace tolvik {
namespace {

// Before the application exists: the engine runs here as root, without a GPU.
const bool kEngineFlags = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TOLVIK_WEB_EDITOR", "on");
    return true;
}();

constexpr int kGenerous = 60000;

class WebEditorEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hosting = new WebEditorHosting(Scheduler::instance()); }
    static void TearDownTestSuite()
    {
        delete s_hosting;
        s_hosting = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(kEngineFlags);
        ASSERT_TRUE(webEditorSupportedFor(s_hosting)) << "the engine's library or its page is missing";
    }

    void make(const QString& markdown, bool mentions = false, std::optional<QString> title = std::nullopt)
    {
        WebEditorConfig config;
        config.features.mentions = mentions;
        config.controller = &controller;
        config.entityId = QStringLiteral("doc-1");
        config.initialMarkdown = markdown;
        config.onChanged = [this](const QString& text) { changes.append(text); };
        config.title = title;
        config.onTitleChanged = [this](const QString& text) { titles.append(text); };
        config.onSaveNow = [this] { ++saves; };
        WebEditorServices services;
        services.hosting = s_hosting;
        services.theme = [] { return EditorTheme{QStringLiteral("modern"), false, 1.0}; };
        services.openUrl = [this](const QString& url) {
            opened.append(url);
            return true;
        };
        services.listPeople = [](std::optional<QString>) -> QCoro::Task<Json> {
            co_return Json::array({Json::object({{"id", "u-2"}, {"name", "Ada Lovelace"}, {"avatarUrl", nullptr}})});
        };
        view = std::make_unique<WebEditorView>(config, services);
        view->resize(700, 500);
        view->show();
        ASSERT_TRUE(test::pumpUntil([&] { return view->isReady(); }, kGenerous)) << "no handshake";
    }

    void run(const QString& script) { view->webHost()->runScript(script); }

    // A post of "saveNow" with `keyExpression` (JavaScript) as its key, through `hostExpression`.
    static QString savePost(const QString& hostExpression, const QString& keyExpression)
    {
        return hostExpression + QStringLiteral(".postMessage(JSON.stringify({key: ") + keyExpression
            + QStringLiteral(", message: JSON.stringify({v: 1, type: 'saveNow', payload: {}})}));");
    }

    // A post with the right key from the main frame, and the saves it brought.
    void expectChannelWorks(int savesBefore)
    {
        run(savePost(QStringLiteral("tolvikEditorHost"), QStringLiteral("window.tolvikEditorHostKey")));
        ASSERT_TRUE(test::pumpUntil([&] { return saves == savesBefore + 1; }, kGenerous));
    }

    // Real key events into the web view at 40 keys a second: "\n" is Return.
    void typeFast(const QString& text)
    {
        QWidget* target = view->webWidget()->focusProxy() ? view->webWidget()->focusProxy() : view->webWidget();
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(target, Qt::Key_Return);
            else
                QTest::keyClicks(target, QString(c));
            QTest::qWait(25);
        }
    }

    QString flushed()
    {
        const std::optional<QString> markdown = test::waitForTask(controller.flush(), kGenerous);
        return markdown.value_or(QStringLiteral("<no answer>"));
    }

    static inline WebEditorHosting* s_hosting = nullptr;
    WebEditorController controller;
    std::unique_ptr<WebEditorView> view;
    QStringList changes;
    QStringList titles;
    QStringList opened;
    int saves = 0;
};

TEST_F(WebEditorEngineTest, MarkdownSurvivesInitAndFlushAndRawHtmlStaysText)
{
    const QString markdown = QStringLiteral(
        "# Launch plan\n\n"
        "## Steps\n\n"
        "Read [the brief](https://example.com/brief?a=1) with @[user:u-1:Ada Lovelace] and **bold** *words*.\n\n"
        "- first\n"
        "  - nested one\n"
        "    - deeper\n"
        "  - nested two\n"
        "- second\n\n"
        "1. one\n"
        "2. two\n\n"
        "![diagram](https://example.com/d.png)\n\n"
        "<script>tolvikEditorHost.postMessage(JSON.stringify({key: tolvikEditorHostKey, message: "
        "JSON.stringify({v: 1, type: 'saveNow', payload: {}})}))</script>\n\n"
        "<img src=x onerror=\"tolvikEditorHost.postMessage(JSON.stringify({key: tolvikEditorHostKey, message: "
        "JSON.stringify({v: 1, type: 'saveNow', payload: {}})}))\">");
    make(markdown);
    EXPECT_EQ(flushed(), markdown);
    test::drainEvents();
    EXPECT_EQ(saves, 0) << "text of the document ran as script";
    expectChannelWorks(0);
}

TEST_F(WebEditorEngineTest, AWrongKeyOrAFramePostNeverReachesTheBridge)
{
    make(QStringLiteral("Text"));
    run(savePost(QStringLiteral("tolvikEditorHost"), QStringLiteral("'not-the-key'")));
    // A frame of the page: it has no host of its own, and its channel transport (if any) is refused.
    run(QStringLiteral(R"JS(
        var f = document.createElement('iframe');
        document.body.appendChild(f);
        var w = f.contentWindow;
        var envelope = JSON.stringify({key: window.tolvikEditorHostKey,
                                       message: JSON.stringify({v: 1, type: 'saveNow', payload: {}})});
        if (w.tolvikEditorHost) w.tolvikEditorHost.postMessage(envelope);
        if (w.qt && w.qt.webChannelTransport)
            new QWebChannel(w.qt.webChannelTransport, function (c) {
                if (c.objects.tolvikEditorHost) c.objects.tolvikEditorHost.post(envelope);
            });
    )JS"));
    // The right key afterwards arrives, so the earlier ones had every chance to.
    expectChannelWorks(0);
    test::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(saves, 1);
}

TEST_F(WebEditorEngineTest, OutsideAddressesAreCancelledAndWebOnesGoToTheBrowser)
{
    make(QStringLiteral("Text"));
    run(QStringLiteral("location.href = 'file:///etc/passwd';"));
    run(QStringLiteral("location.href = 'https://example.com/page';"));
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }, kGenerous));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/page")});
    // Still the editor page, still speaking.
    EXPECT_TRUE(view->isReady());
    expectChannelWorks(0);
    EXPECT_EQ(flushed(), QStringLiteral("Text"));
}

TEST_F(WebEditorEngineTest, AKilledRenderProcessComesBackWithTheLatestText)
{
    make(QStringLiteral("Before"));
    const QString key = view->hostKey();
    run(QStringLiteral("var e = document.getElementById('editor'); e.textContent = 'Typed later';"
                       "e.dispatchEvent(new Event('input'));"));
    ASSERT_TRUE(test::pumpUntil([&] { return changes.contains(QStringLiteral("Typed later")); }, kGenerous));

    const qint64 pid = view->webHost()->renderProcessId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(test::pumpUntil([&] { return !view->isReady(); }, kGenerous));
    EXPECT_FALSE(view->placeholderView()->isHidden());
    EXPECT_EQ(view->placeholderView()->markdown(), QStringLiteral("Typed later"));

    ASSERT_TRUE(test::pumpUntil([&] { return view->isReady(); }, kGenerous)) << "no handshake after the restart";
    EXPECT_EQ(view->hostKey(), key);
    EXPECT_TRUE(view->placeholderView()->isHidden());
    EXPECT_EQ(flushed(), QStringLiteral("Typed later"));
}

TEST_F(WebEditorEngineTest, AnAtSignOffersThePeopleAndEnterPutsTheirMention)
{
    make(QString(), true);
    run(QStringLiteral(R"JS(
        var e = document.getElementById('editor');
        e.focus();
        var t = document.createTextNode('Hi @');
        e.appendChild(t);
        var r = document.createRange(); r.setStart(t, 4); r.collapse(true);
        var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);
        e.dispatchEvent(new Event('input'));
    )JS"));
    // The picker shows once the people have come back; Enter takes the first.
    run(QStringLiteral(R"JS(
        (function wait() {
            var p = document.getElementById('picker');
            if (p.hidden) { setTimeout(wait, 20); return; }
            document.getElementById('editor').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
        })();
    )JS"));
    ASSERT_TRUE(test::pumpUntil([&] { return !changes.isEmpty() && changes.last().contains(QStringLiteral("@[")); },
                                kGenerous));
    EXPECT_EQ(flushed(), QStringLiteral("Hi @[user:u-2:Ada Lovelace] "));
}

// Typed as a person types, fast: a heading, three list items and two paragraphs come out as
// typed, each block on its own, in order.
TEST_F(WebEditorEngineTest, FastTypingKeepsEveryBlockInTheOrderTyped)
{
    make(QStringLiteral("What ships when."));
    ASSERT_TRUE(test::pumpUntil([&] { return view->webWidget()->focusProxy() != nullptr; }, kGenerous));
    view->webWidget()->setFocus();
    controller.focus();
    // A round trip through the page: the caret stands where "focus" put it before the first key.
    ASSERT_EQ(flushed(), QStringLiteral("What ships when."));
    typeFast(QStringLiteral("\n# Section two\n- first\nsecond\nthird\n\nSlow line\nNext"));
    const QString expected = QStringLiteral("What ships when.\n\n# Section two\n\n- first\n- second\n- third\n\n"
                                            "Slow line\n\nNext");
    EXPECT_EQ(flushed(), expected);
    ASSERT_TRUE(test::pumpUntil([&] { return !changes.isEmpty() && changes.last() == expected; }, kGenerous));
}

// Opening a text never edits it: a text the page writes back tidied ("# X\n" comes back "# X",
// "* a" as "- a") answers a flush, a blur and a click as it came and sends no change; a real edit
// goes out, and undone by hand it goes back to the text as it came.
TEST_F(WebEditorEngineTest, OpeningATextTheEditorWouldTidyNeitherChangesNorAnswersItTidied)
{
    for (const QString& given : {QStringLiteral("# On-call runbook\n"), QStringLiteral("* one\n* two\n\n\nEnd  \n")}) {
        changes.clear();
        make(given);
        EXPECT_EQ(flushed(), given);
        ASSERT_TRUE(test::pumpUntil([&] { return view->webWidget()->focusProxy() != nullptr; }, kGenerous));
        view->webWidget()->setFocus();
        controller.focus();
        EXPECT_EQ(flushed(), given);
        run(QStringLiteral("document.getElementById('editor').dispatchEvent(new Event('blur'));"));
        EXPECT_EQ(flushed(), given);
        test::drainEvents();
        EXPECT_TRUE(changes.isEmpty()) << "opening sent " << changes.value(0).toStdString();
        view.reset();
    }
    make(QStringLiteral("# On-call runbook\n"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->webWidget()->focusProxy() != nullptr; }, kGenerous));
    view->webWidget()->setFocus();
    controller.focus();
    ASSERT_EQ(flushed(), QStringLiteral("# On-call runbook\n"));
    typeFast(QStringLiteral("!"));
    ASSERT_TRUE(test::pumpUntil([&] { return !changes.isEmpty(); }, kGenerous));
    EXPECT_EQ(changes.last(), QStringLiteral("# On-call runbook!"));
    QWidget* target = view->webWidget()->focusProxy();
    QTest::keyClick(target, Qt::Key_Backspace);
    ASSERT_TRUE(test::pumpUntil([&] { return changes.last() != QStringLiteral("# On-call runbook!"); }, kGenerous));
    EXPECT_EQ(changes.last(), QStringLiteral("# On-call runbook\n"));
}

// Typed as a person types: two Returns leave a quote (the empty line goes), "```" and a space
// start a code block, and a typed "[text](https://…)" becomes a link.
TEST_F(WebEditorEngineTest, TypedMarkdownShortcutsMakeTheirBlocksAndLinks)
{
    struct Case
    {
        const char* name;
        QString keys;
        QString expected;
    };
    const Case cases[] = {
        {"two Returns leave a quote", QStringLiteral("> Quoted line\n\nAfter"), QStringLiteral("> Quoted line\n\nAfter")},
        {"a fence starts a code block", QStringLiteral("``` let x = 1"), QStringLiteral("```\nlet x = 1\n```")},
        {"a typed link becomes a link", QStringLiteral("See [the plan](https://example.com/plan) now"),
         QStringLiteral("See [the plan](https://example.com/plan) now")},
    };
    for (const Case& c : cases) {
        changes.clear();
        make(QString());
        ASSERT_TRUE(test::pumpUntil([&] { return view->webWidget()->focusProxy() != nullptr; }, kGenerous));
        view->webWidget()->setFocus();
        controller.focus();
        ASSERT_EQ(flushed(), QString()) << c.name;
        typeFast(c.keys);
        EXPECT_EQ(flushed(), c.expected) << c.name;
        view.reset();
    }
}

// A text with no title of its own (a task's description) shows no title field, not even an
// empty one reading "Untitled"; a page given one shows it.
TEST_F(WebEditorEngineTest, OnlyATextGivenATitleShowsTheTitleField)
{
    // The page tells what it shows as a change of its own ("shown" or "hidden").
    const auto titleField = [this] {
        changes.clear();
        run(QStringLiteral("tolvikEditorHost.postMessage(JSON.stringify({key: window.tolvikEditorHostKey, message: "
                           "JSON.stringify({v: 1, type: 'change', payload: {markdown: "
                           "getComputedStyle(document.getElementById('title')).display === 'none' ? 'hidden' : 'shown'}})}));"));
        EXPECT_TRUE(test::pumpUntil([&] { return !changes.isEmpty(); }, kGenerous));
        return changes.value(0);
    };
    make(QStringLiteral("Cut the build."));
    EXPECT_EQ(titleField(), QStringLiteral("hidden")) << "a text without a title shows a title field";
    view.reset();
    make(QString(), false, QStringLiteral("Plan"));
    EXPECT_EQ(titleField(), QStringLiteral("shown"));
}

// A new page: the caret starts in its title, Return goes on into the empty text.
TEST_F(WebEditorEngineTest, ReturnInTheTitleMovesIntoTheText)
{
    make(QString(), false, QString());
    ASSERT_TRUE(test::pumpUntil([&] { return view->webWidget()->focusProxy() != nullptr; }, kGenerous));
    view->webWidget()->setFocus();
    controller.focusTitle();
    ASSERT_EQ(flushed(), QString());
    typeFast(QStringLiteral("Plan\nFirst words\nMore"));
    ASSERT_TRUE(test::pumpUntil([&] { return !titles.isEmpty() && titles.last() == QStringLiteral("Plan"); }, kGenerous));
    EXPECT_EQ(flushed(), QStringLiteral("First words\n\nMore"));
}

// A long text shows its first screenful at once and the rest a part at a time. Until the rest is
// in, the text is not editable and nothing answers or sends the part built so far: a blur (which
// sends a change) in the very turn the text was set sends nothing, and a flush answers the whole.
TEST_F(WebEditorEngineTest, ALongTextComesFirstScreenfulFirstAndNeverGoesOutInPart)
{
    QStringList paragraphs;
    for (int i = 1; i <= 3000; ++i)
        paragraphs << QStringLiteral("Paragraph %1 of the long text.").arg(i);
    const QString whole = paragraphs.join(QStringLiteral("\n\n"));
    make(whole);
    EXPECT_EQ(flushed(), whole);

    // All in one turn of the page, so no later part can be built in between.
    run(QStringLiteral(R"JS(
        var report = function (title) {
            tolvikEditorHost.postMessage(JSON.stringify({key: tolvikEditorHostKey,
                message: JSON.stringify({v: 1, type: 'titleChange', payload: {title: title}})}));
        };
        var parts = [];
        for (var i = 1; i <= 3000; ++i) parts.push('Paragraph ' + i + ' of the long text.');
        tolvikEditor.receive(JSON.stringify({v: 1, type: 'setContent', payload: {markdown: parts.join('\n\n')}}));
        var e = document.getElementById('editor');
        report('built ' + e.children.length + ' editable ' + e.isContentEditable);
        e.dispatchEvent(new Event('blur'));
        (function wait() {
            if (!e.isContentEditable) { setTimeout(wait, 20); return; }
            report('done ' + e.children.length);
        })();
    )JS"));
    EXPECT_EQ(flushed(), whole);
    ASSERT_TRUE(test::pumpUntil([&] { return titles.size() >= 2; }, kGenerous));
    ASSERT_TRUE(titles.first().startsWith(QStringLiteral("built "))) << titles.first().toStdString();
    const QStringList first = titles.first().split(u' ');
    EXPECT_GT(first.at(1).toInt(), 0);
    EXPECT_LT(first.at(1).toInt(), 3000);
    EXPECT_EQ(first.at(3), QStringLiteral("false"));
    EXPECT_EQ(titles.at(1), QStringLiteral("done 3000"));
    EXPECT_EQ(flushed(), whole);
    test::drainEvents();
    for (const QString& change : changes)
        EXPECT_EQ(change, whole) << "a change went out with " << change.size() << " of " << whole.size() << " characters";
}

// The Markdown of a long text's later parts is written as they come in; an edit to one of them
// afterwards still goes out, and so does an edit to the first screenful.
TEST_F(WebEditorEngineTest, AnEditToALaterPartOfALongTextGoesOut)
{
    QStringList paragraphs;
    for (int i = 1; i <= 3000; ++i)
        paragraphs << QStringLiteral("Paragraph %1 of the long text.").arg(i);
    make(paragraphs.join(QStringLiteral("\n\n")));
    run(QStringLiteral(R"JS(
        (function wait() {
            var e = document.getElementById('editor');
            if (!e.isContentEditable) { setTimeout(wait, 20); return; }
            e.children[2999].firstChild.nodeValue += ' Edited late.';
            e.children[0].firstChild.nodeValue += ' Edited first.';
            tolvikEditorHost.postMessage(JSON.stringify({key: tolvikEditorHostKey,
                message: JSON.stringify({v: 1, type: 'titleChange', payload: {title: 'edited'}})}));
        })();
    )JS"));
    ASSERT_TRUE(test::pumpUntil([&] { return titles.contains(QStringLiteral("edited")); }, kGenerous));
    paragraphs[2999] += QStringLiteral(" Edited late.");
    paragraphs[0] += QStringLiteral(" Edited first.");
    EXPECT_EQ(flushed(), paragraphs.join(QStringLiteral("\n\n")));
}

// Dialogs, menus and toasts are widgets over the editor: the web view stacks as a widget, under
// them, not composed over everything as a translucent view is.
TEST_F(WebEditorEngineTest, TheWebViewStacksUnderTheWidgetsOverIt)
{
    make(QStringLiteral("Text"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->webWidget()->focusProxy() != nullptr; }, kGenerous));
    EXPECT_FALSE(view->webWidget()->focusProxy()->testAttribute(Qt::WA_AlwaysStackOnTop));
}

} // namespace
} // namespace tolvik
