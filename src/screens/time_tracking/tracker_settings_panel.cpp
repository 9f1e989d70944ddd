#include "screens/time_tracking/tracker_settings_panel.h"

#include "core/features/preference_parsers.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/installed_apps_provider.h"
#include "providers/time_tracking/tracker_surface_hooks.h"
#include "screens/time_tracking/never_track_first_run.h"
#include "screens/time_tracking/never_track_rules.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kTrackerConnectedHelp = QStringLiteral(
    "Claude Code connected. Sends only when a run starts and stops, with its folder and session title, never prompts "
    "or output. Its time is shared with your other work, as parallel timers' is.");
const QString kTrackerConnectHelp = QStringLiteral(
    "Connect Claude Code to count the time a run you started takes, shared with your other work as parallel timers' "
    "is. It sends only when a run starts and stops, with its folder and session title, never prompts or output.");

QWidget* trackerSettingsRule(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, currentTokens().ink(10));
    rule->setPalette(palette);
    return rule;
}

SettingsText* trackerSettingsHelp(const QString& text, QWidget* parent)
{
    auto* help = new SettingsText(text, SettingsText::Role::caption, [](const AppTokens& tokens) { return tokens.ink(60); }, parent);
    help->setWordWrap(true);
    return help;
}

// A row without a switch: texts and children in the free width, the trailing control top right.
QWidget* trackerSettingsRow(const QString& label, const QString& help, QWidget* trailing, const QList<QWidget*>& children,
                            QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new SettingsText(label, SettingsText::Role::body, {}, row);
    title->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(trackerSettingsHelp(help, row));
    for (QWidget* child : children) {
        child->setParent(row);
        texts->addWidget(child);
    }
    line->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing, 0, Qt::AlignTop);
    }
    return row;
}

SettingsText* trackerSettingsHeading(const QString& text, QWidget* parent)
{
    auto* heading = new SettingsText(text, SettingsText::Role::body, {}, parent);
    heading->setWeight(QFont::DemiBold);
    heading->setContentsMargins(16, 16, 16, 4);
    return heading;
}

} // namespace

QStringList trackerSessionLines(const std::vector<TrackerSession>& sessions)
{
    QStringList lines;
    for (const TrackerSession& session : sessions) {
        const QString name = session.deviceName && !session.deviceName->trimmed().isEmpty() ? *session.deviceName
                                                                                               : QStringLiteral("a computer");
        lines.append(QStringLiteral("Tracking on ") + name + QStringLiteral(" since ") + formatDate(session.startedAt, QStringLiteral("jm")));
    }
    return lines;
}

Json trackerSettingsWith(const Json& settings, const Json& changes)
{
    Json next = settings.is_object() ? settings : Json::object();
    if (changes.is_object())
        for (auto it = changes.begin(); it != changes.end(); ++it)
            next[it.key()] = it.value();
    return next;
}

NeverTrackEditor::NeverTrackEditor(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    SyncedPreferencesNotifier& store = state.read(syncedPreferencesProvider);
    connect(&store, &StateNotifierBase::changed, this, &NeverTrackEditor::rebuild);
    rebuild();
}

void NeverTrackEditor::rebuild()
{
    if (!_state)
        return;
    SyncedPreferencesNotifier& store = _state->read(syncedPreferencesProvider);
    const bool refused = store.isRefused(synced_prefs::timeTrackerRules().key());
    const TrackerRules rules = TrackerRules::fromJson(store.read(synced_prefs::timeTrackerRules()));
    if (_rules && _refusedShown == refused) {
        if (!(_rules->rules() == rules))
            _rules->setRules(rules);
        return;
    }
    // The refusal line is the editor's header: a change of it makes the editor anew.
    const bool wasOpen = _rules && _rules->isOpen();
    if (_rules)
        _rules->deleteLater();
    _refusedShown = refused;
    NeverTrackRulesOptions options;
    options.collapsible = true;
    if (refused) {
        auto* notSaved = new ThemedLabel(QStringLiteral("Not saved. Change it again to retry."),
                                         [] {
                                             TextStyle style = AppleTypography::captionStyle();
                                             style.size = 12;
                                             return style.toFont();
                                         },
                                         [] { return currentTokens().colors.destructive; });
        notSaved->setContentsMargins(0, 0, 0, 8);
        options.header = {notSaved};
    }
    _rules = new NeverTrackRules(std::move(options), this);
    _rules->setRules(rules);
    _rules->setComputer(neverTrackComputer(*_state));
    _rules->setOpen(wasOpen);
    _column->addWidget(_rules);
    QPointer<StateContainer> state = _state;
    connect(_rules, &NeverTrackRules::changed, this, [state](const TrackerRules& changed) {
        if (state)
            state->read(syncedPreferencesProvider).write(synced_prefs::timeTrackerRules(), changed.toJson());
    });
    QPointer<NeverTrackRules> editor(_rules);
    InstalledAppsNotifier* installed = &_state->read(installedAppsProvider);
    spawn([](QPointer<NeverTrackRules> editor, InstalledAppsNotifier* installed) -> QCoro::Task<void> {
        std::vector<TrackerInstalledApp> apps = co_await installed->apps();
        if (editor)
            editor->setInstalledApps(std::move(apps));
    }(editor, installed),
          "tracker settings: installed apps");
    auto* trackerSource = &_state->read(desktopTrackerProvider);
    QPointer<StateNotifierBase> trackerAlive(trackerSource);
    bindNeverTrackAskWendo(*_rules, [trackerSource, trackerAlive]() -> DesktopTrackerNotifier* {
        return trackerAlive ? trackerSource->state() : nullptr;
    });
}

TrackerSettingsPanel::TrackerSettingsPanel(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    setObjectName(QStringLiteral("tracker-settings-panel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Rebuilt once a turn from whatever changed.
    const auto queue = [this] {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuild();
        });
    };
    connect(&state.read(featurePolicyDecisionProvider(AppFeature::timeTracker)), &StateNotifierBase::changed, this, queue);
    connect(&state.read(syncedPreferencesProvider), &StateNotifierBase::changed, this, queue);
    connect(&state.read(trackerStatusProvider), &StateNotifierBase::changed, this, queue);
    auto* trackerSource = &state.read(desktopTrackerProvider);
    auto trackerWatch = std::make_shared<QMetaObject::Connection>();
    const auto follow = [this, trackerSource, trackerWatch, queue] {
        QObject::disconnect(*trackerWatch);
        if (DesktopTrackerNotifier* tracker = trackerSource->state())
            *trackerWatch = connect(tracker, &StateNotifierBase::changed, this, queue);
        queue();
    };
    connect(trackerSource, &StateNotifierBase::changed, this, follow);
    if (DesktopTrackerNotifier* tracker = trackerSource->state())
        *trackerWatch = connect(tracker, &StateNotifierBase::changed, this, queue);
    rebuild();
}

TrackerSettingsInputs TrackerSettingsPanel::inputs() const
{
    TrackerSettingsInputs inputs;
    if (!_state)
        return inputs;
    inputs.allowed = _state->read(featurePolicyDecisionProvider(AppFeature::timeTracker)).state().available;
    inputs.settings = _state->read(syncedPreferencesProvider).read(synced_prefs::timeTrackerSettings());
    if (const std::optional<TrackerStatus>& status = _state->read(trackerStatusProvider).state().value)
        inputs.sessions = status->sessions;
    if (DesktopTrackerNotifier* tracker = _state->read(desktopTrackerProvider).state()) {
        inputs.claudeCodeConnected = tracker->state().claudeCodeConnected;
        inputs.claudeCodeBusy = tracker->state().claudeCodeBusy;
        inputs.claudeCodeError = tracker->state().claudeCodeError;
        inputs.forgetProblem = tracker->state().forgetProblem;
    }
    return inputs;
}

QString TrackerSettingsPanel::forgetProblemText() const
{
    return _forgetProblem && !_forgetProblem->isHidden() ? _forgetProblem->text() : QString();
}

QStringList TrackerSettingsPanel::computerLines() const
{
    QStringList lines;
    if (!_computers)
        return lines;
    for (SettingsText* line : _computers->findChildren<SettingsText*>())
        lines.append(line->text());
    return lines;
}

void TrackerSettingsPanel::writeSettings(const Json& changes)
{
    if (!_state)
        return;
    SyncedPreferencesNotifier& store = _state->read(syncedPreferencesProvider);
    store.write(synced_prefs::timeTrackerSettings(), trackerSettingsWith(store.read(synced_prefs::timeTrackerSettings()), changes));
}

void TrackerSettingsPanel::rebuild()
{
    const TrackerSettingsInputs now = inputs();
    if (!now.allowed) {
        if (_body) {
            _body->hide();
            _body->deleteLater();
        }
        _body = nullptr;
        _track = _pill = nullptr;
        _open = _claude = nullptr;
        _computers = nullptr;
        _forgetProblem = nullptr;
        _agentRow = nullptr;
        _computerLines.reset();
        _agentShown.reset();
        return;
    }
    // The rows are made once and given each change: the never-track editor (open, searched, its
    // lists scrolled) stays as the user left it while the tracker's state moves every few seconds.
    if (!_body)
        build();
    bind(now);
}

void TrackerSettingsPanel::build()
{
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(trackerSettingsHeading(QStringLiteral("Time Tracker"), _body));
    QPointer<TrackerSettingsPanel> self(this);
    QPointer<StateContainer> state = _state;

    // 1. Tracking, with the computers that track now.
    SettingsSwitchRow::Options track;
    track.title = QStringLiteral("Track my work automatically");
    track.subtitle = QStringLiteral("Puts your time on projects and tasks from what you work on. Only you can turn this on.");
    track.onChanged = [self, state](bool on) {
        if (!self || !state)
            return;
        if (on) {
            spawn(turnTrackerOn(self, *state), "tracker settings: turn on");
        } else if (DesktopTrackerNotifier* tracker = state->read(desktopTrackerProvider).state()) {
            tracker->turnOff();
        }
    };
    _track = new SettingsSwitchRow(std::move(track), _body);
    column->addWidget(_track);
    _computers = new QWidget(_body);
    auto* computers = new QVBoxLayout(_computers);
    computers->setContentsMargins(16, 0, 16, 12);
    computers->setSpacing(4);
    column->addWidget(_computers);
    column->addWidget(trackerSettingsRule(_body));

    // 2. The pill.
    SettingsSwitchRow::Options pill;
    pill.title = QStringLiteral("Keep a small clock on screen");
    pill.subtitle = QStringLiteral("The pill: your current task and its time, floating above other windows on your computer.");
    pill.onChanged = [self](bool on) {
        if (self)
            self->writeSettings(Json{{"pill", on}});
    };
    _pill = new SettingsSwitchRow(std::move(pill), _body);
    column->addWidget(_pill);
    column->addWidget(trackerSettingsRule(_body));

    // 3. The tracker window and its shortcut.
    auto* trailing = new QWidget;
    auto* across = new QHBoxLayout(trailing);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(8);
    auto* keys = new SettingsText(QStringLiteral("Ctrl+Alt+G"), SettingsText::Role::caption,
                                  [](const AppTokens& tokens) { return tokens.ink(60); }, trailing);
    across->addWidget(keys);
    _open = new AppButton(QStringLiteral("Open"), trailing);
    _open->setVariant(AppButtonVariant::outline);
    _open->setSize(AppButtonSize::sm);
    std::function<void()> openTracker = _options.openTracker;
    if (!openTracker)
        openTracker = [state] {
            // The tracker window, as the tracker's binding installed it for this window.
            if (state)
                if (const std::function<void()>& open = state->read(trackerSurfaceHooksProvider).hooks().openTracker)
                    open();
        };
    connect(_open, &AppButton::tapped, this, [openTracker] {
        if (openTracker)
            openTracker();
    });
    across->addWidget(_open);
    column->addWidget(trackerSettingsRow(QStringLiteral("Open the tracker"),
                                         QStringLiteral("From the tray, the pill, or anywhere with this shortcut."), trailing,
                                         {}, _body));
    column->addWidget(trackerSettingsRule(_body));

    // 4. The never-track rules: the editor follows the rules itself.
    auto* editor = new NeverTrackEditor(*_state, _body);
    editor->setContentsMargins(16, 8, 16, 8);
    column->addWidget(editor);
    _forgetProblem = new SettingsText(QString(), SettingsText::Role::caption,
                                      [](const AppTokens& tokens) { return tokens.colors.destructive; }, _body);
    _forgetProblem->setWordWrap(true);
    _forgetProblem->setObjectName(QStringLiteral("tracker-settings-forget-problem"));
    _forgetProblem->setContentsMargins(16, 0, 16, 8);
    _forgetProblem->hide();
    column->addWidget(_forgetProblem);
    column->addWidget(trackerSettingsRule(_body));

    // 5. The coding agent, made again only when what it shows changes.
    _agentColumn = new QVBoxLayout;
    _agentColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_agentColumn);
    column->addWidget(trackerSettingsRule(_body));

    // 6. What leaves this computer.
    column->addWidget(trackerSettingsHeading(QStringLiteral("What leaves this computer"), _body));
    const QStringList paragraphs{
        QStringLiteral("App names, window titles, work URLs, branch names and Claude Code session titles, redacted, to place "
                       "your time on the right task. They are not kept with your time; when they name a drafted task, that "
                       "AI request is logged like every other."),
        QStringLiteral("Never: screen content, what you type, what a terminal prints, agent prompts or output, anything from "
                       "apps and sites you never track."),
        QStringLiteral("Tracking runs while Tolvik is open in the tray on this computer. Quit Tolvik and it stops. "
                       "Timers you start keep working when tracking is off."),
    };
    for (const QString& paragraph : paragraphs) {
        SettingsText* text = trackerSettingsHelp(paragraph, _body);
        text->setContentsMargins(16, 4, 16, 4);
        column->addWidget(text);
    }
    _column->addWidget(_body);
}

void TrackerSettingsPanel::bind(const TrackerSettingsInputs& now)
{
    if (_track->value() != now.trackOn())
        _track->setValue(now.trackOn());
    if (_pill->value() != now.pillOn())
        _pill->setValue(now.pillOn());

    _forgetProblem->setText(now.forgetProblem.value_or(QString()));
    _forgetProblem->setVisible(now.forgetProblem.has_value());

    const QStringList lines = trackerSessionLines(now.sessions);
    if (_computerLines != lines) {
        _computerLines = lines;
        auto* computers = static_cast<QVBoxLayout*>(_computers->layout());
        for (QWidget* old : _computers->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        if (lines.isEmpty())
            computers->addWidget(trackerSettingsHelp(QStringLiteral("No computer is tracking right now."), _computers));
        for (const QString& line : lines) {
            auto* row = new QWidget(_computers);
            auto* across = new QHBoxLayout(row);
            across->setContentsMargins(0, 0, 0, 0);
            auto* icon = new SettingsRowIcon(0xE1E0, row);
            icon->setFixedSize(14, 14);
            across->addWidget(icon);
            across->addWidget(trackerSettingsHelp(line, row), 1);
            computers->addWidget(row);
        }
    }

    const std::tuple<bool, bool, std::optional<QString>> agent{now.claudeCodeConnected, now.claudeCodeBusy, now.claudeCodeError};
    if (_agentShown == agent)
        return;
    _agentShown = agent;
    if (_agentRow) {
        _agentRow->hide();
        _agentRow->deleteLater();
    }
    QPointer<StateContainer> state = _state;
    _claude = new AppButton(now.claudeCodeConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect Claude Code"));
    _claude->setVariant(AppButtonVariant::outline);
    _claude->setSize(AppButtonSize::sm);
    _claude->setLoading(now.claudeCodeBusy);
    _claude->setInteractionEnabled(!now.claudeCodeBusy);
    if (now.claudeCodeBusy) {
        auto* dimmed = new QGraphicsOpacityEffect(_claude);
        dimmed->setOpacity(0.5);
        _claude->setGraphicsEffect(dimmed);
    }
    const bool connected = now.claudeCodeConnected;
    connect(_claude, &AppButton::tapped, this, [state, connected] {
        DesktopTrackerNotifier* tracker = state ? state->read(desktopTrackerProvider).state() : nullptr;
        if (!tracker || tracker->state().claudeCodeBusy)
            return;
        tracker->editClaudeCode(!connected);
    });
    QList<QWidget*> under;
    if (now.claudeCodeError) {
        auto* error = new SettingsText(*now.claudeCodeError, SettingsText::Role::caption,
                                       [](const AppTokens& tokens) { return tokens.colors.destructive; });
        error->setWordWrap(true);
        error->setObjectName(QStringLiteral("tracker-settings-claude-error"));
        under.append(error);
    }
    _agentRow = trackerSettingsRow(QStringLiteral("Count time while my coding agent runs"),
                                   connected ? kTrackerConnectedHelp : kTrackerConnectHelp, _claude, under, _body);
    _agentColumn->addWidget(_agentRow);
}

TimeTrackerSection::TimeTrackerSection(StateContainer& state, TrackerSettingsPanel::Options options, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("time-tracker-section"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, floatingComposerClearance(width()));
    _panel = new TrackerSettingsPanel(state, std::move(options), holder);
    column->addWidget(_panel);
    column->addStretch(1);
    setWidget(holder);
}

void TimeTrackerSection::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (QWidget* holder = widget())
        if (auto* column = qobject_cast<QVBoxLayout*>(holder->layout()))
            column->setContentsMargins(0, 0, 0, floatingComposerClearance(event->size().width()));
}

} // namespace tolvik
