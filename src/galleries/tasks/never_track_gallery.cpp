#include "galleries/tasks/never_track_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "screens/time_tracking/never_track_first_run.h"
#include "screens/time_tracking/never_track_rules.h"
#include "utils/async/completer.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QWidget* neverTrackGalleryCaption(const QString& text)
{
    return new ThemedLabel(text, [] { return AppleTypography::captionStyle().toFont(); },
                           [] { return currentTokens().color(ColorRole::TextSecondary); });
}

std::vector<TrackerInstalledApp> neverTrackGalleryApps()
{
    return {{QStringLiteral("slack"), QStringLiteral("Slack")},
            {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc")},
            {QStringLiteral("code"), QStringLiteral("Visual Studio Code")},
            {QStringLiteral("spotify"), QStringLiteral("Spotify")},
            {QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files")},
            {QStringLiteral("firefox"), QStringLiteral("Firefox")},
            {QStringLiteral("steam"), QStringLiteral("Steam")},
            {QStringLiteral("uninstall-steam"), QStringLiteral("Uninstall Steam")}};
}

TrackerRules neverTrackGalleryRules()
{
    return TrackerRules(
        {TrackerAppRule{QStringLiteral("spotify"), QStringLiteral("macos"), QStringLiteral("Spotify"), TrackerLevel::hide, true},
         TrackerAppRule{QStringLiteral("steam"), QStringLiteral("macos"), QStringLiteral("Steam"), TrackerLevel::never, false},
         TrackerAppRule{QStringLiteral("WhatsApp.exe"), QStringLiteral("windows"), QStringLiteral("WhatsApp"),
                        TrackerLevel::never, false}},
        {TrackerSiteRule{QStringLiteral("youtube.com"), std::nullopt, TrackerLevel::never, false},
         TrackerSiteRule{QStringLiteral("github.com"), QStringLiteral("/my-private-account"), TrackerLevel::hide, true}},
        {TrackerProfileRule{QStringLiteral("Chrome"), QStringLiteral("Personal"), TrackerLevel::never}},
        {QStringLiteral("~/code/diary")});
}

NeverTrackComputer neverTrackGalleryComputer()
{
    return {QStringLiteral("macos"),
            {QStringLiteral("news.ycombinator.com"), QStringLiteral("youtube.com"), QStringLiteral("docs.qt.io")}};
}

// A host as the settings and the first run are: the editor shows what it is given back.
NeverTrackRules* neverTrackGalleryEditor(NeverTrackRulesOptions options, TrackerRules rules,
                                         std::vector<TrackerInstalledApp> apps, NeverTrackComputer computer)
{
    auto* editor = new NeverTrackRules(std::move(options));
    editor->setComputer(std::move(computer));
    editor->setInstalledApps(std::move(apps));
    editor->setRules(rules);
    QObject::connect(editor, &NeverTrackRules::changed, editor, [editor](const TrackerRules& next) { editor->setRules(next); });
    return editor;
}

QScrollArea* neverTrackGalleryColumn(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

NeverTrackGallery::NeverTrackGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("neverTrackGallery"));
    resize(1180, 1300);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);

    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(neverTrackGalleryCaption(QStringLiteral("Empty rules, nothing installed")));
    leftColumn->addWidget(neverTrackGalleryEditor({}, TrackerRules(), {}, NeverTrackComputer{}));
    leftColumn->addStretch(1);
    row->addWidget(neverTrackGalleryColumn(left), 1);

    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(neverTrackGalleryCaption(QStringLiteral("Settings: a full set with the assistant's rules")));
    NeverTrackRulesOptions settings;
    settings.collapsible = true;
    auto* notSaved = new ThemedLabel(QStringLiteral("Not saved. Change it again to retry."),
                                     [] { return AppleTypography::captionStyle().toFont(); },
                                     [] { return currentTokens().colors.destructive; });
    settings.header = {notSaved};
    NeverTrackRules* full =
        neverTrackGalleryEditor(std::move(settings), neverTrackGalleryRules(), neverTrackGalleryApps(), neverTrackGalleryComputer());
    full->setOpen(true);
    rightColumn->addWidget(full);
    rightColumn->addStretch(1);
    row->addWidget(neverTrackGalleryColumn(right), 1);
}

NeverTrackFirstRunGallery::NeverTrackFirstRunGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("neverTrackFirstRunGallery"));
    resize(1180, 1100);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);

    const auto hooksWith = [](bool answer) {
        NeverTrackFirstRunHooks hooks;
        hooks.storedRules = [] {
            return TrackerRules({TrackerAppRule{QStringLiteral("steam"), QStringLiteral("macos"), QStringLiteral("Steam"),
                                                TrackerLevel::never, false}},
                                {})
                .toJson();
        };
        hooks.computer = [] { return neverTrackGalleryComputer(); };
        if (answer) {
            hooks.installedApps = []() -> QCoro::Task<std::vector<TrackerInstalledApp>> { co_return neverTrackGalleryApps(); };
        } else {
            // Judging that has not ended: a list that never arrives while the page is shown.
            auto never = std::make_shared<Completer<std::vector<TrackerInstalledApp>>>();
            hooks.installedApps = [never]() { return never->task(); };
        }
        hooks.judgeInstalled = [](std::vector<TrackerInstalledApp>) -> QCoro::Task<TrackerJudgements> {
            TrackerJudgements judged;
            judged.apps.push_back({QStringLiteral("spotify"), TrackerLevel::hide, QStringLiteral("Spotify"), QStringLiteral("macos")});
            judged.apps.push_back({QStringLiteral("slack"), TrackerLevel::track, QStringLiteral("Slack"), QStringLiteral("macos")});
            co_return judged;
        };
        return hooks;
    };
    for (const auto& [caption, answer] : {std::pair{"First run, while Wendo judges", false},
                                          std::pair{"First run, after judging", true}}) {
        auto* column = new QWidget;
        auto* lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(neverTrackGalleryCaption(QString::fromLatin1(caption)));
        auto* check = new NeverTrackFirstRun(hooksWith(answer));
        lines->addWidget(check);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        check->cancelButton()->show();
        check->startButton()->show();
        actions->addWidget(check->cancelButton());
        actions->addWidget(check->startButton());
        lines->addLayout(actions);
        lines->addStretch(1);
        row->addWidget(neverTrackGalleryColumn(column), 1);
    }
}

} // namespace tolvik
