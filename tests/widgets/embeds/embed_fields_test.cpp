#include "widgets/embeds/embed_secret_notice.h"
#include "widgets/embeds/embed_sites_field.h"
#include "widgets/embeds/embed_snippet_tabs.h"
#include "widgets/embeds/embed_text_field.h"

#include "support/fakes/fake_clock.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace tolvik {

namespace {

// Every commit the field reported.
struct Commits
{
    explicit Commits(EmbedTextField& field)
    {
        QObject::connect(&field, &EmbedTextField::committed, &field,
                         [this](const std::optional<QString>& text) { seen.append(text); });
    }
    QList<std::optional<QString>> seen;
};

EmbedTextField::Options nameField()
{
    return {.label = QStringLiteral("Name"), .value = QStringLiteral("Help desk"), .maxLength = 120, .required = true};
}

} // namespace

TEST(EmbedTextField, LeavingTheFieldCommitsOnlyARealChange)
{
    struct Case
    {
        const char* typed;
        bool required;
        QList<std::optional<QString>> commits;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"  Help desk ", true, {}, "  Help desk "},          // blanks only: nothing
        {"", true, {}, "Help desk"},                         // a required name comes back
        {"", false, {std::nullopt}, ""},                     // an optional one is cleared
        {" Sales ", true, {QStringLiteral("Sales")}, " Sales "}, // trimmed, typed text kept
    };
    for (const Case& c : cases) {
        EmbedTextField::Options options = nameField();
        options.required = c.required;
        EmbedTextField field(options);
        Commits commits(field);
        field.input()->setText(QString::fromUtf8(c.typed));
        field.commit();
        EXPECT_EQ(commits.seen, c.commits) << c.typed;
        EXPECT_EQ(field.text(), QString::fromUtf8(c.shownAfter)) << c.typed;
    }
}

TEST(EmbedTextField, AnOutsideChangeReplacesOnlyUneditedText)
{
    EmbedTextField field(nameField());
    field.setValue(QStringLiteral("Front desk"));
    EXPECT_EQ(field.text(), QStringLiteral("Front desk")) << "no edit: the new value shows";

    field.input()->setText(QStringLiteral("Typing"));
    field.setValue(QStringLiteral("Back desk"));
    EXPECT_EQ(field.text(), QStringLiteral("Typing")) << "the user's edit stays";
}

TEST(EmbedTextField, TheCounterShowsFromNineTenthsAndTheLimitHolds)
{
    EXPECT_EQ(EmbedTextField::counterFrom(120), 108);
    EXPECT_EQ(EmbedTextField::counterFrom(60), 54);
    EXPECT_EQ(EmbedTextField::counterFrom(500), 450);
    for (bool multiline : {false, true}) {
        EmbedTextField::Options options = nameField();
        options.multiline = multiline;
        EmbedTextField field(options);
        field.input()->setText(QString(107, QLatin1Char('a')));
        EXPECT_TRUE(field.counter()->isHidden()) << multiline;
        field.input()->setText(QString(110, QLatin1Char('a')));
        EXPECT_FALSE(field.counter()->isHidden()) << multiline;
        EXPECT_EQ(field.counter()->text(), QStringLiteral("110/120"));
        EXPECT_FALSE(field.counterAtLimit());
        field.input()->setText(QString(125, QLatin1Char('a')));
        EXPECT_EQ(field.text().size(), 120) << "no character past the maximum, multiline " << multiline;
        EXPECT_TRUE(field.counterAtLimit());
    }
}

TEST(EmbedSitesField, ATwentiethSiteHidesTheInputAndDuplicatesAreRefused)
{
    QStringList nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen.append(QStringLiteral("https://s%1.example.com").arg(i));
    EmbedSitesField field(nineteen);
    QList<QStringList> told;
    QObject::connect(&field, &EmbedSitesField::changed, &field, [&](const QStringList& sites) { told.append(sites); });

    field.input()->setText(QStringLiteral("   "));
    EXPECT_FALSE(field.message()) << "blanks give no message";
    EXPECT_FALSE(field.canAdd());

    field.input()->setText(QStringLiteral("HTTPS://S3.Example.com:443/"));
    EXPECT_EQ(field.message(), QStringLiteral("That site is already listed"));
    EXPECT_FALSE(field.canAdd());

    field.input()->setText(QStringLiteral("https://new.example.com:8443"));
    ASSERT_TRUE(field.canAdd());
    field.add();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.last().size(), 20);
    EXPECT_EQ(told.last().last(), QStringLiteral("https://new.example.com:8443")) << "another port stays";
    EXPECT_EQ(field.sites().size(), 19) << "the shown list waits for the owner";
    EXPECT_TRUE(field.input()->text().isEmpty());

    field.setSites(told.last());
    EXPECT_FALSE(field.input()->isVisibleTo(&field));
    EXPECT_TRUE(field.limitNote()->isVisibleTo(&field));
    EXPECT_EQ(field.limitNote()->text(), QStringLiteral("Up to 20 sites."));

    field.remove(QStringLiteral("https://s0.example.com"));
    field.setSites(told.last());
    EXPECT_TRUE(field.input()->isVisibleTo(&field)) << "removing one brings the input back";
    EXPECT_FALSE(field.limitNote()->isVisibleTo(&field));
}

TEST(EmbedSitesField, TheDefaultPortIsDroppedAndCapitalsMatchTheListedSite)
{
    EmbedSitesField field({QStringLiteral("https://example.com")});
    field.input()->setText(QStringLiteral("HTTPS://Example.com:443/"));
    EXPECT_EQ(field.message(), QStringLiteral("That site is already listed"));
    EXPECT_TRUE(field.input()->isInvalid());
    QStringList told;
    QObject::connect(&field, &EmbedSitesField::changed, &field, [&](const QStringList& sites) { told = sites; });
    field.input()->setText(QStringLiteral("https://Shop.example.com:443"));
    field.add();
    EXPECT_EQ(told, (QStringList{QStringLiteral("https://example.com"), QStringLiteral("https://shop.example.com")}));
}

TEST(EmbedSnippetTabs, OneTabPerSnippetTheFirstOfADuplicateKeyAndCopyOfTheWholeText)
{
    EmbedSnippetTabs none({});
    ASSERT_TRUE(none.emptyNote());
    EXPECT_EQ(none.emptyNote()->text(), QStringLiteral("Snippets aren't available on this server."));
    EXPECT_FALSE(none.tabs());

    const QString longLine = QString(400, QLatin1Char('x'));
    EmbedSnippetTabs tabs({EmbedSnippet{"html", "HTML", "index.html", "<script>one</script>\n" + longLine},
                           EmbedSnippet{"node", "Node", "server.js", "node one"},
                           EmbedSnippet{"node", "Node again", "other.js", "node two"}});
    ASSERT_TRUE(tabs.tabs());
    EXPECT_EQ(tabs.tabs()->triggers().size(), 3);
    EXPECT_EQ(tabs.shown()->key, QStringLiteral("html")) << "the first tab at start";
    EXPECT_EQ(tabs.code()->lineWrapMode(), QPlainTextEdit::NoWrap) << "long lines scroll sideways";

    tabs.choose(QStringLiteral("node"));
    EXPECT_EQ(tabs.shown()->text, QStringLiteral("node one")) << "the first of the duplicates";
    EXPECT_EQ(tabs.code()->toPlainText(), QStringLiteral("node one"));

    tabs.setSnippets({EmbedSnippet{"php", "PHP", "a.php", "<?php"}});
    EXPECT_EQ(tabs.shown()->key, QStringLiteral("php")) << "a chosen key no longer listed falls back to the first";

    tabs.choose(QStringLiteral("php"));
    tabs.code()->selectAll();
    tabs.copyButton()->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("<?php"));
}

TEST(EmbedSecretNotice, AsksForARevealAndShowsThePreviousSecretUntilItsTime)
{
    test::FakeClock clock;
    EmbedSecretNotice notice(EmbedSecretInputs{}, clock, clock);
    EXPECT_EQ(notice.lines(),
              QStringList{QStringLiteral("No working secret yet. Your server can't start sessions until you reveal one.")});
    ASSERT_TRUE(notice.revealButton());
    EXPECT_TRUE(notice.revealButton()->interactionEnabled());

    notice.setInputs(EmbedSecretInputs{.hasSecret = true});
    EXPECT_TRUE(notice.isHidden()) << "a working secret and no previous one: no notice";

    // Just after a rotation that keeps the old secret for 30 minutes.
    const Instant until = Instant::fromMicros(clock.now().micros() + 30LL * 60 * 1000 * 1000);
    notice.setInputs(EmbedSecretInputs{.hasSecret = false, .previousUntil = until});
    ASSERT_EQ(notice.lines().size(), 2);
    EXPECT_EQ(notice.lines().first(), QStringLiteral("Reveal the new secret and put it on your server."));
    EXPECT_EQ(notice.lines().last(),
              QStringLiteral("The previous secret works until ") + embedSecretTimeOfDay(until) + QLatin1Char('.'));
    ASSERT_TRUE(notice.revokeButton());
    EXPECT_EQ(notice.revokeButton()->objectName(), QStringLiteral("embed-revoke-previous"));

    notice.setInputs(EmbedSecretInputs{.hasSecret = true, .previousUntil = until});
    EXPECT_EQ(notice.lines().size(), 1) << "after the reveal only the previous secret's line stays";
    clock.advanceMs(30LL * 60 * 1000 + 5);
    EXPECT_TRUE(notice.isHidden()) << "the line goes when its time passes";
}

TEST(EmbedSecretNotice, ABusyCardOrARunningActionDisablesItsButtons)
{
    test::FakeClock clock;
    const Instant until = Instant::fromMicros(clock.now().micros() + 60LL * 1000 * 1000);
    EmbedSecretNotice busy(EmbedSecretInputs{.previousUntil = until, .busy = true}, clock, clock);
    EXPECT_FALSE(busy.revealButton()->interactionEnabled());
    EXPECT_FALSE(busy.revokeButton()->interactionEnabled());

    EmbedSecretNotice revealing(EmbedSecretInputs{.previousUntil = until, .revealing = true}, clock, clock);
    EXPECT_TRUE(revealing.revealButton()->isLoading());
    EXPECT_FALSE(revealing.revealButton()->interactionEnabled());
    EXPECT_TRUE(revealing.revokeButton()->interactionEnabled());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(1[0-2]|[1-9]):[0-5][0-9] (AM|PM)$")).match(embedSecretTimeOfDay(until)).hasMatch());
}

} // namespace tolvik
