#include "widgets/chat/agents/agent_checklist.h"
#include "widgets/chat/agents/agent_delegation_block.h"
#include "widgets/chat/agents/agent_generating_block.h"
#include "widgets/chat/agents/agent_outside_image.h"
#include "widgets/chat/agents/agent_usage_chip.h"
#include "widgets/chat/agents/agent_widgets_block.h"
#include "widgets/chat/agents/browser_task_card.h"

#include "models/agent_turns/agent_rendered_widgets.h"
#include "providers/state/listen.h"
#include "providers/state/state_notifier.h"
#include "services/http/http_transport.h"
#include "services/chat/account_chat_pictures.h"
#include "services/media/media_manager.h"
#include "support/fixtures/scratch_chat_database.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/fixtures/agent_reply_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/stray_windows.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

Json blockJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

QList<AgentTodo> threeTodos()
{
    return {AgentTodo{QStringLiteral("Read"), AgentTodoStatus::completed, std::nullopt},
            AgentTodo{QStringLiteral("Write"), AgentTodoStatus::inProgress, QStringLiteral("Writing")},
            AgentTodo{QStringLiteral("Ship"), AgentTodoStatus::pending, std::nullopt}};
}

// A room the test hands to a delegation line when it "arrives".
class TestThreadRoom final : public StateNotifier<std::optional<ChatRoom>>
{
public:
    TestThreadRoom() : StateNotifier<std::optional<ChatRoom>>(std::nullopt) {}
    void arrive(const QString& id)
    {
        ChatRoom room;
        room.id = id;
        setState(room);
    }
    // Follows this room whatever id is asked for, as a screen binds the room list.
    ThreadRoomWatch watch()
    {
        return [this](const QString&, QObject* context, std::function<void(const std::optional<ChatRoom>&)> told) {
            listen(*this, context, std::move(told), true);
        };
    }
};

// Answers every request with 404 and remembers what was asked, and how.
class ImageRequestLog final : public HttpTransport
{
public:
    ImageRequestLog() { HttpTransport::setInstanceForTesting(this); }
    ~ImageRequestLog() override { HttpTransport::setInstanceForTesting(nullptr); }

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        urls << request.url.toString();
        guarded << request.publicHostsOnly;
        HttpResponse response;
        response.status = 404;
        co_return response;
    }

    QStringList urls;
    QList<bool> guarded;
};

ChatMessage generatingReply(Instant created, const char* aiContext = nullptr)
{
    return test::agentReply(AgentGenerationStatus::streaming, created, QString(), aiContext);
}

ChatMessage runningAnchor(const QString& id, Instant created)
{
    ChatMessage m = test::agentReply(AgentGenerationStatus::streaming, created, QStringLiteral("Check the tests"));
    m.id = id;
    m.metadata = blockJson(R"({"delegation": {"status": "running", "parent_run_id": "run1", "agent_type": "qa"}})");
    return m;
}

} // namespace

TEST(AgentChecklist, OpenWhileLiveFoldedWhenTheReplyEndsAndOpenedOnATap)
{
    AgentChecklist card(threeTodos(), true);
    EXPECT_EQ(card.headerText(), QStringLiteral("1 of 3 done"));
    EXPECT_TRUE(card.isOpen());
    EXPECT_EQ(card.rowStates(),
              (QList<ChecklistRowState>{ChecklistRowState::done, ChecklistRowState::current, ChecklistRowState::pending}));
    EXPECT_FALSE(card.headerGlyph()->isVisibleTo(&card));

    Q_EMIT card.header()->tapped(); // folded by the user while live: the header turns
    EXPECT_FALSE(card.isOpen());
    EXPECT_TRUE(card.headerGlyph()->isVisibleTo(&card));
    Q_EMIT card.header()->tapped();
    EXPECT_TRUE(card.isOpen());

    card.setInputs(threeTodos(), false); // the reply finished: it folds whatever was chosen
    EXPECT_FALSE(card.isOpen());
    EXPECT_FALSE(card.headerGlyph()->isVisibleTo(&card));
    Q_EMIT card.header()->tapped();
    EXPECT_EQ(card.rowStates(),
              (QList<ChecklistRowState>{ChecklistRowState::done, ChecklistRowState::pending, ChecklistRowState::pending}));
    card.setInputs(threeTodos(), false); // a rebuild of the finished reply keeps it open
    EXPECT_TRUE(card.isOpen());

    AgentChecklist empty({}, true);
    EXPECT_TRUE(empty.isHidden());
}

// A reply's body builds its checklist (alone, or inside the generating block)
// before the transcript places it: meanwhile it opens no window of its own, which
// would take the focus from the composer, and it shows once placed.
TEST(AgentChecklist, BuiltBeforeItIsPlacedItOpensNoWindow)
{
    test::FakeClock clock;
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    host.show();
    test::StrayWindows strays{&host};

    auto* alone = new AgentChecklist(threeTodos(), true);
    AgentGeneratingBlock::Inputs in;
    in.senderName = QStringLiteral("Ada");
    in.message = generatingReply(clock.now().plusMicros(-1'000'000),
                                 R"({"agent": {"todos": [{"content": "A", "status": "in_progress"}]}})");
    auto* generating = new AgentGeneratingBlock(in);
    const QPointer<AgentChecklist> inner = generating->findChild<AgentChecklist*>();
    ASSERT_TRUE(inner);
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();

    column->addWidget(alone);
    column->addWidget(generating);
    test::drainEvents();
    EXPECT_TRUE(alone->isVisible());
    EXPECT_TRUE(inner->isVisible());
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
}

TEST(AgentDelegationBlock, LabelsPillsAndAThreadThatOpensOnceKnown)
{
    const auto delegation = [](const char* json) {
        const Json metadata = blockJson(json);
        return *AgentDelegation::fromMetadata(&metadata);
    };
    EXPECT_EQ(AgentDelegationBlock(QString(), delegation(R"({"delegation": {"agent_type": "researcher"}})")).label(),
              QStringLiteral("researcher"));
    EXPECT_EQ(AgentDelegationBlock(QStringLiteral("  "), delegation(R"({"delegation": {}})")).label(), QStringLiteral("Sub-agent"));
    EXPECT_EQ(AgentDelegationBlock(QStringLiteral("**Check** the _docs_"), delegation(R"({"delegation": {}})")).label(),
              QStringLiteral("Check the docs"));

    const std::pair<const char*, const char*> pills[] = {
        {"running", "Working"}, {"completed", "Done"}, {"failed", "Failed"},
        {"cancelled", "Stopped"}, {"timed_out", "Timed out"}, {"paused", ""},
    };
    for (const auto& [status, pill] : pills) {
        const QByteArray json = QByteArray(R"({"delegation": {"status": ")") + status + "\"}}";
        EXPECT_EQ(AgentDelegationBlock(QStringLiteral("x"), delegation(json.constData())).pillText(), QString::fromUtf8(pill))
            << status;
    }

    TestThreadRoom room;
    QStringList opened;
    AgentDelegationBlock line(QStringLiteral("Ask"), delegation(R"({"delegation": {"thread_room_id": "t1"}})"), room.watch(),
                              [&opened](const ChatRoom& r) { opened << r.id; });
    EXPECT_FALSE(line.isClickable());
    Q_EMIT line.line()->tapped();
    EXPECT_TRUE(opened.isEmpty());
    room.arrive(QStringLiteral("t1"));
    EXPECT_TRUE(line.isClickable());
    Q_EMIT line.line()->tapped();
    EXPECT_EQ(opened, QStringList{QStringLiteral("t1")});

    TestThreadRoom unrelated;
    AgentDelegationBlock plain(QStringLiteral("Ask"), delegation(R"({"delegation": {}})"), unrelated.watch(),
                               [&opened](const ChatRoom& r) { opened << r.id; });
    unrelated.arrive(QStringLiteral("t1"));
    EXPECT_FALSE(plain.isClickable()); // no thread named: always plain
}

TEST(AgentGeneratingBlock, TheStalledRowsMarkAndStopShareTheNotesFirstLine)
{
    test::FakeClock clock;
    AgentGeneratingBlock::Inputs in;
    in.senderName = QStringLiteral("Ada");
    in.message = generatingReply(clock.now().plusMicros(-301'000'000));
    in.onStop = []() -> QCoro::Task<bool> { co_return true; };
    AgentGeneratingBlock block(in);
    ASSERT_TRUE(block.stalled());
    auto* note = block.findChild<QLabel*>(QStringLiteral("agent-stalled-note"));
    auto* mark = block.findChild<QWidget*>(QStringLiteral("agent-stalled-mark"));
    ASSERT_TRUE(note && mark && block.stopButton());
    const int line = QFontMetrics(note->font()).height();
    // Wide, the note takes one line; narrow, it wraps under the mark. Below the desktop width
    // Stop grows to its touch box, taller than a line.
    for (const int width : {900, 640, 200}) {
        SCOPED_TRACE(width);
        block.resize(width, block.hasHeightForWidth() ? block.heightForWidth(width) : block.sizeHint().height());
        block.show();
        test::drainEvents();
        const auto centreY = [&block](const QWidget* part) {
            return part->mapTo(&block, QPoint(0, 0)).y() + part->height() / 2.0;
        };
        // The label centres its text in whatever height it is given.
        const int spare = note->height() - note->heightForWidth(note->width());
        const double firstLine = note->mapTo(&block, QPoint(0, 0)).y() + spare / 2.0 + line / 2.0;
        EXPECT_NEAR(centreY(mark), firstLine, 2);
        EXPECT_NEAR(centreY(block.stopButton()), centreY(note), 2);
        if (width != 200)
            EXPECT_NEAR(centreY(note), firstLine, 2) << "one line";
        else
            EXPECT_GT(note->height(), line * 3 / 2) << "wrapped";
        // The whole note shows: none of its wrapped lines is cut.
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        block.hide();
    }
}

TEST(AgentGeneratingBlock, StopsOnceAtATimeAndSaysWhenItCouldNot)
{
    test::FakeClock clock;
    Completer<bool> answer;
    int requests = 0;
    AgentGeneratingBlock::Inputs in;
    in.senderName = QStringLiteral("Ada");
    in.message = generatingReply(clock.now().plusMicros(-301'000'000));
    in.onStop = [&]() -> QCoro::Task<bool> {
        ++requests;
        Completer<bool> held = answer;
        co_return co_await held.task();
    };
    AgentGeneratingBlock block(in);
    ASSERT_TRUE(block.stalled());
    EXPECT_FALSE(block.isTicking());
    EXPECT_EQ(block.text(), QStringLiteral("Ada stopped responding. You can stop this turn and try again."));
    ASSERT_TRUE(block.stopButton());
    Q_EMIT block.stopButton()->tapped();
    Q_EMIT block.stopButton()->tapped();
    EXPECT_EQ(requests, 1);
    answer.fail(std::runtime_error("offline"));
    ASSERT_TRUE(test::pumpUntil([&] { return !block.stopError().isEmpty(); }));
    EXPECT_EQ(block.stopError(), QStringLiteral("Could not stop — try again"));
    EXPECT_TRUE(block.findChild<QLabel*>(QStringLiteral("agent-stop-error")));

    answer = Completer<bool>();
    Q_EMIT block.stopButton()->tapped(); // ready again
    EXPECT_EQ(requests, 2);
    answer.complete(false); // answered without stopping: nothing to say
    ASSERT_TRUE(test::pumpUntil([&] { return !block.stopButton()->isLoading(); }));
    EXPECT_TRUE(block.stopError().isEmpty());
}

TEST(AgentGeneratingBlock, FooterNamesRunningSubAgentsAndFitsTheRow)
{
    test::FakeClock clock;
    const Instant created = clock.now().plusMicros(-10'000'000);
    AgentGeneratingBlock::Inputs in;
    in.senderName = QStringLiteral("Ada");
    in.message = generatingReply(created, R"({"agent": {"run_id": "run1"}})");
    in.activity = QStringLiteral("Searching your workspace…");
    QList<ChatMessage> room{runningAnchor(QStringLiteral("sub1"), created)};
    room[0].metadata = blockJson(R"({"delegation": {"status": "running", "parent_run_id": "run1", "thread_room_id": "t9"}})");
    in.roomMessages = [&room] { return room; };
    TestThreadRoom thread;
    thread.arrive(QStringLiteral("t9"));
    QStringList opened;
    in.watchThreadRoom = [&thread](const QString& id, QObject* context,
                                   std::function<void(const std::optional<ChatRoom>&)> told) {
        if (id == QLatin1String("t9"))
            listen(thread, context, std::move(told), true);
    };
    in.openThread = [&opened](const ChatRoom& r) { opened << r.id; };
    AgentGeneratingBlock block(in);
    block.show();
    block.resize(900, 200);
    EXPECT_EQ(block.text(), QStringLiteral("Searching your workspace… · 1 sub-agent running"));
    block.resize(120, 200);
    EXPECT_EQ(block.text(), QStringLiteral("1 sub-agent running"));

    ASSERT_TRUE(block.runningTasksToggle());
    EXPECT_FALSE(block.findChild<QWidget*>(QStringLiteral("agent_running_tasks_list")));
    Q_EMIT block.runningTasksToggle()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return block.findChild<QWidget*>(QStringLiteral("agent_running_tasks_list")); }));
    auto* task = block.findChild<AgentDelegationBlock*>(QStringLiteral("running_task_sub1"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->label(), QStringLiteral("Check the tests"));
    ASSERT_TRUE(task->isClickable());
    Q_EMIT task->line()->tapped();
    EXPECT_EQ(opened, QStringList{QStringLiteral("t9")});

    // Ticks until the reply stalls, then stop.
    EXPECT_TRUE(block.isTicking());
    clock.advanceMs(291'000);
    EXPECT_TRUE(block.stalled());
    EXPECT_FALSE(block.isTicking());

    EXPECT_EQ(agentFooterCandidates(QStringLiteral("A"), 2, QStringLiteral("1 done · 42s")),
              (QStringList{"A · 2 sub-agents running · 1 done · 42s", "A · 2 sub-agents running", "2 sub-agents running"}));
    EXPECT_EQ(agentFooterCandidates(QStringLiteral("A"), 0, std::nullopt), QStringList{QStringLiteral("A")});
}

TEST(AgentWidgetsBlock, DrawsChartsCardsAndFilesAndLeavesOutUnreadableFiles)
{
    const QList<AgentWidget> own{
        AgentWidget{QStringLiteral("card"), std::nullopt, blockJson(R"({"title": "Weekly"})"), false},
        AgentWidget{QStringLiteral("chart"), std::nullopt, blockJson(R"({"type": "bar", "data": [{"x": "a", "v": 1}], "barKeys": ["v"]})"), false},
        AgentWidget{QStringLiteral("file"), std::nullopt, blockJson(R"({"document_id": "d1", "file_name": "plan.md", "replaced": true})"), false},
        AgentWidget{QStringLiteral("file"), std::nullopt, blockJson(R"({"file_name": "lost.md"})"), false},
        AgentWidget{QStringLiteral("file"), std::nullopt, std::nullopt, true},
        AgentWidget{QStringLiteral("ui_action"), QStringLiteral("open_settings"), blockJson(R"({})"), false},
    };
    QStringList opened;
    QList<QPair<Json, QString>> added;
    AgentWidgetsBlock block(agentRenderedWidgets(own, {}), ChatMediaServices{}, [&opened](const QString& id) { opened << id; },
                            [&added](QWidget*, const Json& nodes, const QString& label) { added.append({nodes, label}); });
    EXPECT_EQ(block.drawnForms(), (QStringList{"chart", "tile", "file", "too_large", "tile"}));
    EXPECT_EQ(block.tileTexts(), (QStringList{"Weekly", "File too large to display", "open_settings"}));

    auto* file = block.findChild<FileCard*>();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->tappable());
    auto* chip = block.findChild<AgentAddToDocumentChip*>();
    ASSERT_TRUE(chip);
    Q_EMIT chip->button()->tapped();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].second, QStringLiteral("Chart"));
    EXPECT_EQ(added[0].first[0]["type"], "liveChart");
    EXPECT_EQ(added[0].first[0]["attrs"]["data"]["type"], "bar");
    EXPECT_EQ(added[0].first[1]["type"], "paragraph");
    // Where no document can take a block, nothing offers to add it.
    AgentWidgetsBlock unhooked(agentRenderedWidgets(own, {}), ChatMediaServices{}, {}, {});
    EXPECT_FALSE(unhooked.findChild<AgentAddToDocumentChip*>());

    const std::vector<Json> cutOff{blockJson(R"({"tool": "generate_chart", "result": "{\"success\": true, \"data\": {\"type"})")};
    AgentWidgetsBlock legacy(agentRenderedWidgets({}, cutOff), ChatMediaServices{}, {});
    EXPECT_EQ(legacy.tileTexts(), QStringList{QStringLiteral("Chart too large to display")});

    AgentWidgetsBlock nothing({AgentWidget{QStringLiteral("file"), std::nullopt, std::nullopt, false}}, ChatMediaServices{}, {});
    EXPECT_TRUE(nothing.drawnForms().isEmpty());
    EXPECT_TRUE(nothing.isHidden());
}

TEST(AgentMarkdownImage, NeverFetchesLoopbackPrivateOrLinkLocalHosts)
{
    ImageRequestLog log;
    const char* refused[] = {"http://127.0.0.1/x.png", "http://10.0.0.5/x.png", "https://192.168.1.2/a.png",
                             "http://169.254.169.254/latest/meta-data", "http://localhost:8080/x.png",
                             "http://[::1]/x.png", "file:///etc/passwd", "data:image/png;base64,AAAA", "ftp://example.com/x.png"};
    for (const char* uri : refused) {
        std::unique_ptr<QWidget> image(agentMarkdownImage(QString::fromUtf8(uri), QString(), QStringLiteral("A chart"), ChatMediaServices{}));
        auto* alt = qobject_cast<QLabel*>(image.get());
        ASSERT_TRUE(alt) << uri;
        EXPECT_EQ(alt->text(), QStringLiteral("A chart"));
        EXPECT_FALSE(image->findChild<AgentOutsideImage*>()) << uri;
    }
    std::unique_ptr<QWidget> untitled(agentMarkdownImage(QStringLiteral("mailto:a@b.c"), QStringLiteral("T"), QString(), ChatMediaServices{}));
    EXPECT_EQ(qobject_cast<QLabel*>(untitled.get())->text(), QString());

    QList<QPair<Json, QString>> added;
    // The picture loads through the account's media: a manager and files of the test's own.
    test::ScratchChatDatabase database;
    QTemporaryDir mediaRoot;
    const std::unique_ptr<StableKeyCacheManager> images = ChatImageCacheManager::make(mediaRoot.path(), nullptr);
    const std::unique_ptr<StableKeyCacheManager> audio = ChatAudioCacheManager::make(mediaRoot.path(), nullptr);
    const std::unique_ptr<StableKeyCacheManager> files = ChatFileCacheManager::make(mediaRoot.path(), nullptr);
    MediaManager manager(MediaManagerOptions{database.get(), images.get(), audio.get(), files.get()});
    ChatMediaServices media;
    media.media = &manager;
    media.imageFiles = images.get();
    media.pictures = accountChatPictures(media.media, nullptr, media.imageFiles);
    std::unique_ptr<QWidget> outside(agentMarkdownImage(QStringLiteral("https://images.example.com/cat.png"), QString(),
                                                        QStringLiteral("Cat"), media,
                                                        [&added](QWidget*, const Json& nodes, const QString& label) {
                                                            added.append({nodes, label});
                                                        }));
    auto* picture = outside->findChild<AgentOutsideImage*>();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->accessibleName(), QStringLiteral("Cat"));
    ASSERT_TRUE(test::pumpUntil([&] { return picture->hasFailed(); }));
    EXPECT_EQ(log.urls, QStringList{QStringLiteral("https://images.example.com/cat.png")});
    EXPECT_EQ(log.guarded, QList<bool>{true}); // redirects are held to public hosts too
    Q_EMIT outside->findChild<AgentAddToDocumentChip*>()->button()->tapped();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].second, QStringLiteral("Image"));
    EXPECT_EQ(added[0].first, agentImageNodes(QStringLiteral("https://images.example.com/cat.png"), QStringLiteral("Cat")));
    EXPECT_EQ(added[0].first[0]["attrs"]["src"], "https://images.example.com/cat.png");
}

TEST(AgentToolCallsSummary, CountsToolsAndListsThemWhenOpen)
{
    const Json calls = blockJson(R"([{"tool": "search"}, {"status": "ok"}, 3, {"tool": "mcp_slack_post"}])");
    AgentToolCallsSummary summary(std::vector<Json>(calls.begin(), calls.end()));
    EXPECT_EQ(summary.headerText(), QStringLiteral("Used 3 tools"));
    EXPECT_TRUE(summary.lineTexts().isEmpty());
    Q_EMIT summary.header()->tapped();
    EXPECT_EQ(summary.lineTexts(), (QStringList{"search", "unknown", "Used Slack"}));

    AgentToolCallsSummary one(std::vector<Json>{blockJson(R"({"tool": "read"})")});
    EXPECT_EQ(one.headerText(), QStringLiteral("Used 1 tool"));
    AgentToolCallsSummary none(std::vector<Json>{blockJson("7")});
    EXPECT_TRUE(none.isHidden());
}

TEST(AgentUsageChip, ShowsTheShortModelAndTheUsageRows)
{
    AgentUsage usage;
    usage.inputTokens = 1200;
    usage.cachedTokens = 300;
    usage.outputTokens = 450;
    usage.model = QStringLiteral("a/b/c");
    const QList<QPair<QString, QString>> plain = agentUsageRows(usage);
    ASSERT_EQ(plain.size(), 5);
    EXPECT_EQ(plain[0], (QPair<QString, QString>{"Model", "a/b/c"}));
    EXPECT_EQ(plain.last(), (QPair<QString, QString>{"Total", "1950"}));

    usage.latencyMs = 999;
    usage.costUsd = 0.004;
    const QList<QPair<QString, QString>> full = agentUsageRows(usage);
    ASSERT_EQ(full.size(), 7);
    EXPECT_EQ(full[5], (QPair<QString, QString>{"Latency", "1.00s"}));
    EXPECT_EQ(full[6], (QPair<QString, QString>{"Cost", "$0.00400"}));

    AgentUsageChip chip(usage, QStringLiteral("run_7"));
    EXPECT_EQ(chip.text(), QStringLiteral("c"));
    EXPECT_EQ(chip.menu()->options().width, 208);
    EXPECT_EQ(chip.menu()->options().side, MenuSide::top);
}

TEST(BrowserTaskCard, ShowsTheRunItsScreenshotsAndEvidence)
{
    BrowserTaskCard missing(blockJson(R"({"steps": [{}]})"), {});
    EXPECT_EQ(missing.outcomeText(), QStringLiteral("FAILED"));
    EXPECT_EQ(missing.outcomeColor(), browserTaskToneColor(BrowserTaskTone::danger));
    EXPECT_EQ(missing.stepText(), QStringLiteral("1 step"));
    EXPECT_FALSE(missing.recordingButton());
    EXPECT_FALSE(missing.reportButton());

    ImageRequestLog log;
    BrowserTaskCard one(blockJson(R"({"outcome": "completed", "step_screenshots": ["https://shots.example.com/1.png"]})"), {});
    EXPECT_TRUE(one.screenshot());
    EXPECT_TRUE(one.filmstrip().isEmpty());
    EXPECT_TRUE(one.stepText().isEmpty());

    BrowserTaskCard two(blockJson(R"({"outcome": "stopped", "step_screenshots":
        ["https://shots.example.com/1.png", "https://shots.example.com/2.png", "http://127.0.0.1:9/3.png"]})"), {});
    ASSERT_EQ(two.filmstrip().size(), 3);
    EXPECT_EQ(two.filmstrip().last()->url(), QStringLiteral("http://127.0.0.1:9/3.png")); // newest at the right
    EXPECT_EQ(two.screenshot()->url(), QStringLiteral("http://127.0.0.1:9/3.png"));
    ASSERT_TRUE(test::pumpUntil([&] { return two.filmstrip()[0]->hasFailed() && two.filmstrip()[1]->hasFailed(); }));
    EXPECT_FALSE(log.urls.contains(QStringLiteral("http://127.0.0.1:9/3.png")));
    EXPECT_TRUE(two.screenshot()->isHidden()); // refused: collapsed, never fetched

    const Json withReport = blockJson(R"({"knowledge_document_id": "doc9", "step_screenshots": ["https://shots.example.com/1.png"]})");
    QStringList galleries;
    QStringList opened;
    BrowserTaskCardContext on;
    on.evidenceVisible = true;
    on.evidenceGallery = [&galleries](const QString& id) {
        galleries << id;
        return new QLabel(QStringLiteral("Saved QA evidence"));
    };
    BrowserTaskCard evidence(withReport, on);
    QObject::connect(&evidence, &BrowserTaskCard::documentOpenRequested, [&opened](const QString& id) { opened << id; });
    EXPECT_EQ(galleries, QStringList{QStringLiteral("doc9")});
    EXPECT_TRUE(evidence.evidence());
    EXPECT_FALSE(evidence.screenshot());
    ASSERT_TRUE(evidence.reportButton());
    Q_EMIT evidence.reportButton()->tapped();
    EXPECT_EQ(opened, QStringList{QStringLiteral("doc9")});

    on.evidenceVisible = false;
    BrowserTaskCard off(withReport, on);
    EXPECT_TRUE(off.reportButton());
    EXPECT_TRUE(off.screenshot());
    EXPECT_FALSE(off.evidence());

    QStringList tried;
    BrowserTaskCardContext links;
    links.openWebLink = [&tried](const QString& url) {
        tried << url;
        return false;
    };
    BrowserTaskCard recording(blockJson(R"({"recording_urls": ["file:///tmp/r.webm", "https://x.example.com/2"]})"), links);
    ASSERT_TRUE(recording.recordingButton());
    Q_EMIT recording.recordingButton()->tapped();
    EXPECT_EQ(tried, QStringList{QStringLiteral("file:///tmp/r.webm")}); // only the first is opened
}

TEST(DraftFilingPreviewView, NamesTheTaskFromTheStoreElseTheDraft)
{
    const auto preview = [](const char* json) { return *DraftFilingPreview::tryParse(*parseJson(QString::fromUtf8(json))); };
    DraftFilingPreviewView::Context context;
    context.taskTitle = [](const QString& id) -> std::optional<QString> {
        return id == QLatin1String("42") ? std::optional<QString>(QStringLiteral("Ship it")) : std::nullopt;
    };
    QStringList drafts;
    context.openEntityDraft = [&drafts](const QString& draft, const QString& entity) { drafts << draft + "@" + entity; };
    DraftFilingPreviewView stored(preview(R"({"type": "draft_filing", "filing": true, "beyond": ["Ben"],
        "draft": {"id": "d1", "entity_id": "TASK_42", "title": "Old", "changes": {"priority": "high", "description": "Long\ntext"}}})"),
                                  context);
    EXPECT_EQ(stored.headerText(), QStringLiteral("Draft change to “Ship it”"));
    EXPECT_EQ(stored.changeTexts(), (QStringList{"Priority  high", "Description\nLong text"}));
    auto* reach = stored.findChild<FilingReachLine*>();
    ASSERT_TRUE(reach);
    EXPECT_EQ(reach->text(), QStringLiteral("Filing reaches Ben"));
    stored.tap();
    EXPECT_EQ(drafts, QStringList{QStringLiteral("d1@TASK_42")});

    DraftFilingPreviewView untitled(preview(R"({"type": "draft_filing", "draft": {"id": "d2", "entity_id": "TASK_7"}})"), context);
    EXPECT_EQ(untitled.headerText(), QStringLiteral("Draft change to a task"));
    DraftFilingPreviewView document(
        preview(R"({"type": "draft_filing", "draft": {"id": "d3", "entity_id": "DOC_7", "changes": {"title": "Spec"}}})"), context);
    EXPECT_EQ(document.headerText(), QStringLiteral("Draft change to “Spec”"));
}

} // namespace tolvik
