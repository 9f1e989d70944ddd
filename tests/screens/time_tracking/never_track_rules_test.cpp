#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/installed_apps_provider.h"
#include "screens/time_tracking/never_track_rules.h"
#include "screens/time_tracking/tracker_rule_row.h"
#include "support/wait_for_task.h"
#include "widgets/common/keyed_list.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/time_tracking/tracker_app_square.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace tolvik {
namespace {

using Section = NeverTrackRules::Section;

TrackerAppRule ntApp(const char* id, const char* platform, TrackerLevel level, bool automatic = false,
                     std::optional<QString> name = std::nullopt)
{
    return TrackerAppRule{QString::fromUtf8(id), QString::fromUtf8(platform), std::move(name), level, automatic};
}

// An editor hosted as the first run hosts it: every change is kept and passed back in.
struct NeverTrackHost
{
    explicit NeverTrackHost(TrackerRules rules = {}, std::vector<TrackerInstalledApp> installed = {},
                            NeverTrackComputer computer = {}, NeverTrackRulesOptions options = {})
        : editor(std::make_unique<NeverTrackRules>(std::move(options)))
    {
        editor->resize(560, 900);
        editor->setComputer(std::move(computer));
        editor->setInstalledApps(std::move(installed));
        editor->setRules(std::move(rules));
        QObject::connect(editor.get(), &NeverTrackRules::changed, editor.get(), [this](const TrackerRules& next) {
            changes.push_back(next);
            editor->setRules(next);
        });
        editor->show();
        QCoreApplication::processEvents();
    }

    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(editor.get()); }
    QStringList titles(Section section) const
    {
        QStringList out;
        for (const NeverTrackRow& row : editor->rows(section))
            out.append(row.title);
        return out;
    }
    const NeverTrackRow& row(Section section, const QString& title) const
    {
        for (const NeverTrackRow& row : editor->rows(section))
            if (row.title == title)
                return row;
        static const NeverTrackRow none;
        ADD_FAILURE() << "no row " << title.toStdString();
        return none;
    }
    void type(const QString& site)
    {
        editor->siteField()->setText(site);
        editor->addSiteButton()->activate();
    }

    std::unique_ptr<NeverTrackRules> editor;
    std::vector<TrackerRules> changes;
};

TEST(NeverTrackRulesTest, EmptyRulesShowTheLegendTheBareAppsCardTheSiteFieldAndThePrivateWindows)
{
    NeverTrackHost host;
    NeverTrackRules& editor = *host.editor;
    EXPECT_TRUE(host.shown(editor.findChild<QWidget*>(QStringLiteral("never-track-legend"))));
    // "Apps" with its heading only.
    EXPECT_FALSE(host.shown(editor.installedLine()));
    EXPECT_FALSE(host.shown(editor.searchField()));
    EXPECT_FALSE(host.shown(editor.list(Section::apps)));
    EXPECT_FALSE(host.shown(editor.noMatchLine()));
    EXPECT_FALSE(host.shown(editor.showAllButton(Section::apps)));
    // "Sites" with its field and button, nothing offered.
    EXPECT_TRUE(host.shown(editor.siteField()));
    EXPECT_TRUE(host.shown(editor.addSiteButton()));
    EXPECT_FALSE(host.shown(editor.list(Section::sites)));
    EXPECT_FALSE(host.shown(editor.findChild<QWidget*>(QStringLiteral("never-track-recent"))));
    // "Browsers" with the three private-window rows, no level and no remove.
    EXPECT_EQ(host.titles(Section::browsers),
              (QStringList{QStringLiteral("Chrome · private windows"), QStringLiteral("Safari · private windows"),
                           QStringLiteral("Edge · private windows")}));
    for (const NeverTrackRow& row : editor.rows(Section::browsers)) {
        EXPECT_EQ(row.note, QStringLiteral("Always never"));
        EXPECT_FALSE(row.level);
        EXPECT_FALSE(row.removable);
    }
    EXPECT_EQ(editor.listedKeys(Section::browsers).size(), 3);
    EXPECT_FALSE(host.shown(editor.reposCard()));
    EXPECT_FALSE(host.shown(editor.askWendoButton()));
}

TEST(NeverTrackRulesTest, TypedSitesBecomeUserNeverRulesAndTextThatNamesNoSiteShowsTheError)
{
    NeverTrackHost host(TrackerRules({}, {TrackerSiteRule{QStringLiteral("github.com"), QStringLiteral("/me"),
                                                          TrackerLevel::hide, true},
                                          TrackerSiteRule{QStringLiteral("news.org"), std::nullopt, TrackerLevel::track, false}}));
    NeverTrackRules& editor = *host.editor;

    host.type(QStringLiteral("HTTPS://www.Example.com:8080/docs/a?x=1#y"));
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(editor.rules().sites().back(),
              (TrackerSiteRule{QStringLiteral("example.com"), QStringLiteral("/docs/a"), TrackerLevel::never, false}));
    EXPECT_TRUE(editor.siteField()->text().isEmpty());
    EXPECT_EQ(host.row(Section::sites, QStringLiteral("example.com/docs/a")).subtitle, QStringLiteral("Path rule"));

    host.type(QStringLiteral("example.com/"));
    ASSERT_EQ(host.changes.size(), 2u);
    EXPECT_EQ(editor.rules().sites().back(), (TrackerSiteRule{QStringLiteral("example.com"), std::nullopt, TrackerLevel::never, false}));
    EXPECT_EQ(host.row(Section::sites, QStringLiteral("example.com")).subtitle, QStringLiteral("And its subdomains"));

    for (const QString& typed : {QStringLiteral("localhost"), QStringLiteral("exa mple.com")}) {
        host.type(typed);
        EXPECT_EQ(host.changes.size(), 2u) << typed.toStdString();
        EXPECT_EQ(editor.siteError(), QStringLiteral("Type a site, such as example.com or github.com/my-account."));
        EXPECT_TRUE(editor.siteField()->isInvalid());
        EXPECT_EQ(editor.siteField()->text(), typed);
        EXPECT_TRUE(host.shown(editor.findChild<QWidget*>(QStringLiteral("never-track-site-error"))));
    }

    // The assistant's rule of the same domain and path, and the user's own at another level,
    // are replaced in place by the user's Never.
    const qsizetype before = qsizetype(editor.rules().sites().size());
    host.type(QStringLiteral("github.com/me"));
    host.type(QStringLiteral("news.org"));
    EXPECT_FALSE(editor.siteError());
    ASSERT_EQ(qsizetype(editor.rules().sites().size()), before);
    EXPECT_EQ(editor.rules().sites()[0], (TrackerSiteRule{QStringLiteral("github.com"), QStringLiteral("/me"), TrackerLevel::never, false}));
    EXPECT_EQ(editor.rules().sites()[1], (TrackerSiteRule{QStringLiteral("news.org"), std::nullopt, TrackerLevel::never, false}));
}

TEST(NeverTrackRulesTest, RecentDomainsWithoutARuleAreOfferedAndAddTheirDomain)
{
    NeverTrackComputer computer{QStringLiteral("macos"),
                                {QStringLiteral("reddit.com"), QStringLiteral("github.com"), QStringLiteral("docs.qt.io")}};
    // github.com has only a path rule: it is not offered either.
    NeverTrackHost host(TrackerRules({}, {TrackerSiteRule{QStringLiteral("github.com"), QStringLiteral("/me"), TrackerLevel::hide, false}}),
                        {}, computer);
    NeverTrackRules& editor = *host.editor;
    EXPECT_EQ(editor.offeredDomains(), (QStringList{QStringLiteral("reddit.com"), QStringLiteral("docs.qt.io")}));
    const QList<QWidget*> buttons = editor.recentButtons();
    ASSERT_EQ(buttons.size(), 2);
    editor.siteField()->setText(QStringLiteral("half typed"));
    static_cast<AppButton*>(buttons[0])->activate();
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(editor.rules().sites().back(), (TrackerSiteRule{QStringLiteral("reddit.com"), std::nullopt, TrackerLevel::never, false}));
    EXPECT_TRUE(editor.siteField()->text().isEmpty());
    EXPECT_EQ(editor.offeredDomains(), QStringList{QStringLiteral("docs.qt.io")});
}

TEST(NeverTrackRulesTest, AnotherPlatformsRuleStandsApartAndKeepsItsPlatform)
{
    NeverTrackHost host(TrackerRules({ntApp("com.spotify", "windows", TrackerLevel::never, false, QStringLiteral("Spotify"))}, {}),
                        {{QStringLiteral("com.spotify"), QStringLiteral("Spotify")}});
    NeverTrackRules& editor = *host.editor;
    const std::vector<NeverTrackRow>& rows = editor.rows(Section::apps);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, NeverTrackRowKind::appRule);
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("On Windows"));
    EXPECT_EQ(rows[0].level, TrackerLevel::never);
    EXPECT_EQ(rows[1].kind, NeverTrackRowKind::installedApp);
    EXPECT_EQ(rows[1].level, TrackerLevel::track);
    EXPECT_FALSE(rows[1].removable);

    editor.chooseLevel(Section::apps, rows[0].key, TrackerLevel::hide);
    ASSERT_EQ(editor.rules().apps().size(), 1u);
    EXPECT_EQ(editor.rules().apps()[0], ntApp("com.spotify", "windows", TrackerLevel::hide, false, QStringLiteral("Spotify")));

    // A level on the installed app's row makes its rule for this computer, even at Track.
    const QString installedKey = editor.rows(Section::apps)[1].key;
    editor.chooseLevel(Section::apps, installedKey, TrackerLevel::track);
    ASSERT_EQ(editor.rules().apps().size(), 2u);
    EXPECT_EQ(editor.rules().apps()[1], ntApp("com.spotify", "macos", TrackerLevel::track, false, QStringLiteral("Spotify")));
    ASSERT_EQ(editor.rows(Section::apps).size(), 2u);
    EXPECT_EQ(editor.rows(Section::apps)[0].platform, QStringLiteral("macos"));
    EXPECT_TRUE(editor.rows(Section::apps)[0].removable);
}

TEST(NeverTrackRulesTest, RemovingAnAppRuleDropsTheSamePlatformsSpellingsOnly)
{
    NeverTrackHost host(TrackerRules({ntApp("com.Slack", "macos", TrackerLevel::never), ntApp(" com.slack ", "macos", TrackerLevel::hide, true),
                                      ntApp("com.slack", "windows", TrackerLevel::never), ntApp("com.other", "macos", TrackerLevel::hide)},
                                     {}));
    NeverTrackRules& editor = *host.editor;
    editor.removeRow(Section::apps, editor.rows(Section::apps)[0].key);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(editor.rules().apps(),
              (std::vector<TrackerAppRule>{ntApp("com.slack", "windows", TrackerLevel::never), ntApp("com.other", "macos", TrackerLevel::hide)}));
}

TEST(NeverTrackRulesTest, SixRowsShowFiveAndShowAllWhichStaysOpenAfterRemovals)
{
    std::vector<TrackerAppRule> apps;
    for (int i = 0; i < 6; ++i)
        apps.push_back(ntApp(QStringLiteral("app%1").arg(i).toUtf8().constData(), "macos", TrackerLevel::never));
    NeverTrackHost host(TrackerRules(std::move(apps), {}));
    NeverTrackRules& editor = *host.editor;
    EXPECT_EQ(editor.listedKeys(Section::apps).size(), 5);
    ASSERT_TRUE(host.shown(editor.showAllButton(Section::apps)));
    EXPECT_EQ(editor.showAllButton(Section::apps)->label(), QStringLiteral("Show all 6"));
    editor.showAllButton(Section::apps)->activate();
    EXPECT_EQ(editor.listedKeys(Section::apps).size(), 6);
    EXPECT_FALSE(host.shown(editor.showAllButton(Section::apps)));
    for (int removed = 0; removed < 2; ++removed)
        editor.removeRow(Section::apps, editor.rows(Section::apps)[0].key);
    host.editor->setRules(TrackerRules(
        [&] {
            std::vector<TrackerAppRule> more = editor.rules().apps();
            for (int i = 0; i < 4; ++i)
                more.push_back(ntApp(QStringLiteral("more%1").arg(i).toUtf8().constData(), "macos", TrackerLevel::hide));
            return more;
        }(),
        {}));
    EXPECT_TRUE(editor.isExpanded(Section::apps));
    EXPECT_EQ(editor.listedKeys(Section::apps).size(), 8);
    EXPECT_FALSE(host.shown(editor.showAllButton(Section::apps)));
    // The other sections keep their own five.
    EXPECT_FALSE(editor.isExpanded(Section::sites));
}

TEST(NeverTrackRulesTest, SearchFiltersTheAppsCardAndSaysWhenNothingMatches)
{
    NeverTrackHost host(TrackerRules({ntApp("com.steam", "macos", TrackerLevel::never, false, QStringLiteral("Steam"))},
                                     {TrackerSiteRule{QStringLiteral("steam.com"), std::nullopt, TrackerLevel::never, false}}),
                        {{QStringLiteral("com.slack"), QStringLiteral("Slack")}, {QStringLiteral("org.gimp"), QStringLiteral("GIMP")}});
    NeverTrackRules& editor = *host.editor;
    EXPECT_TRUE(host.shown(editor.installedLine()));
    EXPECT_EQ(static_cast<QLabel*>(editor.installedLine())->text(), QStringLiteral("Installed · 2 apps"));
    editor.searchField()->setText(QStringLiteral("  S "));
    EXPECT_EQ(host.titles(Section::apps), (QStringList{QStringLiteral("Steam"), QStringLiteral("Slack")}));
    editor.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(editor.rows(Section::apps).empty());
    EXPECT_TRUE(host.shown(editor.noMatchLine()));
    // The count is of the installed list, and the other cards are not filtered.
    EXPECT_EQ(static_cast<QLabel*>(editor.installedLine())->text(), QStringLiteral("Installed · 2 apps"));
    EXPECT_EQ(editor.rows(Section::sites).size(), 1u);
    editor.searchField()->setText(QString());
    EXPECT_FALSE(host.shown(editor.noMatchLine()));
}

TEST(NeverTrackRulesTest, ArcIsABrowserRowOnceItHasARuleAndAnAssistantsLevelBecomesTheUsers)
{
    const std::vector<TrackerInstalledApp> installed{{QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc")}};
    NeverTrackHost host({}, installed);
    NeverTrackRules& editor = *host.editor;
    EXPECT_EQ(host.titles(Section::apps), QStringList{QStringLiteral("Arc")});
    const NeverTrackRow arc = host.row(Section::browsers, QStringLiteral("Arc"));
    EXPECT_EQ(arc.level, TrackerLevel::track);
    EXPECT_TRUE(arc.warning);
    EXPECT_FALSE(arc.removable);
    editor.chooseLevel(Section::browsers, arc.key, TrackerLevel::never);
    EXPECT_EQ(editor.rules().apps(),
              (std::vector<TrackerAppRule>{ntApp("company.thebrowser.Browser", "macos", TrackerLevel::never, false, QStringLiteral("Arc"))}));
    EXPECT_TRUE(editor.rows(Section::apps).empty());
    EXPECT_EQ(host.row(Section::browsers, QStringLiteral("Arc")).level, TrackerLevel::never);

    // Without Arc installed its rule shows nowhere and stays.
    editor.setInstalledApps({});
    EXPECT_TRUE(editor.rows(Section::apps).empty());
    EXPECT_EQ(editor.rows(Section::browsers).size(), 3u);
    EXPECT_EQ(editor.rules().apps().size(), 1u);

    // Changing the level of an assistant's rule makes it the user's.
    editor.setRules(TrackerRules({ntApp("com.spotify", "macos", TrackerLevel::hide, true, QStringLiteral("Spotify"))}, {}));
    ASSERT_TRUE(editor.rows(Section::apps)[0].automatic);
    editor.chooseLevel(Section::apps, editor.rows(Section::apps)[0].key, TrackerLevel::never);
    EXPECT_FALSE(editor.rows(Section::apps)[0].automatic);
    EXPECT_FALSE(editor.rules().apps()[0].automatic);
}

TEST(NeverTrackRulesTest, ProfilesAndPersonalRepositoriesChangeAndGoByPosition)
{
    NeverTrackHost host(TrackerRules({}, {},
                                     {TrackerProfileRule{QStringLiteral("Chrome"), QStringLiteral("Work"), TrackerLevel::track},
                                      TrackerProfileRule{QStringLiteral("Chrome"), QStringLiteral("Home"), TrackerLevel::never}},
                                     {QStringLiteral("~/diary"), QStringLiteral("~/music")}));
    NeverTrackRules& editor = *host.editor;
    EXPECT_TRUE(host.shown(editor.reposCard()));
    const NeverTrackRow home = host.row(Section::browsers, QStringLiteral("Chrome · profile \"Home\""));
    editor.chooseLevel(Section::browsers, home.key, TrackerLevel::hide);
    EXPECT_EQ(editor.rules().profiles()[1].level, TrackerLevel::hide);
    editor.removeRow(Section::browsers, host.row(Section::browsers, QStringLiteral("Chrome · profile \"Work\"")).key);
    EXPECT_EQ(editor.rules().profiles(),
              (std::vector<TrackerProfileRule>{{QStringLiteral("Chrome"), QStringLiteral("Home"), TrackerLevel::hide}}));

    auto repoRemove = [&](int index) {
        QList<TrackerRuleRow*> rows;
        for (TrackerRuleRow* row : editor.reposCard()->findChildren<TrackerRuleRow*>())
            if (!row->isHidden())
                rows.append(row);
        ASSERT_GT(rows.size(), index);
        rows[index]->removeButton()->activate();
    };
    repoRemove(0);
    EXPECT_EQ(editor.rules().personalRepos(), QStringList{QStringLiteral("~/music")});
    repoRemove(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.shown(editor.reposCard()));
}

TEST(NeverTrackRulesTest, RowsTellTheirLevelAndRemovalThroughTheirControls)
{
    NeverTrackHost host(TrackerRules({ntApp("com.steam", "macos", TrackerLevel::never, true, QStringLiteral("Steam"))}, {}));
    NeverTrackRules& editor = *host.editor;
    auto* row = qobject_cast<TrackerRuleRow*>(editor.list(Section::apps)->rowForKey(editor.rows(Section::apps)[0].key));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->wendoMark()->isVisibleTo(row));
    EXPECT_EQ(row->levelMenu()->picker()->accessibleText(), QStringLiteral("Steam: Never"));
    EXPECT_EQ(row->removeButton()->accessibleName(), QStringLiteral("Remove Steam"));
    Q_EMIT row->levelMenu()->levelChosen(TrackerLevel::hide);
    EXPECT_EQ(editor.rules().apps()[0], ntApp("com.steam", "macos", TrackerLevel::hide, false, QStringLiteral("Steam")));
    row = qobject_cast<TrackerRuleRow*>(editor.list(Section::apps)->rowForKey(editor.rows(Section::apps)[0].key));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->wendoMark()->isVisibleTo(row));
    row->removeButton()->activate();
    EXPECT_TRUE(editor.rules().apps().empty());
}

// A change of the rules binds every kept row again: rows it did not touch keep their level
// control as it was, and the row it touched shows its new level.
TEST(NeverTrackRulesTest, AChangeOfOneRuleLeavesTheOtherRowsControlsAsTheyWere)
{
    NeverTrackHost host(TrackerRules({ntApp("com.steam", "macos", TrackerLevel::never, false, QStringLiteral("Steam")),
                                      ntApp("com.zoom", "macos", TrackerLevel::hide, false, QStringLiteral("Zoom"))},
                                     {}));
    NeverTrackRules& editor = *host.editor;
    const auto rowOf = [&](const QString& title) {
        return qobject_cast<TrackerRuleRow*>(editor.list(Section::apps)->rowForKey(host.row(Section::apps, title).key));
    };
    TrackerRuleRow* zoom = rowOf(QStringLiteral("Zoom"));
    ASSERT_NE(zoom, nullptr);
    const QPointer<QWidget> zoomTrigger(zoom->levelMenu()->picker()->triggerWidget());
    ASSERT_FALSE(zoomTrigger.isNull());

    Q_EMIT rowOf(QStringLiteral("Steam"))->levelMenu()->levelChosen(TrackerLevel::hide);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(rowOf(QStringLiteral("Zoom")), zoom);
    EXPECT_FALSE(zoomTrigger.isNull());
    EXPECT_EQ(zoom->levelMenu()->picker()->triggerWidget(), zoomTrigger.data());
    TrackerRuleRow* steam = rowOf(QStringLiteral("Steam"));
    ASSERT_NE(steam, nullptr);
    EXPECT_EQ(steam->levelMenu()->picker()->value().toInt(), int(TrackerLevel::hide));
    EXPECT_EQ(steam->levelMenu()->picker()->accessibleText(), QStringLiteral("Steam: Hide details"));
}

TEST(NeverTrackRulesTest, AskWendoRunsOnceAtATimeAndSaysWhatCameBack)
{
    NeverTrackRulesOptions options;
    options.collapsible = true;
    NeverTrackHost host({}, {{QStringLiteral("com.slack"), QStringLiteral("Slack")}}, {}, std::move(options));
    NeverTrackRules& editor = *host.editor;
    EXPECT_FALSE(editor.isOpen());
    EXPECT_FALSE(host.shown(editor.content()));
    EXPECT_EQ(editor.summaryText(), TrackerRules().summary());
    editor.setOpen(true);
    EXPECT_TRUE(host.shown(editor.content()));

    int asked = 0;
    QObject::connect(&editor, &NeverTrackRules::askWendoRequested, &editor, [&](const std::vector<TrackerInstalledApp>& apps) {
        ++asked;
        EXPECT_EQ(apps.size(), 1u);
    });
    editor.askWendoButton()->activate();
    editor.askWendoButton()->activate();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(editor.isAsking());
    editor.finishAsking(std::nullopt);
    EXPECT_EQ(editor.askResult(), QStringLiteral("Wendo couldn't be reached. Try again in a moment."));
    EXPECT_TRUE(editor.askWendoButton()->interactionEnabled());
    editor.askWendo();
    editor.finishAsking(TrackerWendoAnswer{0, 0});
    EXPECT_EQ(editor.askResult(), QStringLiteral("You have set every app and site here yourself."));
    editor.askWendo();
    editor.finishAsking(TrackerWendoAnswer{12, 3});
    EXPECT_EQ(editor.askResult(), QStringLiteral("Wendo checked 12 apps and sites and set 3 to Hide details or Never."));
    EXPECT_EQ(asked, 3);
}

TEST(NeverTrackInstalledAppsTest, OnlyAppsAreOfferedSortedByName)
{
    const std::vector<TrackerInstalledApp> offered = offeredInstalledApps({
        {QStringLiteral("zed"), QStringLiteral("zed")},
        {QStringLiteral("un"), QStringLiteral("Uninstall Foo")},
        {QStringLiteral("h"), QStringLiteral("Foo Help")},
        {QStringLiteral("rm"), QStringLiteral("Read Me")},
        {QStringLiteral("lic"), QStringLiteral("Licence")},
        {QStringLiteral("rn"), QStringLiteral("Release  Notes")},
        {QStringLiteral("manual.PDF "), QStringLiteral("Guide")},
        {QStringLiteral("helpers"), QStringLiteral("Helpers")}, // a word that only starts like "help"
        {QStringLiteral("a"), QStringLiteral("Alpha")},
    });
    QStringList names;
    for (const TrackerInstalledApp& app : offered)
        names.append(app.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Helpers"), QStringLiteral("zed")}));
}

TEST(NeverTrackInstalledAppsTest, TheHostIsAskedOnceAndAFailureGivesNoApps)
{
    int asked = 0;
    InstalledAppsNotifier store([&asked]() -> QCoro::Task<std::vector<TrackerInstalledApp>> {
        ++asked;
        co_return std::vector<TrackerInstalledApp>{{QStringLiteral("b"), QStringLiteral("Beta")}, {QStringLiteral("a"), QStringLiteral("Alpha")}};
    });
    const std::vector<TrackerInstalledApp> first = test::waitForTask(store.apps());
    const std::vector<TrackerInstalledApp> second = test::waitForTask(store.apps());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(store.state().loaded);

    InstalledAppsNotifier failing([]() -> QCoro::Task<std::vector<TrackerInstalledApp>> {
        throw std::runtime_error("no host");
        co_return std::vector<TrackerInstalledApp>{};
    });
    EXPECT_TRUE(test::waitForTask(failing.apps()).empty());
    EXPECT_TRUE(failing.state().loaded);
}

TEST(TrackerAppSquareTest, AColourPerNameWhateverItsCaseAndBlanks)
{
    // "a" hashes to 97, entry 2 of the palette; "ab" to 97 * 31 + 98 = 3105, entry 0.
    EXPECT_EQ(trackerAppColor(QStringLiteral("a")), QColor::fromRgba(0xFFFFBB28));
    EXPECT_EQ(trackerAppColor(QStringLiteral(" AB ")), QColor::fromRgba(0xFF0088FE));
    EXPECT_EQ(trackerAppColor(QStringLiteral("Visual Studio Code")), trackerAppColor(QStringLiteral("  visual studio code")));
}

} // namespace
} // namespace tolvik
