#include "widgets/chat/transcript/message_content_view.h"

#include "services/backend/backend_api_exception.h"
#include "services/link_preview/internal_link_preview_source.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/recording_content_host.h"
#include "utils/async/completer.h"
#include "utils/async/cpu_pool.h"
#include "widgets/chat/transcript/message_text_layouts.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat/transcript/message_text_part_layout.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>

namespace tolvik {
namespace {

AppTokens contentTestTokens()
{
    return AppTokens::forCurrentPack(Brightness::Light);
}

MessageContentInput contentTestInput(MessageType type, const QString& content)
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.roomId = QStringLiteral("r1");
    message.messageType = type;
    message.content = content;
    return MessageContentInput(message, contentTestTokens());
}

// A stand-in for the row's time: a fixed box.
class ContentTestStamp final : public MessageContentView
{
public:
    QSize layout(int) override { return {40, 14}; }
    QSize size() const override { return {40, 14}; }
    void paint(QPainter&, QPoint) const override {}
    QString accessibleText() const override { return QStringLiteral("10:00"); }
};

// The first point of the part whose anchor is `key`.
std::optional<QPoint> contentTestPointOf(const MessageTextPart& part, const QString& key)
{
    for (int y = 1; y < part.size().height(); y += 3)
        for (int x = 1; x < part.size().width(); x += 2)
            if (part.keyAt({x, y}) == key)
                return QPoint(x, y);
    return std::nullopt;
}

// Prose as people paste it: mentions, addresses and emoji, a paragraph every 40 sentences.
QString contentTestLongText(qsizetype length)
{
    const QString sentence =
        QStringLiteral("Notes from the review with @Bo about https://example.com/plan and \U0001F389 the next steps. ");
    QString text;
    text.reserve(length + sentence.size());
    for (int i = 1; text.size() < length; ++i) {
        text += sentence;
        if (i % 40 == 0)
            text += QStringLiteral("\n\n");
    }
    text.truncate(length);
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

QImage contentTestPaint(const MessageContentView& view)
{
    QImage image(view.size().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.paint(painter, {0, 0});
    return image;
}

// Taps the content's toggle (searched upwards from its bottom); false when there is none.
bool contentTestTapToggle(MessageContentView& view)
{
    test::RecordingContentHost host;
    view.setHost(&host);
    const int height = view.size().height();
    for (int y = height - 1; y > height - 30 && y >= 0; --y) {
        if (view.mousePress({20, y}, Qt::LeftButton).handled && view.mouseRelease({20, y}, Qt::LeftButton).handled &&
            host.resized > 0) {
            view.setHost(nullptr);
            return true;
        }
    }
    view.setHost(nullptr);
    return false;
}

MessageTextContext contentTestSpanContext()
{
    MessageTextContext context;
    context.currentUserName = QStringLiteral("Me");
    return context;
}

TEST(MessageContent, LongPlainTextCollapsesToTenLinesWithTheTimeInTheToggleRow)
{
    struct Case
    {
        QString text;
        bool collapsed;
    };
    const Case cases[] = {
        {QString(501, QLatin1Char('a')), true},
        {QString(500, QLatin1Char('a')), false},
        {QStringList(12, QStringLiteral("line")).join(QLatin1Char('\n')), true},
        {QStringList(9, QStringLiteral("line")).join(QLatin1Char('\n')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        MessageContentInput input = contentTestInput(MessageType::text, c.text);
        input.trailingTimestamp = std::make_shared<ContentTestStamp>();
        const std::unique_ptr<MessageContentView> part = buildMessageContent(input);
        const QSize size = part->layout(600);
        EXPECT_EQ(part->accessibleText().endsWith(QStringLiteral("view more")), c.collapsed);
        EXPECT_GT(size.height(), 0);
    }

    // Laid out again at another width, the same text turns long and back.
    {
        MessageContentInput narrowing = contentTestInput(MessageType::text, QStringList(8, QStringLiteral("word word word")).join('\n'));
        narrowing.trailingTimestamp = std::make_shared<ContentTestStamp>();
        const std::unique_ptr<MessageContentView> text = buildMessageContent(narrowing);
        const int wide = text->layout(600).height();
        EXPECT_FALSE(text->accessibleText().endsWith(QStringLiteral("view more")));
        text->layout(60);
        EXPECT_TRUE(text->accessibleText().endsWith(QStringLiteral("view more")));
        EXPECT_EQ(text->layout(600).height(), wide);
        EXPECT_FALSE(text->accessibleText().endsWith(QStringLiteral("view more")));
    }

    MessageContentInput input = contentTestInput(MessageType::text, QStringList(12, QStringLiteral("x")).join('\n'));
    input.trailingTimestamp = std::make_shared<ContentTestStamp>();
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    const int collapsedHeight = part->layout(600).height();
    test::RecordingContentHost host;
    part->setHost(&host);
    const int& resized = host.resized;
    // Tap "view more": the whole text shows, with "show less".
    bool toggled = false;
    for (int y = collapsedHeight - 1; y > collapsedHeight - 30 && !toggled; --y) {
        if (part->mousePress({20, y}, Qt::LeftButton).handled && part->mouseRelease({20, y}, Qt::LeftButton).handled &&
            resized > 0)
            toggled = true;
    }
    ASSERT_TRUE(toggled);
    EXPECT_EQ(host.expanded, true);
    EXPECT_EQ(resized, 1);
    EXPECT_TRUE(part->accessibleText().endsWith(QStringLiteral("show less")));
    EXPECT_GT(part->size().height(), collapsedHeight);
}

TEST(MessageContent, ACollapsedLongTextBuildsAndMeasuresOnlyTheHeadItShows)
{
    const QString text = contentTestLongText(1'000'000);
    for (const MessageType type : {MessageType::text, MessageType::aiResponse}) {
        SCOPED_TRACE(int(type));
        MessageContentInput input = contentTestInput(type, text);
        input.trailingTimestamp = std::make_shared<ContentTestStamp>();
        const std::unique_ptr<MessageContentView> part = buildMessageContent(input);
        const qint64 before = MessageTextPart::charactersBuilt();
        for (const int width : {600, 320, 1200, 600})
            part->layout(width);
        contentTestPaint(*part);
        const qint64 built = MessageTextPart::charactersBuilt() - before;
        EXPECT_GT(built, 0);
        // A few heads of a few thousand characters, never the million.
        EXPECT_LT(built, 60'000);
        EXPECT_TRUE(part->accessibleText().endsWith(QStringLiteral("view more")));
        EXPECT_LT(part->size().height(), 400);
    }
}

// Lets every job on the CPU pool end, and what they finished reach this thread.
void contentTestFinishPoolWork()
{
    ASSERT_TRUE(cpuPool().waitForDone(30000));
    test::drainEvents();
}

int contentTestInk(const MessageContentView& view, int top, int width = 600, int height = 500)
{
    // What a window `height` px tall shows with the text's row scrolled to `top`.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setClipRect(QRect(0, 0, width, height));
        view.paint(painter, QPoint(0, -top));
    }
    int ink = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return ink;
}

// "view more" on a very long text: the tap parses and lays out nothing of it on this thread (the
// collapsed head stays); the whole text is made ready on the CPU pool and shown at once, the row
// told of one new size, with its lines drawn wherever the view stands.
TEST(MessageContent, AVeryLongTextExpandsFromWhatThePoolMadeReadyWithOneNewHeight)
{
    // Without addresses: the text alone, not under a link card.
    const QString text = contentTestLongText(300'000).replace(QStringLiteral("https://example.com/plan"),
                                                              QStringLiteral("the plan"));
    MessageContentInput input = contentTestInput(MessageType::text, text);
    input.trailingTimestamp = std::make_shared<ContentTestStamp>();
    const std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    const int collapsed = part->layout(600).height();
    const qint64 before = MessageTextPart::charactersBuilt();
    const qint64 liveBefore = MessageTextPartLayout::liveCharacters();
    ASSERT_TRUE(contentTestTapToggle(*part));
    EXPECT_EQ(part->layout(600).height(), collapsed) << "the tap laid the text out here";
    EXPECT_LT(MessageTextPart::charactersBuilt() - before, 20'000);

    test::RecordingContentHost host;
    part->setHost(&host);
    const int& resized = host.resized;
    ASSERT_TRUE(test::pumpUntil([&] { return resized > 0; }, 30000)) << "the expanded text never came";
    const int expanded = part->layout(600).height();
    EXPECT_GT(expanded, 50 * collapsed);
    const QString whole = messageSpansText(messageContentSpans(text, contentTestSpanContext()));
    EXPECT_EQ(part->accessibleText(), whole + QStringLiteral("\nshow less"));
    // Whole from the first: nothing grows after.
    test::drainEvents(20);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(part->layout(600).height(), expanded);
    for (const double at : {0.0, 0.35, 0.6, 0.9})
        EXPECT_GT(contentTestInk(*part, int(expanded * at)), 200) << "nothing drawn at " << at << " of the text";
    // Measured whole, but only what was drawn (and where it opens and ends) stays laid out.
    EXPECT_LT(MessageTextPartLayout::liveCharacters() - liveBefore, whole.size() / 2);
    // And back: the head again.
    part->setHost(nullptr);
    ASSERT_TRUE(contentTestTapToggle(*part));
    EXPECT_EQ(part->layout(600).height(), collapsed);
    EXPECT_TRUE(part->accessibleText().endsWith(QStringLiteral("view more")));
}

// A pasted log is one paragraph of megabytes: cut into pieces, its characters are laid out once,
// emoji and all, and its last lines are drawn at its end.
TEST(MessageContent, AnExpandedOneParagraphLogIsLaidOutWholeInPieces)
{
    QString text;
    while (text.size() < 400'000)
        text += QStringLiteral("build step 0042 finished in 1.2 s with no warnings \U0001F389 é\n");
    const std::unique_ptr<MessageContentView> part = buildMessageContent(contentTestInput(MessageType::text, text));
    part->layout(600);
    const qint64 before = MessageTextPart::charactersBuilt();
    ASSERT_TRUE(contentTestTapToggle(*part));
    test::RecordingContentHost host;
    part->setHost(&host);
    ASSERT_TRUE(test::pumpUntil([&] { return host.resized > 0; }, 30000));
    const QString whole = messageSpansText(messageContentSpans(text, contentTestSpanContext()));
    EXPECT_EQ(part->accessibleText(), whole + QStringLiteral("\nshow less"));
    const int height = part->layout(600).height();
    EXPECT_GT(height, 6000 * 18) << "over 6,000 lines";
    EXPECT_GT(contentTestInk(*part, height - 400, 600, 400), 200) << "the last lines are not drawn";
    // Its size came from the pool: this thread laid out only the pieces it showed.
    const qint64 built = MessageTextPart::charactersBuilt() - before;
    EXPECT_LT(built, whole.size() / 4) << "pieces nobody drew were laid out";
}

// Megabytes of text expanded and scrolled through hold the layouts of what is drawn only: the
// pieces drawn long ago let theirs go, and are drawn again when scrolled back to.
TEST(MessageContent, AnExpandedTextOfMegabytesKeepsOnlyWhatIsDrawnLaidOut)
{
    QString text;
    while (text.size() < 2'000'000)
        text += QStringLiteral("build step 0042 finished in 1.2 s with no warnings\n");
    const std::unique_ptr<MessageContentView> part = buildMessageContent(contentTestInput(MessageType::text, text));
    part->layout(600);
    const qint64 liveBefore = MessageTextPartLayout::liveCharacters();
    ASSERT_TRUE(contentTestTapToggle(*part));
    test::RecordingContentHost host;
    part->setHost(&host);
    ASSERT_TRUE(test::pumpUntil([&] { return host.resized > 0; }, 60000));
    const int height = part->layout(600).height();
    const qint64 afterExpand = MessageTextPartLayout::liveCharacters() - liveBefore;
    EXPECT_LT(afterExpand, text.size() / 10) << "the expand kept every piece laid out";
    // Scrolled from top to bottom and back up to where it started.
    qint64 most = 0;
    for (int step = 0; step <= 60; ++step) {
        const int top = int(qint64(height - 500) * (step <= 30 ? step : 60 - step) / 30);
        ASSERT_GT(contentTestInk(*part, top), 200) << "nothing drawn at " << top << " of " << height;
        most = std::max(most, MessageTextPartLayout::liveCharacters() - liveBefore);
    }
    EXPECT_LT(most, text.size() / 4) << "scrolling kept every piece it passed laid out";
}

// What the pool makes for an expand shows only while it is still what the row wants: a collapse
// before it comes keeps the head, a new width keeps the old width's pieces until its own come,
// and a part gone before it comes is not reached.
TEST(MessageContent, AnExpandMadeReadyLandsOnlyWhereItIsStillWanted)
{
    const QString text = contentTestLongText(120'000).replace(QStringLiteral("https://example.com/plan"),
                                                              QStringLiteral("the plan"));
    const auto expanding = [&text](int width) {
        std::unique_ptr<MessageContentView> part = buildMessageContent(contentTestInput(MessageType::text, text));
        part->layout(width);
        EXPECT_TRUE(contentTestTapToggle(*part));
        return part;
    };
    {
        SCOPED_TRACE("collapsed again at once");
        const std::unique_ptr<MessageContentView> part = expanding(600);
        const int collapsed = part->layout(600).height();
        ASSERT_TRUE(contentTestTapToggle(*part));
        test::RecordingContentHost host;
        part->setHost(&host);
        contentTestFinishPoolWork();
        EXPECT_EQ(host.resized, 0);
        EXPECT_EQ(part->layout(600).height(), collapsed);
        EXPECT_TRUE(part->accessibleText().endsWith(QStringLiteral("view more")));
    }
    {
        SCOPED_TRACE("a new width");
        const std::unique_ptr<MessageContentView> part = expanding(600);
        test::RecordingContentHost host;
        part->setHost(&host);
        ASSERT_TRUE(test::pumpUntil([&] { return host.resized > 0; }, 30000));
        const int wide = part->layout(600).height();
        EXPECT_EQ(part->layout(300).height(), wide) << "the old width's pieces stay until the new ones come";
        ASSERT_TRUE(test::pumpUntil([&] { return host.resized > 1; }, 30000));
        EXPECT_GT(part->layout(300).height(), wide * 3 / 2);
        EXPECT_LE(part->size().width(), 300);
    }
    {
        SCOPED_TRACE("gone first");
        std::unique_ptr<MessageContentView> part = expanding(600);
        part.reset();
        contentTestFinishPoolWork();
    }
}

TEST(MessageContent, TheCollapsedHeadLooksAsTheWholeTextCollapsedDid)
{
    // The emoji sits where the head of a 600-wide text is cut.
    QString emojiAtCut;
    while (emojiAtCut.size() < 3851)
        emojiAtCut += QStringLiteral("abcd ");
    emojiAtCut.truncate(3851);
    emojiAtCut += QStringLiteral("\U0001F600") + contentTestLongText(2000);
    QString links;
    for (int i = 0; links.size() < 3000; ++i)
        links += QStringLiteral("see https://example.com/page/%1 or www.example.org/%1 ").arg(i);
    struct Case
    {
        const char* name;
        MessageType type;
        QString text;
    };
    const Case cases[] = {
        {"short", MessageType::text, QStringLiteral("see you at 3 @Bo")},
        {"one long word", MessageType::text, QString(501, QLatin1Char('a'))},
        {"twelve lines", MessageType::text, QStringList(12, QStringLiteral("line")).join(QLatin1Char('\n'))},
        {"prose with mentions", MessageType::text, contentTestLongText(5000)},
        {"links", MessageType::text, links},
        {"emoji at the cut", MessageType::text, emojiAtCut},
        {"formatted", MessageType::text, QStringLiteral("**") + contentTestLongText(3000) + QStringLiteral("**")},
        {"markdown", MessageType::aiResponse, QStringLiteral("# Plan\n\n") + contentTestLongText(4000)},
    };
    const auto stamp = std::make_shared<ContentTestStamp>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageContentInput input = contentTestInput(c.type, c.text);
        input.trailingTimestamp = stamp;
        const std::unique_ptr<MessageContentView> shown = buildMessageContent(input);
        shown->layout(600);
        const bool collapsed = shown->accessibleText().endsWith(QStringLiteral("view more"));

        // The whole text laid out and collapsed, as it was before heads.
        const bool markdown = c.type == MessageType::aiResponse;
        MessageTextPart::Options options;
        options.spans = markdown ? markdownBodySpans(renderTokensForMarkdown(c.text), contentTestSpanContext())
                                 : messageContentSpans(c.text, contentTestSpanContext());
        options.roomId = QStringLiteral("r1");
        options.markdownToggle = markdown;
        options.trailingTimestamp = markdown ? nullptr : stamp;
        if (collapsed) {
            options.toggle = MessageTextPart::Toggle::viewMore;
            if (markdown)
                options.clipHeight = kMarkdownCollapsedHeight;
            else
                options.maxLines = kCollapsedTextLines;
        }
        MessageTextPart whole(options, contentTestTokens());
        whole.layout(600);
        EXPECT_EQ(shown->size(), whole.size());
        EXPECT_TRUE(contentTestPaint(*shown) == contentTestPaint(whole));
    }
}

TEST(MessageContent, MarkdownCollapsesAfter700CharactersOfProse)
{
    for (const int length : {700, 701}) {
        SCOPED_TRACE(length);
        const std::unique_ptr<MessageContentView> part =
            buildMessageContent(contentTestInput(MessageType::aiResponse, QString(length, QLatin1Char('w'))));
        const QSize size = part->layout(300);
        if (length == 700) {
            EXPECT_FALSE(part->accessibleText().contains(QStringLiteral("view more")));
            EXPECT_GT(size.height(), kMarkdownCollapsedHeight);
        } else {
            EXPECT_TRUE(part->accessibleText().endsWith(QStringLiteral("view more")));
            EXPECT_GT(size.height(), kMarkdownCollapsedHeight);
            EXPECT_LT(size.height(), kMarkdownCollapsedHeight + 30);
        }
    }
}

TEST(MessageContent, MarkdownReplyRewritesTokensAndDropsAnAnsweredWaitRecord)
{
    MessageContentInput input = contentTestInput(MessageType::aiResponse, QStringLiteral("Done: @[task:t1:Q3 (final)]"));
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    part->layout(400);
    EXPECT_EQ(part->accessibleText(), QStringLiteral("Done: Q3 final"));

    const Json record = Json{{"wait_record", {{"text", "Which one?"}, {"answers", {{"a1", {{{"question", "Which one?"}, {"answer", "B"}}}}}}}}};
    input = contentTestInput(MessageType::aiResponse, QStringLiteral("Which one?"));
    input.message.aiContext = record;
    part = buildMessageContent(input);
    EXPECT_TRUE(part->layout(400).isEmpty());
    EXPECT_TRUE(part->accessibleText().isEmpty());

    input.message.content = QStringLiteral("Picked.\n\nWhich one?");
    part = buildMessageContent(input);
    part->layout(400);
    EXPECT_EQ(part->accessibleText(), QStringLiteral("Picked."));
}

TEST(MessageContent, ARefusedTaskLinkIsALockThatAsksForAccess)
{
    Completer<Json> refusal;
    InternalLinkPreviewSource previews([refusal](InternalLinkTarget) -> QCoro::Task<Json> {
        Completer<Json> held = refusal;
        Json answer = co_await held.task();
        co_return answer;
    });
    QList<QStringList> asked;
    QStringList opened;
    MessageContentInput input = contentTestInput(MessageType::text, QStringLiteral("see [Plan](task:t1) https://x.io"));
    input.previews = &previews;
    input.actions.showLockedThing = [&](const QString& id, const QString& type) { asked.push_back({id, type}); };
    input.actions.openTask = [&](const QString& id) { opened << id; };
    input.actions.openExternal = [](const QString&) { return true; };
    std::unique_ptr<MessageContentView> part = buildMessageContent(input);
    part->layout(600);
    EXPECT_TRUE(part->accessibleText().startsWith(QStringLiteral("see Plan ")));

    // The refusal arrives: the row lays out again with the lock.
    test::RecordingContentHost host;
    part->setHost(&host);
    const int& resized = host.resized;
    refusal.fail(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("no")));
    ASSERT_EQ(resized, 1);
    EXPECT_TRUE(part->accessibleText().contains(QStringLiteral("Plan, locked")));

    // Find the label by hit-testing a plain text part of the same spans.
    MessageTextContext context;
    context.isLocked = [](const InternalLinkTarget&) { return true; };
    MessageTextPart::Options options;
    options.spans = messageContentSpans(input.message.content, context);
    MessageTextPart probe(options, contentTestTokens());
    probe.layout(600);
    const std::optional<QPoint> label = contentTestPointOf(probe, QStringLiteral("locked:task:t1"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(part->mousePress(*label, Qt::LeftButton).handled);
    part->mouseRelease(*label, Qt::LeftButton);
    EXPECT_EQ(asked, (QList<QStringList>{{QStringLiteral("t1"), QStringLiteral("task")}}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST(MessageContent, CardsShowAfterRestAndAPanelAfterALongPress)
{
    test::FakeClock clock;
    QStringList shown;
    QStringList opened;
    MessageTextPart::Options options;
    options.spans = messageContentSpans(QStringLiteral("open @[task:t1:Plan] now"), {});
    options.actions.showItemPreview = [&](const InternalLinkTarget& target, QRect, bool panel, std::function<void()> open) {
        shown << (panel ? QStringLiteral("panel:") : QStringLiteral("card:")) + target.id;
        if (panel)
            open(); // tapping the card in the panel opens the task
    };
    options.actions.hideItemPreview = [&] { shown << QStringLiteral("hide"); };
    options.actions.openTask = [&](const QString& id) { opened << id; };
    MessageTextPart part(options, contentTestTokens());
    part.layout(600);
    const std::optional<QPoint> chip = contentTestPointOf(part, QStringLiteral("entity-mention:t1"));
    ASSERT_TRUE(chip);

    EXPECT_EQ(part.mouseMove(*chip).cursor, Qt::PointingHandCursor);
    clock.advanceMs(399);
    EXPECT_TRUE(shown.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("card:t1")});
    part.mouseMove({0, 0});
    EXPECT_EQ(shown.last(), QStringLiteral("hide"));

    // Holding 500 ms opens the panel and the release does not open the task again.
    shown.clear();
    part.mousePress(*chip, Qt::LeftButton);
    clock.advanceMs(499);
    EXPECT_TRUE(shown.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("panel:t1")});
    part.mouseRelease(*chip, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("t1")});

    // A short tap opens it.
    part.mousePress(*chip, Qt::LeftButton);
    clock.advanceMs(100);
    part.mouseRelease(*chip, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("t1"), QStringLiteral("t1")}));
}

TEST(MessageContent, TheTimeEndsTheLastLineOrTheViewMoreRow)
{
    const auto stamp = std::make_shared<ContentTestStamp>();
    MessageTextPart::Options options;
    options.spans = messageContentSpans(QStringLiteral("short"), {});
    options.trailingTimestamp = stamp;
    MessageTextPart shortText(options, contentTestTokens());
    const QSize size = shortText.layout(400);
    EXPECT_LT(shortText.timestampRect().bottom(), size.height());
    EXPECT_GT(shortText.timestampRect().left(), 0);
    EXPECT_LT(size.height(), 2 * stamp->size().height() + 10); // on the text's own line

    options.spans = messageContentSpans(QStringList(12, QStringLiteral("line")).join('\n'), {});
    options.maxLines = kCollapsedTextLines;
    options.toggle = MessageTextPart::Toggle::viewMore;
    MessageTextPart collapsed(options, contentTestTokens());
    collapsed.layout(400);
    EXPECT_EQ(collapsed.lineCount(), 12);
    EXPECT_GE(collapsed.toggleRect().top(), collapsed.heightOfLines(kCollapsedTextLines));
    EXPECT_EQ(collapsed.timestampRect().bottom(), collapsed.toggleRect().bottom());
    EXPECT_GT(collapsed.timestampRect().left(), collapsed.toggleRect().right());
}

// A part laying out its own text keeps that layout while the width stays: going to
// another width and back must look as a part laid out at that width from the start.
TEST(MessageContent, AnOwnLayoutFollowsEveryChangeOfWidth)
{
    const QString words = QStringLiteral("the quarterly review moved to Thursday so design can finish the screens "
                                         "and the launch notes can go out on Friday morning");
    struct Case
    {
        const char* name;
        bool stamp = false;
        std::optional<int> maxLines;
    };
    for (const Case& c : {Case{"plain"}, Case{"with its time", true}, Case{"collapsed", true, 2}}) {
        SCOPED_TRACE(c.name);
        auto options = [&] {
            MessageTextPart::Options o;
            o.spans = messageContentSpans(words, {});
            if (c.stamp)
                o.trailingTimestamp = std::make_shared<ContentTestStamp>();
            o.maxLines = c.maxLines;
            if (c.maxLines)
                o.toggle = MessageTextPart::Toggle::viewMore;
            return o;
        };
        MessageTextPart part(options(), contentTestTokens());
        ASSERT_EQ(part.lineCount(), 1) << "read before any layout: one unwrapped line";
        for (const int width : {400, 120, 120, 400, 400, 90, 400}) {
            SCOPED_TRACE(width);
            MessageTextPart fresh(options(), contentTestTokens());
            EXPECT_EQ(part.layout(width), fresh.layout(width));
            EXPECT_EQ(part.lineCount(), fresh.lineCount());
            EXPECT_EQ(part.fullTextHeight(), fresh.fullTextHeight());
            EXPECT_EQ(part.timestampRect(), fresh.timestampRect());
            EXPECT_EQ(part.toggleRect(), fresh.toggleRect());
            EXPECT_EQ(contentTestPaint(part), contentTestPaint(fresh));
        }
    }
}

TEST(MessageContent, EventNotesNameTheirPeople)
{
    ChatParticipant ann;
    ann.id = QStringLiteral("u1");
    ann.name = QStringLiteral("Ann Lee");
    ChatMessage note;
    note.roomId = QStringLiteral("r1");
    note.messageType = MessageType::system;
    note.content = QStringLiteral("Ann Lee added Bo");
    note.metadata = Json{{"ephemeral", {{"actor_id", "u1"}, {"target_ids", {"u2"}}}}};
    QStringList sheets;
    MessageContentActions actions;
    actions.showContactInfo = [&](const QString& id, const QString& room) { sheets << id + QLatin1Char('@') + room; };
    const std::unique_ptr<MessageTextPart> text = makeEventNoteText(note, {ann}, contentTestTokens(), actions, 1280);
    text->layout(400);
    EXPECT_EQ(text->accessibleText(), QStringLiteral("Ann Lee added Bo"));
    EXPECT_TRUE(contentTestPointOf(*text, QStringLiteral("person:u2")) == std::nullopt);
    const std::optional<QPoint> name = contentTestPointOf(*text, QStringLiteral("person:u1"));
    ASSERT_TRUE(name);
    EXPECT_GT(name->x(), 100); // centred in the 400 points
    text->mousePress(*name, Qt::LeftButton);
    text->mouseRelease(*name, Qt::LeftButton);
    EXPECT_EQ(sheets, QStringList{QStringLiteral("u1@r1")});
}

// Colour emoji are drawn from images of their own, not shaped with the text.
TEST(MessageContent, EmojiShowInColourKeepTheLineHeightAndCopyAsTheirCharacters)
{
    const QString text = QStringLiteral("Nice \U0001F389\U0001F389 work \U0001F44D\U0001F3FD done");
    MessageTextPart::Options options;
    options.spans = messageContentSpans(text, {});
    MessageTextPart part(options, contentTestTokens());
    const QSize size = part.layout(600);
    options.spans = messageContentSpans(QStringLiteral("Nice xx work xx done"), {});
    MessageTextPart plain(options, contentTestTokens());
    EXPECT_EQ(size.height(), plain.layout(600).height());

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        part.paint(painter, {0, 0});
    }
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += QColor(image.pixel(x, y)).hsvSaturation() > 80 ? 1 : 0;
    EXPECT_GT(coloured, 30) << "the emoji are painted in colour";

    ASSERT_TRUE(part.isSelectable());
    part.mousePress({1, size.height() / 2}, Qt::LeftButton);
    part.mouseMove({size.width() / 2, size.height() / 2});
    part.mouseRelease({size.width() - 1, size.height() / 2}, Qt::LeftButton);
    EXPECT_EQ(part.selectedText(), text);
}

TEST(MessageContent, DraggingOverTheTextSelectsItWithoutTapping)
{
    QStringList opened;
    MessageTextPart::Options options;
    options.spans = messageContentSpans(QStringLiteral("plain words and @[task:t1:Plan]"), {});
    options.actions.openTask = [&](const QString& id) { opened << id; };
    MessageTextPart part(options, contentTestTokens());
    const QSize size = part.layout(600);
    ASSERT_TRUE(part.isSelectable());
    EXPECT_TRUE(part.mousePress({1, size.height() / 2}, Qt::LeftButton).handled);
    part.mouseMove({size.width() / 2, size.height() / 2});
    part.mouseRelease({size.width() - 1, size.height() / 2}, Qt::LeftButton);
    EXPECT_EQ(part.selectedText(), QStringLiteral("plain words and 📌 Plan"));
    EXPECT_TRUE(opened.isEmpty());
    part.clearSelection();
    EXPECT_TRUE(part.selectedText().isEmpty());

    options.maxLines = kCollapsedTextLines;
    MessageTextPart collapsed(options, contentTestTokens());
    collapsed.layout(600);
    EXPECT_FALSE(collapsed.isSelectable());
    EXPECT_FALSE(collapsed.mousePress({1, 5}, Qt::LeftButton).handled);
}

TEST(MessageContent, TapsLeaveTheAppOnlyAsWebOrMailAddresses)
{
    QStringList launched;
    QStringList routed;
    QStringList said;
    MessageContentActions actions;
    actions.openExternal = [&](const QString& address) {
        launched << address;
        return !address.startsWith(QStringLiteral("mailto:"));
    };
    actions.routeInApp = [&](const QString& link) {
        routed << link;
        return link.startsWith(QStringLiteral("task:"));
    };
    actions.showSnackBar = [&](const QString& text) { said << text; };

    runMessageTap({MessageTapKind::agentLink, QStringLiteral(" javascript:alert(1) "), {}}, actions, {});
    runMessageTap({MessageTapKind::agentLink, QStringLiteral("mailto:a@b.io"), {}}, actions, {});
    runMessageTap({MessageTapKind::agentLink, QStringLiteral("task:t1"), {}}, actions, {});
    runMessageTap({MessageTapKind::markdownWebLink, QStringLiteral("https://a.io/x"), {}}, actions, {});
    runMessageTap({MessageTapKind::bareDomain, QStringLiteral("shop.com"), {}}, actions, {});
    runMessageTap({MessageTapKind::email, QStringLiteral("ann@example.com"), {}}, actions, {});
    EXPECT_EQ(launched, (QStringList{QStringLiteral("https://a.io/x"), QStringLiteral("https://shop.com"),
                                     QStringLiteral("mailto:ann@example.com")}));
    EXPECT_EQ(said, QStringList{QStringLiteral("Couldn't open ann@example.com")});
    EXPECT_EQ(routed.size(), 4);
}


// Rows of one transcript share laid-out texts; a row at another width or look
// gets its own, and never changes the one another row shows.
TEST(MessageContent, SharedTextLayoutsServeEqualTextsAndNeverChangeAShownOne)
{
    auto layouts = std::make_shared<MessageTextLayouts>(3);
    const QString words = QStringLiteral("the quarterly review moved to Thursday so design can finish the screens");
    auto part = [&](bool centered = false) {
        MessageTextPart::Options options;
        options.spans = messageContentSpans(words, {});
        options.layouts = layouts;
        options.centered = centered;
        return std::make_unique<MessageTextPart>(options, contentTestTokens());
    };
    MessageTextPart::Options alone;
    alone.spans = messageContentSpans(words, {});
    MessageTextPart unshared(alone, contentTestTokens());
    const QSize wideAlone = unshared.layout(600);

    auto wide = part();
    EXPECT_EQ(wide->layout(600), wideAlone) << "a shared layout looks as a row's own";
    const int wideLines = wide->lineCount();
    auto again = part();
    EXPECT_EQ(again->layout(600), wideAlone);
    EXPECT_EQ(layouts->size(), 1) << "the same text at the same width is laid out once";

    // Another width: another layout, the shown one stays as it was.
    const QSize narrow = again->layout(120);
    EXPECT_GT(again->lineCount(), wideLines);
    EXPECT_GT(narrow.height(), wideAlone.height());
    EXPECT_EQ(wide->lineCount(), wideLines);
    EXPECT_EQ(wide->size(), wideAlone);
    EXPECT_EQ(layouts->size(), 2);
    EXPECT_EQ(part(true)->layout(600).width(), 600) << "a centred look is not the plain one";
    EXPECT_EQ(layouts->size(), 3);

    // Past the capacity the oldest leaves; the rows holding it still draw it.
    MessageTextPart::Options shortOptions;
    shortOptions.spans = messageContentSpans(QStringLiteral("short"), {});
    shortOptions.layouts = layouts;
    MessageTextPart shortPart(shortOptions, contentTestTokens());
    shortPart.layout(600);
    EXPECT_EQ(layouts->size(), 3);
    EXPECT_EQ(wide->lineCount(), wideLines);
    QImage image(600, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        wide->paint(painter, {0, 0});
    }
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_GT(inked, 100) << "the evicted layout still draws its text";
}

// Texts laid out ahead are taken by the first row that shows them, and stay taken when the
// layouts made ahead move on; the rows' own layouts are never pushed out by laying out ahead.
TEST(MessageContent, TextLayoutsTakeWhatWasLaidOutAhead)
{
    auto shown = std::make_shared<MessageTextLayouts>(2);
    auto ahead = std::make_shared<MessageTextLayouts>(2);
    shown->setAhead(ahead);
    shown->setAhead(shown); // never its own
    EXPECT_EQ(shown->ahead(), ahead);
    const auto partOf = [](const QString& words, const std::shared_ptr<MessageTextLayouts>& layouts) {
        MessageTextPart::Options options;
        options.spans = messageContentSpans(words, {});
        options.layouts = layouts;
        return std::make_unique<MessageTextPart>(options, contentTestTokens());
    };
    const QString first = QStringLiteral("see you at the standup");
    const qint64 before = MessageTextPart::charactersBuilt();
    const QSize madeAhead = partOf(first, ahead)->layout(400);
    const qint64 afterAhead = MessageTextPart::charactersBuilt();
    EXPECT_GT(afterAhead, before);
    EXPECT_EQ(shown->size(), 0) << "laying out ahead leaves the rows' layouts alone";

    auto row = partOf(first, shown);
    EXPECT_EQ(row->layout(400), madeAhead);
    EXPECT_EQ(MessageTextPart::charactersBuilt(), afterAhead) << "the row took the layout made ahead";
    EXPECT_EQ(shown->size(), 1);

    // At another width the row lays out its own.
    partOf(first, shown)->layout(120);
    EXPECT_GT(MessageTextPart::charactersBuilt(), afterAhead);

    // Once taken, the layout stays with the rows when the ones made ahead move on.
    partOf(QStringLiteral("lunch?"), ahead)->layout(400);
    partOf(QStringLiteral("the build is green again"), ahead)->layout(400);
    EXPECT_EQ(ahead->size(), 2);
    const qint64 settled = MessageTextPart::charactersBuilt();
    EXPECT_EQ(partOf(first, shown)->layout(400), madeAhead);
    EXPECT_EQ(MessageTextPart::charactersBuilt(), settled);
}

// The columns of `image` holding ink (anything but the white it was filled with), as [first, last].
std::optional<std::pair<int, int>> contentTestInkColumns(const QImage& image, int top = 0, int bottom = -1)
{
    if (bottom < 0)
        bottom = image.height();
    std::optional<std::pair<int, int>> columns;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                columns = columns ? std::pair{std::min(columns->first, x), std::max(columns->second, x)} : std::pair{x, x};
    return columns;
}

// Hebrew and Arabic, alone or among emoji and combining marks, are drawn inside the part that
// hugs them, against its right edge; a left-to-right paragraph beside them keeps the left.
TEST(MessageContent, RightToLeftTextIsDrawnInsideItsPartAgainstTheRightEdge)
{
    const QString texts[] = {QStringLiteral("שלום עולם"), QStringLiteral("مرحبا بكم"),
                             QStringLiteral("שלום עולם 🎉 é مرحبا"), QStringLiteral("שלום עולם **מודגש** סוף")};
    for (const QString& text : texts) {
        MessageTextPart::Options options;
        options.spans = messageContentSpans(text, {});
        MessageTextPart part(options, contentTestTokens());
        const QSize size = part.layout(400);
        ASSERT_GT(size.width(), 0) << text.toStdString();
        ASSERT_LT(size.width(), 400) << "the part hugs its short text: " << text.toStdString();
        const std::optional<std::pair<int, int>> ink = contentTestInkColumns(contentTestPaint(part));
        ASSERT_TRUE(ink) << "nothing drawn for " << text.toStdString();
        EXPECT_GE(ink->second, size.width() - 4) << text.toStdString();
        // Laid out again at the same width, the part keeps what it drew.
        EXPECT_EQ(part.layout(400), size);
        EXPECT_TRUE(contentTestInkColumns(contentTestPaint(part))) << text.toStdString();
    }

    // With the row's time after it: the text ends where the time begins, never under it.
    for (const QString& text : texts) {
        MessageTextPart::Options options;
        options.spans = messageContentSpans(text, {});
        options.trailingTimestamp = std::make_shared<ContentTestStamp>();
        MessageTextPart part(options, contentTestTokens());
        part.layout(400);
        const QRect stamp = part.timestampRect();
        ASSERT_FALSE(stamp.isEmpty()) << text.toStdString();
        const std::optional<std::pair<int, int>> ink = contentTestInkColumns(contentTestPaint(part));
        ASSERT_TRUE(ink) << text.toStdString();
        EXPECT_LE(ink->second, stamp.left()) << "the text runs under the time: " << text.toStdString();
        EXPECT_GE(ink->second, stamp.left() - 12) << text.toStdString();
    }

    MessageTextPart::Options options;
    options.spans = messageContentSpans(QStringLiteral("the release notes are ready for review\nשלום"), {});
    MessageTextPart mixed(options, contentTestTokens());
    const QSize size = mixed.layout(500);
    const QImage image = contentTestPaint(mixed);
    const int firstLineBottom = mixed.heightOfLines(1);
    const std::optional<std::pair<int, int>> english = contentTestInkColumns(image, 0, firstLineBottom);
    const std::optional<std::pair<int, int>> hebrew = contentTestInkColumns(image, firstLineBottom);
    ASSERT_TRUE(english);
    ASSERT_TRUE(hebrew);
    EXPECT_LE(english->first, 4);
    EXPECT_GE(hebrew->second, size.width() - 4);
    EXPECT_GT(hebrew->first, size.width() / 2) << "the short Hebrew line sits on the right";
}

} // namespace
} // namespace tolvik
