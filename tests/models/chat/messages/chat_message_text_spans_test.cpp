#include "models/chat/messages/message_text_spans.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/composer/message_attachments.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvik {
namespace {

MessageTextContext spansTestContext()
{
    MessageTextContext context;
    context.participants = {{QStringLiteral("Ann Lee"), QStringLiteral("u-ann")},
                            {QStringLiteral("Bo"), QStringLiteral("u-bo")}};
    return context;
}

// The spans that do something when tapped, as "text|kind|value".
QStringList spansTestTappable(const MessageSpans& spans)
{
    QStringList out;
    for (const MessageSpan& span : spans)
        if (span.hasTap())
            out << span.text + QLatin1Char('|') + QString::number(int(span.tap.kind)) + QLatin1Char('|') + span.tap.value;
    return out;
}

const MessageSpan* spansTestFind(const MessageSpans& spans, const QString& text)
{
    for (const MessageSpan& span : spans)
        if (span.text == text)
            return &span;
    return nullptr;
}

TEST(MessageTextSpans, MentionChipsFollowTokenPrecedence)
{
    struct Case
    {
        const char* text;
        const char* chip;
        MessageTapKind tap;
        const char* value;
    };
    const Case cases[] = {
        {"hi @ann lee!", "@ann lee", MessageTapKind::contactSheet, "u-ann"},
        {"@ann leex", "@ann", MessageTapKind::mentionTap, "ann"},
        {"@[EVERYONE:x:y] now", "@everyone", MessageTapKind::none, ""},
        {"@[group:g1:R\\:D]", "@R:D", MessageTapKind::none, ""},
        {"cc @[user:u9:Kim]", "@Kim", MessageTapKind::contactSheet, "u9"},
        {"@BO here", "@BO", MessageTapKind::contactSheet, "u-bo"},
    };
    const MessageTextContext context = spansTestContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MessageSpans spans = messageContentSpans(QString::fromUtf8(c.text), context);
        int chips = 0;
        for (const MessageSpan& span : spans)
            chips += span.kind == MessageSpanKind::mentionChip;
        EXPECT_EQ(chips, 1);
        const MessageSpan* chip = spansTestFind(spans, QString::fromUtf8(c.chip));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->kind, MessageSpanKind::mentionChip);
        EXPECT_EQ(chip->tap.kind, c.tap);
        EXPECT_EQ(chip->tap.value, QString::fromUtf8(c.value));
    }
}

TEST(MessageTextSpans, EntityMentionsShowMarkerAndTitle)
{
    const MessageSpans spans = messageContentSpans(
        QStringLiteral("see @[doc:abc123:Spec] and @[task:t7] and @[paragraph:p1:Intro]"), {});
    const MessageSpan* doc = spansTestFind(spans, QStringLiteral("📄 Spec"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->kind, MessageSpanKind::entityChip);
    EXPECT_EQ(doc->tap.kind, MessageTapKind::openDocument);
    EXPECT_EQ(doc->preview, (InternalLinkTarget{InternalLinkKind::Document, QStringLiteral("abc123")}));
    const MessageSpan* task = spansTestFind(spans, QStringLiteral("📌 t7"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->tap.kind, MessageTapKind::openTask);
    const MessageSpan* para = spansTestFind(spans, QStringLiteral("¶ Intro"));
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->tap.kind, MessageTapKind::openDocument);
    EXPECT_EQ(para->tap.value, QStringLiteral("p1"));
    EXPECT_FALSE(para->preview.has_value());
}

TEST(MessageTextSpans, LinksAddressesAndDomains)
{
    const MessageTextContext context;
    // An e-mail's at sign is no mention; the address is one link.
    MessageSpans spans = messageContentSpans(QStringLiteral("write ann@example.com today"), context);
    EXPECT_EQ(spansTestTappable(spans),
              QStringList{QStringLiteral("ann@example.com|%1|ann@example.com").arg(int(MessageTapKind::email))});

    // Raw address shows its host without "www."; a bare domain keeps its text.
    spans = messageContentSpans(QStringLiteral("go https://www.example.com/a?b=1 or shop.com"), context);
    EXPECT_EQ(spansTestTappable(spans),
              (QStringList{QStringLiteral("example.com|%1|https://www.example.com/a?b=1").arg(int(MessageTapKind::webLink)),
                           QStringLiteral("shop.com|%1|shop.com").arg(int(MessageTapKind::bareDomain))}));

    // An address inside a Markdown link is linked once, with the label; an empty label shows the address.
    spans = messageContentSpans(QStringLiteral("[site](https://a.io/x) and [](https://b.io)"), context);
    EXPECT_EQ(spansTestTappable(spans),
              (QStringList{QStringLiteral("site|%1|https://a.io/x").arg(int(MessageTapKind::markdownWebLink)),
                           QStringLiteral("https://b.io|%1|https://b.io").arg(int(MessageTapKind::markdownWebLink))}));
}

TEST(MessageTextSpans, TaskLinkAloneStaysPlainUnlessTheParagraphHasAnAddress)
{
    MessageSpans spans = messageContentSpans(QStringLiteral("[Plan](task:t1)"), {});
    EXPECT_TRUE(spansTestTappable(spans).isEmpty());
    EXPECT_EQ(messageSpansText(spans), QStringLiteral("[Plan](task:t1)"));

    spans = messageContentSpans(QStringLiteral("[Plan](task:t1) https://x.io"), {});
    const MessageSpan* plan = spansTestFind(spans, QStringLiteral("Plan"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->kind, MessageSpanKind::itemLink);
    EXPECT_EQ(plan->tap.kind, MessageTapKind::openTask);
    EXPECT_EQ(plan->key, QStringLiteral("task-mention:t1"));
}

TEST(MessageTextSpans, LockedReferencesOfferToAskForAccess)
{
    MessageTextContext context;
    context.isLocked = [](const InternalLinkTarget& target) { return target.id == QStringLiteral("t1"); };
    const MessageSpans spans = messageContentSpans(QStringLiteral("[Plan](task:t1) https://x.io"), context);
    ASSERT_GE(spans.size(), 2);
    EXPECT_EQ(spans[0].kind, MessageSpanKind::lockIcon);
    EXPECT_EQ(spans[0].key, QStringLiteral("locked-mention-task:t1"));
    EXPECT_EQ(spans[1].text, QStringLiteral("Plan"));
    EXPECT_TRUE(spans[1].bold);
    EXPECT_EQ(spans[1].semanticsLabel, QStringLiteral("Plan, locked"));
    EXPECT_EQ(spans[1].tap, (MessageSpanTap{MessageTapKind::askAccess, QStringLiteral("t1"), QStringLiteral("task")}));
    EXPECT_FALSE(spans[1].preview.has_value());
}

TEST(MessageTextSpans, ParagraphsAreSeparatedByOneGap)
{
    const MessageSpans spans = messageContentSpans(QStringLiteral("\n\none\n \ntwo\n\n"), {});
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ(spans[0].text, QStringLiteral("one"));
    EXPECT_EQ(spans[1].kind, MessageSpanKind::gap);
    EXPECT_EQ(spans[2].text, QStringLiteral("two"));
}

TEST(MessageTextSpans, MentionEntriesAreClippedToTheParagraph)
{
    MessageTextContext context;
    // Offsets into the whole content: "hello\n\nann bo" — the entry for "ann" is
    // in the second paragraph; one runs past the end; one lies far outside.
    context.mentions = {MessageMention(QStringLiteral("u1"), QStringLiteral("ann"), 7, 10),
                        MessageMention(QStringLiteral("u2"), QStringLiteral("bo"), 11, 40),
                        MessageMention(QStringLiteral("u3"), QStringLiteral("x"), 100, 120)};
    const MessageSpans spans = messageContentSpans(QStringLiteral("hello\n\nann bo"), context);
    EXPECT_EQ(messageSpansText(spans), QStringLiteral("hello\n\nann bo"));
    EXPECT_EQ(spansTestTappable(spans),
              (QStringList{QStringLiteral("ann|%1|u1").arg(int(MessageTapKind::contactSheet)),
                           QStringLiteral("bo|%1|u2").arg(int(MessageTapKind::contactSheet))}));
}

TEST(MessageTextSpans, FormattedRunsKeepTheirLinks)
{
    const MessageSpans spans = messageContentSpans(QStringLiteral("**see https://x.io** and *[doc](document:d1)*"), {});
    const MessageSpan* web = spansTestFind(spans, QStringLiteral("x.io"));
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->bold);
    EXPECT_EQ(web->kind, MessageSpanKind::webLink);
    EXPECT_EQ(web->tap.kind, MessageTapKind::webLink);
    const MessageSpan* doc = spansTestFind(spans, QStringLiteral("doc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->italic);
    EXPECT_EQ(doc->preview, (InternalLinkTarget{InternalLinkKind::Document, QStringLiteral("d1")}));
    EXPECT_EQ(doc->key, QStringLiteral("formatted-mention:document:d1"));
}

// Links that come back in a long formatted text each keep their own target, lock and look,
// and the plain words between them keep their addresses and domains.
TEST(MessageTextSpans, RepeatedFormattedLinksEachKeepTheirTarget)
{
    MessageTextContext context = spansTestContext();
    context.isLocked = [](const InternalLinkTarget& target) { return target.id == QStringLiteral("t9"); };
    const QString text = QStringLiteral("- **a** [one](document:d1) and [two](task:t1)\n"
                                        "- *b* [again](document:d1) [locked](task:t9) mail ops@example.com or example.org\n"
                                        "- **c** [two](task:t1) [web](https://x.io/p) [locked](task:t9)");
    const MessageSpans spans = messageContentSpans(text, context);
    QStringList previews;
    QStringList taps;
    for (const MessageSpan& span : spans) {
        if (span.preview)
            previews << span.text + QLatin1Char('>') + span.preview->id;
        if (span.kind == MessageSpanKind::lockedLabel || span.tap.kind == MessageTapKind::email ||
            span.tap.kind == MessageTapKind::bareDomain || span.tap.kind == MessageTapKind::agentLink)
            taps << span.text + QLatin1Char('|') + QString::number(int(span.tap.kind)) + QLatin1Char('|') +
                        span.tap.value;
    }
    EXPECT_EQ(previews, (QStringList{"one>d1", "two>t1", "again>d1", "two>t1"}));
    EXPECT_EQ(taps, (QStringList{"one|" + QString::number(int(MessageTapKind::agentLink)) + "|document:d1",
                                 "two|" + QString::number(int(MessageTapKind::agentLink)) + "|task:t1",
                                 "again|" + QString::number(int(MessageTapKind::agentLink)) + "|document:d1",
                                 "locked|" + QString::number(int(MessageTapKind::askAccess)) + "|t9",
                                 "ops@example.com|" + QString::number(int(MessageTapKind::email)) + "|ops@example.com",
                                 "example.org|" + QString::number(int(MessageTapKind::bareDomain)) + "|example.org",
                                 "two|" + QString::number(int(MessageTapKind::agentLink)) + "|task:t1",
                                 "web|" + QString::number(int(MessageTapKind::agentLink)) + "|https://x.io/p",
                                 "locked|" + QString::number(int(MessageTapKind::askAccess)) + "|t9"}));
    const MessageSpan* domain = spansTestFind(spans, QStringLiteral("example.org"));
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->kind, MessageSpanKind::webLink);
    const MessageSpan* styled = spansTestFind(spans, QStringLiteral("b"));
    ASSERT_NE(styled, nullptr);
    EXPECT_TRUE(styled->italic);
}

TEST(MessageTextSpans, MarkdownTokensBecomeLinksOrNames)
{
    EXPECT_EQ(renderTokensForMarkdown(QStringLiteral("@[task:t1:Q3 (final)] @[doc:d2] @[user:u1] @[para:p1]")),
              QStringLiteral("[Q3 final](task:t1) [Document](document:d2) @user @para"));
    const auto names = [](const QString& id, const QString&, const QString& label) {
        return id == QStringLiteral("a1") ? QStringLiteral("Wendo") : label;
    };
    EXPECT_EQ(renderTokensForMarkdown(QStringLiteral("@[user:a1:x] @[agent:b2]"), names),
              QStringLiteral("@Wendo @agent"));

    const MessageSpans spans = markdownBodySpans(renderTokensForMarkdown(QStringLiteral("@[task:t1:Q3 (final)]")), {});
    const MessageSpan* link = spansTestFind(spans, QStringLiteral("Q3 final"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, MessageSpanKind::itemLink);
    EXPECT_EQ(link->preview, (InternalLinkTarget{InternalLinkKind::Task, QStringLiteral("t1")}));
    EXPECT_EQ(link->tap.kind, MessageTapKind::agentLink);
}

TEST(MessageTextSpans, MarkdownShowsHtmlAsTextAndSpacesListsByTheListGap)
{
    const MessageSpans spans =
        markdownBodySpans(QStringLiteral("<b>hi</b> <script>x()</script>\n\n- a\n- b\n\nend"), {});
    EXPECT_TRUE(messageSpansText(spans).contains(QStringLiteral("<b>hi</b>")));
    QList<MessageSpanKind> separators;
    for (const MessageSpan& span : spans)
        if (span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap ||
            span.kind == MessageSpanKind::lineBreak)
            separators << span.kind;
    EXPECT_EQ(separators, (QList<MessageSpanKind>{MessageSpanKind::listGap, MessageSpanKind::lineBreak,
                                                  MessageSpanKind::listGap}));
    // No link in a Markdown body ever gets a tap other than the guarded one.
    for (const MessageSpan& span : markdownBodySpans(QStringLiteral("[x](javascript:alert(1)) [y](https://y.io)"), {}))
        EXPECT_TRUE(span.tap.kind == MessageTapKind::none || span.tap.kind == MessageTapKind::agentLink);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(EventNoteSpans, RunsThatNameAPersonBecomeChipsOfTheirText)
{
    const QList<EventNoteRun> runs{{QStringLiteral("b"), QStringLiteral("Ann Lee")},
                                   {std::nullopt, QStringLiteral(" added ")},
                                   {QStringLiteral("a"), QStringLiteral("Ann")}};
    MessageTextContext context;
    context.isEventNote = true;
    context.eventNoteRuns = runs;
    const MessageSpans spans = messageContentSpans(QStringLiteral("Ann Lee added Ann"), context);
    EXPECT_EQ(spansTestTappable(spans),
              (QStringList{QStringLiteral("Ann Lee|%1|b").arg(int(MessageTapKind::contactSheet)),
                           QStringLiteral("Ann|%1|a").arg(int(MessageTapKind::contactSheet))}));
    // Runs of another text link nothing in this one.
    EXPECT_TRUE(spansTestTappable(messageContentSpans(QStringLiteral("Bo joined"), context)).isEmpty());
    EXPECT_EQ(spansTestTappable(eventNoteSpans(runs)).size(), 2);
}

TEST(MessageTextSpans, AHeadIsCutBetweenGraphemesAndNeverInsideATappableSpan)
{
    const QString longLabel(200, QLatin1Char('x'));
    const QString longLink = QLatin1Char('[') + longLabel + QStringLiteral("](https://example.com/a)");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case
    {
        const char* name;
        QString text;
        qsizetype maxChars;
        int maxLines;
        QString head;
        bool cut;
    };
    const Case cases[] = {
        {"short", QStringLiteral("hello there"), 100, 11, QStringLiteral("hello there"), false},
        {"long plain", QString(1000, QLatin1Char('a')), 100, 11, QString(100, QLatin1Char('a')), true},
        {"lines", QStringLiteral("l1\nl2\nl3\nl4"), 100, 2, QStringLiteral("l1\nl2"), true},
        {"paragraphs", QStringLiteral("p1\n\np2\n\np3"), 100, 2, QStringLiteral("p1\n\np2"), true},
        {"mention at the cut", QStringLiteral("aaaaaaa @Ann Lee bbb"), 10, 11, QStringLiteral("aaaaaaa @Ann Lee"), true},
        // A raw address shows as its host.
        {"link at the cut", QStringLiteral("see https://example.com/path rest"), 12, 11,
         QStringLiteral("see example.com"), true},
        {"emoji at the cut", QStringLiteral("abc\U0001F600def"), 4, 11, QStringLiteral("abc"), true},
        {"joined emoji at the cut", QStringLiteral("ab") + family + QStringLiteral("cd"), 6, 11, QStringLiteral("ab"),
         true},
        {"link longer than any head", longLink, 50, 11, longLabel.left(50), true},
        {"long link after text", QStringLiteral("hi ") + longLink, 50, 11, QStringLiteral("hi "), true},
    };
    const MessageTextContext context = spansTestContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageSpans spans = messageContentSpans(c.text, context);
        const MessageSpansHead head = messageSpansHead(spans, c.maxChars, c.maxLines);
        EXPECT_EQ(messageSpansText(head.spans), c.head);
        EXPECT_EQ(head.cut, c.cut);
        // What taps in the head taps as it did in the whole text.
        for (const MessageSpan& span : head.spans) {
            if (!span.hasTap())
                continue;
            const auto whole = std::find_if(spans.begin(), spans.end(), [&](const MessageSpan& s) { return s.key == span.key; });
            ASSERT_NE(whole, spans.end());
            EXPECT_EQ(span.tap, whole->tap);
        }
    }

    // Formatting over the cut stays: the shown part of a bold run is bold.
    const MessageSpansHead bold =
        messageSpansHead(messageContentSpans(QStringLiteral("**") + QString(50, QLatin1Char('b')) + QStringLiteral("**"), context), 10, 11);
    ASSERT_EQ(bold.spans.size(), 1);
    EXPECT_TRUE(bold.spans[0].bold);
    EXPECT_EQ(bold.spans[0].text, QString(10, QLatin1Char('b')));
}

TEST(MessageTextSpans, ManyMentionsAndLinksInOneTextAreAllFound)
{
    // Thousands of tokens in one paragraph: each one found once, in order.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("@Bo https://a.example/%1 @word%1 [d%1](document:doc%1) ").arg(i);
    const MessageSpans spans = messageContentSpans(text, spansTestContext());
    int mentions = 0;
    int links = 0;
    int documents = 0;
    for (const MessageSpan& span : spans) {
        mentions += span.kind == MessageSpanKind::mentionChip;
        links += span.kind == MessageSpanKind::webLink;
        documents += span.tap.kind == MessageTapKind::openDocument;
    }
    EXPECT_EQ(mentions, 6000);
    EXPECT_EQ(links, 3000);
    EXPECT_EQ(documents, 3000);
}

TEST(MessageTextSpans, ALongTextsLeadGivesTheSameHeadAsTheWholeText)
{
    const auto prose = [](int sentences, const QString& sentence, int paragraphEvery) {
        QString text;
        for (int i = 1; i <= sentences; ++i) {
            text += sentence;
            if (paragraphEvery > 0 && i % paragraphEvery == 0)
                text += QStringLiteral("\n\n");
        }
        return text;
    };
    const QString plain = QStringLiteral("Notes with @Ann Lee on https://example.com/a and \U0001F389 mail bo@example.com. ");
    const QString formatted = QStringLiteral("- the **log** of `run 42` for @Bo, see https://example.com/runs\n");
    struct Case
    {
        const char* name;
        QString text;
        bool markdown;
        bool hasLead;
    };
    const Case cases[] = {
        {"paragraphs", prose(2000, plain, 30), false, true},
        {"one paragraph", prose(2000, plain, 0), false, true},
        {"formatted", prose(2000, formatted, 25), false, true},
        // Bold that only closes far on formats all of it: only the whole text tells.
        {"formatting far on", QStringLiteral("**") + prose(2000, plain, 0) + QStringLiteral("end**"), false, false},
        {"plain lead, formatted end", prose(2000, plain, 30) + QStringLiteral("\n\n# Heading"), false, false},
        {"markdown", prose(2000, formatted, 25), true, true},
    };
    const MessageTextContext context = spansTestContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype headChars = 4000;
        const MessageSpans whole = c.markdown ? markdownBodySpans(renderTokensForMarkdown(c.text), context)
                                              : messageContentSpans(c.text, context);
        const std::optional<MessageSpans> lead = c.markdown ? markdownBodyLeadSpans(c.text, context, headChars)
                                                            : messageContentLeadSpans(c.text, context, headChars);
        ASSERT_EQ(lead.has_value(), c.hasLead);
        if (!lead)
            continue;
        EXPECT_LT(messageSpansText(*lead).size(), c.text.size() / 4);
        for (const int lines : {11, 24}) {
            const MessageSpansHead fromLead = messageSpansHead(*lead, headChars, lines);
            const MessageSpansHead fromWhole = messageSpansHead(whole, headChars, lines);
            EXPECT_TRUE(fromLead.spans == fromWhole.spans);
            EXPECT_EQ(fromLead.cut, fromWhole.cut);
        }
    }
}

} // namespace
} // namespace tolvik
