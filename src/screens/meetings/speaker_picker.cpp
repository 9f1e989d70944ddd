#include "screens/meetings/speaker_picker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/user.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/meetings/speaker_learned_word.h"
#include "screens/people/workspace_people_picker.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/meetings/speaker_pill.h"
#include "widgets/layout/layout_items.h"
#include "widgets/menus/menu_placement.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/sharing/person_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/menu_surface.h"
#include "widgets/ui/text/app_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr double kSpeakerMenuPadding = 8;
constexpr double kSpeakerDialogWidth = 360;

QLabel* speakerPickerCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::captionStyle().toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

// The workspace search: the meeting's people are already offered above it.
WorkspacePeoplePickerConfig speakerSearchConfig(QPointer<SpeakerPicker> picker, const std::optional<QString>& teamId,
                                                QSet<QString> excluded, bool autofocus)
{
    WorkspacePeoplePickerConfig config;
    config.teamId = teamId;
    config.hint = QStringLiteral("Type a name…");
    config.maxHeight = SpeakerPicker::kResultsMaxHeight;
    config.excludeIds = std::move(excluded);
    config.autofocus = autofocus;
    config.onPick = [picker](const User& user) {
        if (picker)
            picker->pick(user.displayName.isEmpty() ? user.email : user.displayName, user.id);
    };
    config.onUseName = [picker](const QString& typed) {
        if (picker)
            picker->pick(typed, std::nullopt);
    };
    config.useNameLabel = QStringLiteral("Use this name");
    config.enterPicks = true;
    return config;
}

} // namespace

QString speakerPickerTitle(const QString& label)
{
    return QStringLiteral("Who is ") + label + u'?';
}

CallSpeakersNotifier& speakersOf(StateContainer& state, const SpeakerPickerArgs& args)
{
    if (args.isLive())
        return state.read(liveSpeakersProvider(args.source.key.sessionPk));
    return state.read(callSpeakersProvider(args.source.key));
}

SpeakerPicker::SpeakerPicker(StateContainer& state, SpeakerPickerArgs args, std::function<void()> done,
                             bool showTitle, QWidget* parent)
    : QWidget(parent), _state(state), _args(std::move(args)), _done(std::move(done))
{
    setObjectName(QStringLiteral("speakerPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (showTitle) {
        auto* title = new QLabel(speakerPickerTitle(_args.label), this);
        title->setObjectName(QStringLiteral("speaker-picker-title"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        QFont font = AppleTypography::bodySmStyle().toFont();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        column->addWidget(title);
    }
    _meetingRows = new QVBoxLayout();
    _meetingRows->setContentsMargins(0, 0, 0, 0);
    _meetingRows->setSpacing(0);
    column->addLayout(_meetingRows);

    // The search takes the focus at once, except on narrow windows where a keyboard would cover the sheet.
    _autofocus = !usesSheet(parent);
    _peopleSlot = new QVBoxLayout();
    _peopleSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_peopleSlot);

    _note = speakerPickerCaption(QString(), this);
    _note->setObjectName(QStringLiteral("speaker-picker-note"));
    column->addWidget(_note);

    listen(speakersOf(_state, _args), this, [this](const CallSpeakersState&) { render(); });
    if (_args.roomId)
        listen(_state.read(chatParticipantsByRoomProvider(*_args.roomId)), this,
               [this](const QList<ChatParticipant>&) { render(); });
    listen(_state.read(userCacheProvider), this, [this](const UserCacheState&) { render(); });
    render();
}

SpeakerPicker::~SpeakerPicker() = default;

QString SpeakerPicker::noteText() const
{
    return _note->text();
}

void SpeakerPicker::pick(const QString& name, const std::optional<QString>& userId)
{
    CallSpeakersNotifier& speakers = speakersOf(_state, _args);
    // The host and container are taken now: the picker closes before the answer comes.
    tellWhenLearned(SnackBarHost::forWidget(this), _state, speakers.rename(_args.renameKey(), name, userId));
    if (_done)
        _done();
}

void SpeakerPicker::render()
{
    const CallSpeakersState& speakers = speakersOf(_state, _args).state();
    QStringList ids = _args.source.people;
    ids += _args.extraPeople;
    QList<ChatParticipant> participants = _args.participants;
    if (_args.roomId)
        participants += _state.read(chatParticipantsByRoomProvider(*_args.roomId)).state();
    UserCacheNotifier& cache = _state.read(userCacheProvider);
    const QList<MeetingPerson> people
        = meetingPeople(ids, participants, [&cache](const QString& id) { return cache.getCachedUser(id); });
    const std::optional<QString> guess
        = _args.isLive() ? std::nullopt : speakerGuess(_args.source, speakers, _args.label);
    SpeakerPickerPeople listed = speakerPickerPeople(people, guess);

    const bool rowsChanged = !(listed.listed == _listed.listed) || listed.guessedFirst != _listed.guessedFirst
                             || listed.loneGuess != _listed.loneGuess || _meetingRows->count() == 0;
    _listed = listed;
    if (rowsChanged) {
        clearLayoutLater(_meetingRows);
        if (!_listed.listed.isEmpty() || _listed.loneGuess) {
            _meetingRows->addWidget(new SectionLabel(QStringLiteral("In this meeting"), SectionLabelDensity::panel,
                                                     std::nullopt, this));
            QPointer<SpeakerPicker> self(this);
            if (_listed.loneGuess) {
                const QString name = *_listed.loneGuess;
                PersonRowConfig row;
                row.name = name;
                row.detail = QStringLiteral("AI guess");
                row.onTap = [self, name] {
                    if (self)
                        self->pick(name, std::nullopt);
                };
                auto* widget = new PersonRow(std::move(row), this);
                widget->setObjectName(QStringLiteral("speaker-guess-") + name);
                _meetingRows->addWidget(widget);
            }
            for (qsizetype i = 0; i < _listed.listed.size(); ++i) {
                const MeetingPerson person = _listed.listed[i];
                PersonRowConfig row;
                row.name = person.name;
                row.id = person.id;
                row.avatarUrl = person.avatarUrl;
                if (i == 0 && _listed.guessedFirst)
                    row.detail = QStringLiteral("AI guess");
                row.onTap = [self, person] {
                    if (self)
                        self->pick(person.name, person.id);
                };
                auto* widget = new PersonRow(std::move(row), this);
                widget->setObjectName(QStringLiteral("speaker-person-") + person.id);
                _meetingRows->addWidget(widget);
            }
        }
    }

    // The search leaves out everyone already offered above.
    QSet<QString> excluded;
    for (const MeetingPerson& person : people)
        excluded.insert(person.id);
    if (!_people) {
        _excluded = excluded;
        _people = new WorkspacePeoplePicker(_state, speakerSearchConfig(this, _args.teamId, _excluded, _autofocus), this);
        _peopleSlot->addWidget(_people);
    } else if (excluded != _excluded) {
        _excluded = excluded;
        _people->setConfig(speakerSearchConfig(this, _args.teamId, _excluded, _autofocus));
    }

    const QString note = speakerPickerNote(_args.isLive(), _args.isLive() ? 0 : speakers.linesOf(_args.label));
    _note->setText(note);
    _note->setVisible(!note.isEmpty());
}

void showSpeakerPicker(QWidget* context, StateContainer& state, SpeakerPickerArgs args)
{
    QPointer<StateContainer> container(&state);
    PanelBuilder builder = [container, args](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> shown(&route);
        auto* body = new SpeakerPicker(*container, args, [shown] {
            if (shown)
                shown->dismiss();
        }, false, &route);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("speaker-picker-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppInteraction::tapped, &route, [shown] {
            if (shown)
                shown->dismiss();
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(speakerPickerTitle(args.label)), body, {cancel},
                                        kSpeakerDialogWidth, 0, false, true);
        panel->setObjectName(QStringLiteral("speakerPickerPanel"));
        return panel;
    };
    if (container)
        openAdaptivePanel(context, builder);
}

void openSpeakerPicker(QWidget* pill, StateContainer& state, SpeakerPickerArgs args, bool asSheet)
{
    if (asSheet || !pill || !pill->window() || !pill->isVisible()) {
        showSpeakerPicker(pill, state, std::move(args));
        return;
    }
    PanelRouteOptions options;
    QPointer<QWidget> anchor(pill);
    options.placeDialog = [anchor](const QSize& natural, const QRect& area) {
        if (!anchor)
            return QRect(area.topLeft(), natural.boundedTo(area.size()));
        const QWidget* host = anchor->window();
        const QRectF box(QPointF(anchor->mapTo(host, QPoint(0, 0))), QSizeF(anchor->size()));
        return placeAnchoredPanel(box, QSizeF(natural), QSizeF(area.size())).translated(area.topLeft());
    };
    options.followContentSize = true;
    // A menu leaves the window as it is around it.
    options.barrierColor = QColor(0, 0, 0, 0);
    options.title = QStringLiteral("Dismiss");
    PanelRoute* route = PanelRoute::open(pill, nullptr, options);
    if (route->isFinished())
        return;
    QPointer<PanelRoute> shown(route);
    auto* picker = new SpeakerPicker(state, std::move(args), [shown] {
        if (shown)
            shown->dismiss();
    }, true, pill);
    const int padding = static_cast<int>(kSpeakerMenuPadding);
    auto* menu = new MenuSurface(picker, std::nullopt, QMargins(padding, padding, padding, padding));
    menu->setObjectName(QStringLiteral("speakerPickerMenu"));
    menu->setFixedWidth(static_cast<int>(SpeakerPill::kMenuWidth));
    route->setContent(menu);
}

} // namespace tolvik
