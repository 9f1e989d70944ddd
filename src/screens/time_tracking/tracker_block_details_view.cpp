#include "screens/time_tracking/tracker_block_details_view.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/display/run_pauses.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/time_tracking/tracker_app_square.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kBlockNotWorkGlyph = 0xE051; // ban
constexpr char32_t kBlockAgentGlyph = 0xE1BB;   // bot
constexpr char32_t kBlockChosenGlyph = 0xE07C;  // check-circle
constexpr char32_t kBlockLinkGlyph = 0xE102;    // link
constexpr char32_t kBlockTimerGlyph = 0xE250;   // clock
constexpr char32_t kBlockDefaultGlyph = 0xE0F9; // info
constexpr char32_t kBlockMoveGlyph = 0xE049;    // arrow-right
constexpr char32_t kBlockTrashGlyph = 0xE18D;   // trash-2
constexpr char32_t kBlockMoreGlyph = 0xE0B6;    // ellipsis
constexpr char32_t kBlockHideGlyph = 0xE0BB;    // eye-off
constexpr char32_t kBlockWatchGlyph = 0xE0BA;   // eye

} // namespace

// ---- watch mark ----

TrackerWatchMark::TrackerWatchMark(const TrackerWatch& watch, QWidget* parent)
    : QWidget(parent), _judging(watch.kind == TrackerWatchKind::judging)
{
    setObjectName(QStringLiteral("tracker-watch-mark"));
    setFixedSize(14, 14);
    setToolTip(watch.line());
    setAccessibleName(watch.line());
    repaintOnThemeChange(this);
}

void TrackerWatchMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = _judging ? currentTokens().colors.accentPurple : currentTokens().colors.warning;
    paintAppGlyph(painter, QRectF(rect()), _judging ? kBlockAgentGlyph : kBlockWatchGlyph, 12, color);
}

// ---- the role dot ----

TrackerRoleDot::TrackerRoleDot(std::optional<TrackerRole> role, std::function<void(TrackerRole)> onChanged, QWidget* parent)
    : QWidget(parent), _role(role), _onChanged(std::move(onChanged))
{
    setFixedSize(14, 14);
    const QString label = labelOf(role);
    setToolTip(label);
    setObjectName(QStringLiteral("tracker-role-dot"));
    if (_onChanged) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label + QStringLiteral(". Change what this window is to the work"));
    } else {
        setAccessibleName(label);
    }
}

QString TrackerRoleDot::labelOf(std::optional<TrackerRole> role)
{
    if (!role)
        return QStringLiteral("Not placed yet");
    switch (*role) {
    case TrackerRole::primary:
        return QStringLiteral("Main window");
    case TrackerRole::secondary:
        return QStringLiteral("Helps this work");
    case TrackerRole::shared:
        return QStringLiteral("Used across your work");
    }
    return {};
}

void TrackerRoleDot::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (!_role) {
        painter.setPen(QPen(tokens.ink(25), 1));
        painter.setBrush(Qt::NoBrush);
    } else if (*_role == TrackerRole::primary) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.colors.mePrimary);
    } else if (*_role == TrackerRole::secondary) {
        painter.setPen(QPen(tokens.colors.mePrimary, 2));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(50));
    }
    painter.drawEllipse(box);
}

void TrackerRoleDot::mousePressEvent(QMouseEvent* event)
{
    if (!_onChanged || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!_menu) {
        const auto current = _role;
        auto onChanged = _onChanged;
        AnchoredMenuOptions options;
        options.width = 280;
        _menu = new AnchoredMenu(
            [](AnchoredMenuController&) -> QWidget* {
                auto* spot = new QWidget;
                spot->setFixedSize(1, 1);
                return spot;
            },
            [current, onChanged](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                const struct
                {
                    TrackerRole role;
                    const char* detail;
                } choices[] = {{TrackerRole::primary, "Brings your time to this work"},
                               {TrackerRole::secondary, "Counts toward what you are doing"},
                               {TrackerRole::shared, "Counts toward what you are doing, never asked about"}};
                for (const auto& c : choices) {
                    auto* row = new MenuRow(labelOf(c.role));
                    row->setSubtitle(QString::fromUtf8(c.detail));
                    row->setSelected(current == c.role);
                    const TrackerRole role = c.role;
                    QObject::connect(row, &AppInteraction::tapped, row, [&controller, onChanged, current, role] {
                        controller.close();
                        if (current != role)
                            onChanged(role);
                    });
                    rows.append(row);
                }
                return rows;
            },
            options, this);
        _menu->setGeometry(0, height() - 1, 1, 1);
    }
    _menu->toggle();
}

// ---- the row control ----

TrackerWhereRowControl::TrackerWhereRowControl(TrackerWhereRowFields fields, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields))
{
    setObjectName(QStringLiteral("tracker-where-row"));
    setMinimumHeight(_fields.minHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(_fields.indent, 0, 0, 0);
    row->setSpacing(6);
    if (_fields.leading)
        row->addWidget(_fields.leading, 0, Qt::AlignVCenter);
    const TextStyle style = _fields.emphasised ? AppleTypography::bodySmStyle() : AppleTypography::captionStyle();
    auto* text = new OverflowTooltipText(_fields.text, style.toFont(), 1, _fields.tooltip);
    _text = text;
    text->setObjectName(QStringLiteral("tracker-where-text"));
    const bool muted = _fields.muted;
    text->setColor(_fields.emphasised ? currentTokens().colors.label
                                      : (muted ? currentTokens().colors.tertiaryLabel : currentTokens().colors.secondaryLabel));
    if (_fields.onTap) {
        text->setCursor(Qt::PointingHandCursor);
        text->installEventFilter(this);
    }
    row->addWidget(text, 1, Qt::AlignVCenter);
    if (_fields.mark)
        row->addWidget(_fields.mark, 0, Qt::AlignVCenter);
    if (_fields.seconds) {
        auto* seconds = new TabularFigureLabel;
        seconds->setText(formatTrackerSeconds(*_fields.seconds));
        seconds->setFont(AppleTypography::captionStyle().toFont());
        QPalette palette = seconds->palette();
        palette.setColor(QPalette::WindowText, currentTokens().colors.secondaryLabel);
        seconds->setPalette(palette);
        seconds->setObjectName(QStringLiteral("tracker-where-seconds"));
        row->addWidget(seconds, 0, Qt::AlignVCenter);
    }
    const auto makeButton = [&](char32_t glyph, const QString& tooltip, const char* name, bool danger) {
        auto* button = new AppIconButton(glyph, tooltip);
        button->setObjectName(QString::fromLatin1(name));
        button->setBoxSize(22);
        button->setIconSize(13);
        if (danger)
            button->setIdleColor(currentTokens().colors.destructive);
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        row->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    _move = makeButton(kBlockMoveGlyph, _fields.moveTooltip, "tracker-where-move", false);
    _delete = makeButton(kBlockTrashGlyph, _fields.deleteTooltip, "tracker-where-delete", true);
    connect(_move, &AppInteraction::tapped, this, [this] {
        if (_fields.onMove && !_fields.moving && !_fields.deleting && (_hovered || _fields.moving || _fields.deleting))
            _fields.onMove();
    });
    connect(_delete, &AppInteraction::tapped, this, [this] {
        if (_fields.onDelete && !_fields.moving && !_fields.deleting && (_hovered || _fields.moving || _fields.deleting))
            _fields.onDelete();
    });
    applyButtons();
}

void TrackerWhereRowControl::applyButtons()
{
    const bool show = _hovered || _fields.moving || _fields.deleting;
    const bool busy = _fields.moving || _fields.deleting;
    _move->setVisible(show && bool(_fields.onMove));
    _delete->setVisible(show && bool(_fields.onDelete));
    _move->setLoading(_fields.moving);
    _delete->setLoading(_fields.deleting);
    _move->setEnabled(!busy);
    _delete->setEnabled(!busy);
}

void TrackerWhereRowControl::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    applyButtons();
    QWidget::enterEvent(event);
}

bool TrackerWhereRowControl::eventFilter(QObject* watched, QEvent* event)
{
    // A tap on the text reaches `onTap` even while an action runs.
    if (watched == _text && event->type() == QEvent::MouseButtonRelease && _fields.onTap
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        _fields.onTap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TrackerWhereRowControl::leaveEvent(QEvent* event)
{
    _hovered = false;
    applyButtons();
    QWidget::leaveEvent(event);
}

// ---- the reason line ----

QString trackerReasonText(const TimeEntry& entry)
{
    if (entry.notWork)
        return QStringLiteral("You marked this time as not work.");
    if (entry.source == QLatin1String("agent"))
        return QStringLiteral("Time supervising a coding agent you started, counted up to 30 minutes per run.");
    const QString reason = entry.match ? entry.match->reason : QString();
    static const QHash<QString, QString> sentences = {
        {QStringLiteral("chosen"), QStringLiteral("You chose this task.")},
        {QStringLiteral("inside"), QStringLiteral("You were working in this task in Tolvik.")},
        {QStringLiteral("link"), QStringLiteral("What you had open links to this task, so it beat your timers.")},
        {QStringLiteral("jev"), QStringLiteral("Matched to this task from the apps, titles and sites you worked in.")},
        {QStringLiteral("timer"), QStringLiteral("Your timer on this task was running.")},
        {QStringLiteral("fallback"), QStringLiteral("Nothing pointed elsewhere, so it stayed on the task before it.")},
        {QStringLiteral("draft"), QStringLiteral("Wendo drafted this task from your Unsorted time.")},
        {QStringLiteral("refused"), QStringLiteral("This task doesn't take your time, so the time is waiting for you to choose.")},
        {QStringLiteral("away_kept"), QStringLiteral("You were away and kept this time on the task.")},
    };
    const auto it = sentences.constFind(reason);
    if (it != sentences.constEnd())
        return *it;
    return entry.isUnsorted() ? QStringLiteral("Nothing matched this work to a task.")
                              : QStringLiteral("Placed on this task automatically.");
}

char32_t trackerReasonIcon(const TimeEntry& entry)
{
    if (entry.notWork)
        return kBlockNotWorkGlyph;
    if (entry.source == QLatin1String("agent"))
        return kBlockAgentGlyph;
    const QString reason = entry.match ? entry.match->reason : QString();
    if (reason == QLatin1String("chosen"))
        return kBlockChosenGlyph;
    if (reason == QLatin1String("link"))
        return kBlockLinkGlyph;
    if (reason == QLatin1String("jev"))
        return kBlockAgentGlyph;
    if (reason == QLatin1String("timer") || reason == QLatin1String("away_kept"))
        return kBlockTimerGlyph;
    return kBlockDefaultGlyph;
}

// ---- the view ----

TrackerBlockDetailsView::TrackerBlockDetailsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tracker-block-details"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

void TrackerBlockDetailsView::setInput(TrackerBlockDetailsInput input)
{
    _input = std::move(input);
    rebuild();
}

void TrackerBlockDetailsView::rebuild()
{
    if (_body)
        delete _body.data();
    _body = new QWidget(this);
    layout()->addWidget(_body);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const bool enabled = !_input.busy.has_value();

    if (!_input.entry.apps.empty() || !_input.windows.empty() || !_input.sessions.empty())
        addWhere(column, enabled);
    if (!_input.pauses.empty()) {
        for (const TimeRunPause& pause : _input.pauses)
            column->addWidget(new RunPauseLine(pause, false, _input.now));
    }

    auto* reason = new QHBoxLayout;
    reason->setSpacing(8);
    auto* icon = new AppFilledIcon(trackerReasonIcon(_input.entry), false, 14, currentTokens().colors.secondaryLabel);
    icon->setObjectName(QStringLiteral("tracker-reason-icon"));
    reason->addWidget(icon, 0, Qt::AlignTop);
    auto* sentence = new ThemedLabel(trackerReasonText(_input.entry), [] { return AppleTypography::captionStyle().toFont(); },
                                     [] { return currentTokens().colors.secondaryLabel; });
    sentence->setObjectName(QStringLiteral("tracker-reason"));
    sentence->setWordWrap(true);
    reason->addWidget(sentence, 1);
    column->addSpacing(6);
    column->addLayout(reason);
    column->addWidget(new AppSeparator);
    addActions(column, enabled);
}

void TrackerBlockDetailsView::addWhere(QVBoxLayout* column, bool enabled)
{
    auto* caption = new ThemedLabel(QStringLiteral("Where"), [] { return AppleTypography::captionStyle().toFont(); },
                                    [] { return currentTokens().colors.tertiaryLabel; });
    caption->setObjectName(QStringLiteral("tracker-where-caption"));
    column->addWidget(caption);

    const TimeEntry& entry = _input.entry;
    const std::vector<TrackerWhereRow> rows =
        trackerWhereRows({entry.apps, _input.domains, _input.detailApps, _input.titles, _input.windows});
    const auto& busy = _input.busy;
    const TrackerBlockDetailsInput& in = _input;
    for (const TrackerWhereRow& row : rows) {
        TrackerWhereRowFields f;
        f.text = row.label;
        f.tooltip = row.fullText;
        f.seconds = row.seconds;
        if (in.onTitle)
            f.onTap = [onTitle = in.onTitle, row] { onTitle(row); };
        if (row.depth == 0) {
            TrackerApp app = row.app.value_or(TrackerApp{std::nullopt, row.appName, 0, {}, {}});
            f.leading = new TrackerAppSquare(row.appName, 12);
            f.emphasised = true;
            f.minHeight = 28;
            f.moveTooltip = QStringLiteral("Change task for ") + (row.other ? row.fullText : row.appName);
            f.deleteTooltip = QStringLiteral("Delete ") + row.appName + QStringLiteral("'s time");
            if (!row.other) {
                const bool windowTime = std::any_of(rows.begin(), rows.end(), [&](const TrackerWhereRow& r) {
                    return r.appName == row.appName && r.window && r.seconds.value_or(0) > 0;
                });
                const bool movable = windowTime || entry.apps.size() < 2 || (!entry.running && app.appId);
                const QString key = trackerAppMoveKey(app);
                f.moving = busy == key;
                f.deleting = busy == TrackerActionKey::deleting(key);
                if (movable && enabled && in.onMoveApp)
                    f.onMove = [h = in.onMoveApp, app] { h(app); };
                if (enabled && in.onDeleteApp)
                    f.onDelete = [h = in.onDeleteApp, app] { h(app); };
            } else {
                f.onTap = {};
            }
        } else {
            f.indent = row.depth == 1 ? 12 : 24;
            f.muted = row.depth == 2;
            if (row.window) {
                // The watch on this window (or on this state of it) marks the row.
                for (const TrackerWatch& watch : in.watches)
                    if (watch.windowKey == row.window->key
                        && (watch.state ? watch.state == row.state : (!row.state || row.depth == 1))) {
                        f.mark = new TrackerWatchMark(watch);
                        break;
                    }
            }
            if (row.depth == 1 && row.window) {
                const auto role = in.roles.constFind(row.window->key);
                std::function<void(TrackerRole)> onChanged;
                if (enabled && in.onRole)
                    onChanged = [h = in.onRole, window = *row.window](TrackerRole r) { h(window, r); };
                f.leading = new TrackerRoleDot(role == in.roles.constEnd() ? std::nullopt : std::optional<TrackerRole>(*role),
                                               onChanged);
            }
            f.moveTooltip = QStringLiteral("Change task for ") + row.fullText;
            f.deleteTooltip = row.window ? QString(QStringLiteral("Delete the time of ") + row.fullText)
                                         : QString(QStringLiteral("Delete ") + row.fullText + QStringLiteral(" from this computer"));
            if (const auto held = row.held()) {
                const QString key = trackerMoveKey(*held);
                f.moving = busy == key;
                f.deleting = busy == TrackerActionKey::deleting(key);
                if (enabled && in.onMoveWindow)
                    f.onMove = [h = in.onMoveWindow, w = *held] { h(w); };
                if (enabled && in.onDeleteWindow)
                    f.onDelete = [h = in.onDeleteWindow, w = *held] { h(w); };
            } else if (enabled && in.onForget) {
                f.onDelete = [h = in.onForget, row] { h(row); };
            }
        }
        column->addWidget(new TrackerWhereRowControl(std::move(f)));
    }
    addAgentRows(column, enabled);

    if (_input.windows.empty() && _input.titles.isEmpty() && _input.domains.isEmpty()
        && entry.source != QLatin1String("agent")) {
        const QString device = entry.deviceName && !entry.deviceName->isEmpty() ? *entry.deviceName
                                                                                 : QStringLiteral("the computer that recorded it");
        auto* line = new ThemedLabel(QStringLiteral("Its windows and their details are on ") + device + QStringLiteral("."),
                                     [] { return AppleTypography::captionStyle().toFont(); },
                                     [] { return currentTokens().colors.tertiaryLabel; });
        line->setObjectName(QStringLiteral("tracker-device-line"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
}

void TrackerBlockDetailsView::addAgentRows(QVBoxLayout* column, bool enabled)
{
    QStringList agents;
    for (const TrackerAgentSession& s : _input.sessions)
        if (!agents.contains(s.agent))
            agents.append(s.agent);
    for (const QString& agent : agents) {
        qint64 minutes = 0;
        for (const TrackerAgentSession& s : _input.sessions)
            if (s.agent == agent)
                minutes += s.minutes;
        TrackerWhereRowFields head;
        head.leading = new TrackerAppSquare(agent, 12);
        head.text = agent + QStringLiteral(" \u00B7 beside your work");
        head.tooltip = agent + QStringLiteral("'s time, shared with your own work as parallel timers' is");
        head.emphasised = true;
        head.minHeight = 28;
        head.seconds = minutes * 60;
        column->addWidget(new TrackerWhereRowControl(std::move(head)));
        for (const TrackerAgentSession& s : _input.sessions) {
            if (s.agent != agent)
                continue;
            TrackerWhereRowFields f;
            f.indent = 12;
            f.text = s.title;
            f.tooltip = s.title;
            f.seconds = s.minutes * 60;
            f.moveTooltip = QStringLiteral("Change task for ") + s.title;
            f.deleteTooltip = QStringLiteral("Delete ") + s.title + QStringLiteral("'s time");
            f.moving = _input.busy == TrackerActionKey::agent(s.id);
            f.deleting = _input.busy == TrackerActionKey::deleteAgent(s.id);
            if (enabled && _input.onMoveSession)
                f.onMove = [h = _input.onMoveSession, s] { h(s); };
            if (enabled && !s.running() && _input.onDeleteSession)
                f.onDelete = [h = _input.onDeleteSession, s] { h(s); };
            column->addWidget(new TrackerWhereRowControl(std::move(f)));
        }
    }
}

QWidget* makeTrackerMoreMenu(std::vector<TrackerNeverTarget> targets,
                             std::function<void(const TrackerNeverTarget&, TrackerLevel)> onNeverTrack,
                             std::function<void()> onDelete, bool busy, bool enabled)
{
    if (busy) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm);
        spinner->setObjectName(QStringLiteral("tracker-more-spinner"));
        return spinner;
    }
    {
        QStringList names;
        for (const auto& t : targets)
            names.append(t.name);
        const QString tooltip = names.isEmpty() ? QStringLiteral("More")
                                                : QStringLiteral("More: hide details of or never track ")
                                                      + names.join(QStringLiteral(" or "));
        AnchoredMenuOptions options;
        options.align = MenuAlign::end;
        options.width = 260;
        auto* menu = new AnchoredMenu(
            [tooltip, enabled](AnchoredMenuController& controller) -> QWidget* {
                auto* trigger = new AppIconButton(kBlockMoreGlyph, tooltip);
                trigger->setObjectName(QStringLiteral("tracker-more"));
                trigger->setBoxSize(28);
                trigger->setEnabled(enabled);
                QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller, enabled] {
                    if (enabled)
                        controller.toggle();
                });
                return trigger;
            },
            [targets, onNeverTrack, onDelete](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                for (const TrackerNeverTarget& target : targets) {
                    for (const auto& [level, prefix, glyph] :
                         {std::tuple{TrackerLevel::hide, QStringLiteral("Hide details for "), kBlockHideGlyph},
                          std::tuple{TrackerLevel::never, QStringLiteral("Never track "), kBlockNotWorkGlyph}}) {
                        auto* row = new MenuRow(prefix + target.name);
                        row->setLeading(MenuMark::ofGlyph(glyph));
                        const TrackerLevel chosen = level;
                        QObject::connect(row, &AppInteraction::tapped, row, [&controller, onNeverTrack, target, chosen] {
                            controller.close();
                            if (onNeverTrack)
                                onNeverTrack(target, chosen);
                        });
                        rows.append(row);
                    }
                }
                if (onDelete) {
                    auto* row = new MenuRow(QStringLiteral("Delete activity"));
                    row->setObjectName(QStringLiteral("tracker-more-delete"));
                    row->setLeading(MenuMark::ofGlyph(kBlockTrashGlyph));
                    row->setDestructive(true);
                    QObject::connect(row, &AppInteraction::tapped, row, [&controller, onDelete] {
                        controller.close();
                        onDelete();
                    });
                    rows.append(row);
                }
                return rows;
            },
            options);
        return menu;
    }
}

void TrackerBlockDetailsView::addActions(QVBoxLayout* column, bool enabled)
{
    auto* line = new QHBoxLayout;
    auto* buttons = new QWidget;
    auto* flow = new SectionFlowLayout(buttons, 6);
    const auto add = [&](const QString& label, const QString& key, AppButtonVariant variant, const std::function<void()>& run,
                         char32_t icon = 0) {
        auto* button = new AppButton(label);
        button->setObjectName(QStringLiteral("tracker-action-") + key);
        button->setSize(AppButtonSize::sm);
        button->setVariant(variant);
        if (icon)
            button->setIcon(icon);
        button->setLoading(_input.busy == key);
        button->setEnabled(enabled);
        connect(button, &AppInteraction::tapped, this, [run, enabled] {
            if (enabled && run)
                run();
        });
        flow->addWidget(button);
    };
    if (_input.draft) {
        add(QStringLiteral("Keep task"), TrackerActionKey::keep, AppButtonVariant::primary, _input.onKeep, kBlockChosenGlyph);
        add(QStringLiteral("Discard task"), TrackerActionKey::discard, AppButtonVariant::ghost, _input.onDiscard);
    }
    add(_input.entry.isUnsorted() ? QStringLiteral("Choose task") : QStringLiteral("Change task"), TrackerActionKey::change,
        _input.draft ? AppButtonVariant::outline : AppButtonVariant::primary, _input.onChangeTask);
    if (_input.entry.notWork)
        add(QStringLiteral("Back to Unsorted"), TrackerActionKey::unsort, AppButtonVariant::ghost, _input.onUnsort);
    else
        add(QStringLiteral("Not work"), TrackerActionKey::notWork, AppButtonVariant::ghost, _input.onNotWork);
    line->addWidget(buttons, 1);

    std::vector<std::pair<std::optional<QString>, QString>> pairs;
    for (const TrackerApp& app : _input.entry.apps)
        for (const QString& id : app.appIds())
            pairs.emplace_back(id, app.name);
    const std::vector<TrackerNeverTarget> targets = neverTrackTargets(pairs, _input.domains);
    const bool menuBusy = _input.busy == TrackerActionKey::never || _input.busy == TrackerActionKey::remove;
    line->addWidget(makeTrackerMoreMenu(targets, _input.onNeverTrack, _input.onDelete, menuBusy, enabled), 0, Qt::AlignTop);
    column->addLayout(line);
}

} // namespace tolvik
