#include "screens/meetings/call_transcript_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calls/transcript_view_texts.h"
#include "providers/auth/app_auth_state.h"
#include "providers/auth/auth_notifier.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/meetings/transcript_view_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/meetings/speaker_learned_word.h"
#include "screens/meetings/speaker_picker.h"
#include "screens/room_info/suggested_people_section.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/layout/layout_items.h"
#include "widgets/meetings/live_transcript_view.h"
#include "widgets/meetings/speaker_rename_failures.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Which body a call transcript without turns shows.
enum class CallTranscriptBody { turns, absent, failed, empty, loading };

CallTranscriptBody callTranscriptBodyOf(const CallSpeakersState& state)
{
    if (!state.turns.isEmpty())
        return CallTranscriptBody::turns;
    if (state.documentAbsent)
        return CallTranscriptBody::absent;
    if (state.speakers.error)
        return CallTranscriptBody::failed;
    if (state.speakers.value)
        return CallTranscriptBody::empty;
    return CallTranscriptBody::loading;
}

} // namespace

CallTranscriptView::CallTranscriptView(StateContainer& state, CallSpeakersSource source,
                                       std::optional<QString> teamId, std::optional<QString> roomId, QWidget* parent)
    : QWidget(parent), _state(state), _source(std::move(source)), _teamId(std::move(teamId)),
      _roomId(std::move(roomId))
{
    setObjectName(QStringLiteral("callTranscriptView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _lead = new QWidget(this);
    auto* lead = new QVBoxLayout(_lead);
    lead->setContentsMargins(0, 4, 0, 4);
    lead->setSpacing(4);
    auto* copyRow = new QHBoxLayout();
    copyRow->setContentsMargins(12, 0, 8, 0);
    copyRow->addStretch(1);
    _copy = new CopyButton(QString(), _lead);
    _copy->setObjectName(QStringLiteral("copy-transcript"));
    copyRow->addWidget(_copy);
    lead->addLayout(copyRow);
    if (_roomId) {
        SuggestedPeopleSection::Config suggested;
        suggested.roomId = *_roomId;
        suggested.callId = _source.key.sessionPk;
        suggested.padding = QMargins(12, 0, 12, 0);
        lead->addWidget(new SuggestedPeopleSection(_state, suggested, _lead));
    }
    _banner = new QLabel(_lead);
    _banner->setObjectName(QStringLiteral("unnamed-voices-banner"));
    _banner->setWordWrap(true);
    _banner->setFont(AppleTypography::captionStyle().toFont());
    _banner->setVisible(false);
    auto* bannerRow = new QHBoxLayout();
    bannerRow->setContentsMargins(12, 2, 12, 2);
    bannerRow->addWidget(_banner);
    lead->addLayout(bannerRow);
    _failures = new SpeakerRenameFailures(_lead);
    lead->addWidget(_failures);
    column->addWidget(_lead);
    connect(_failures, &SpeakerRenameFailures::mergeRequested, this, [this](const QString& key) {
        tellWhenLearned(SnackBarHost::forWidget(this), _state, _state.read(callSpeakersProvider(_source.key)).merge(key));
    });

    _list = new TranscriptRowList(this);
    connect(_list, &TranscriptRowList::pickerRequested, this,
            [this](const QString& key, const QString&, bool asSheet, QWidget* anchor) { openPicker(key, asSheet, anchor); });
    column->addWidget(_list, 1);

    _bodyHolder = new QWidget(this);
    auto* holder = new QVBoxLayout(_bodyHolder);
    holder->setContentsMargins(0, 24, 0, 0);
    column->addWidget(_bodyHolder, 1);

    listen(_state.read(callSpeakersProvider(_source.key)), this, [this](const CallSpeakersState&) { render(); });
    listen(_state.read(authProvider), this, [this](const AppAuthState&) { render(); });
    render();
}

CallTranscriptView::~CallTranscriptView() = default;

TranscriptLineRow* CallTranscriptView::rowAt(int index) const
{
    return _list->rowAt(index);
}

QString CallTranscriptView::copyText() const
{
    return _copy->text();
}

void CallTranscriptView::render()
{
    const CallSpeakersState& speakers = _state.read(callSpeakersProvider(_source.key)).state();
    const std::optional<User>& user = _state.read(authProvider).state().user;
    const CallTranscriptBody body = callTranscriptBodyOf(speakers);
    const bool withTurns = body == CallTranscriptBody::turns;
    _copy->setText(transcriptText(callCopyEntries(speakers.turns, speakers.renames)));
    const int unnamed = static_cast<int>(speakers.unnamedLabels().size());
    _banner->setText(unnamed > 0 ? unnamedVoicesBanner(unnamed) : QString());
    _banner->setVisible(unnamed > 0);
    _failures->setFailures(speakerRenameFailures(speakers.renames, {}));
    if (withTurns)
        _list->setVisible(true);
    _list->setRows(callTranscriptRows(_source, speakers, user ? user->displayName : QString()), false);
    if (static_cast<int>(body) != _bodyShown) {
        _bodyShown = static_cast<int>(body);
        showBody(withTurns);
        QLayout* holder = _bodyHolder->layout();
        auto empty = [this, holder](const QString& title, const QString& message) {
            _empty = new AppEmptyState(title, AppEmptyStateVariant::compact, _bodyHolder);
            if (!message.isEmpty())
                _empty->setMessage(message);
            holder->addWidget(_empty);
        };
        switch (body) {
        case CallTranscriptBody::turns:
            break;
        case CallTranscriptBody::absent:
            empty(QStringLiteral("Can't open this transcript"), QStringLiteral("You may not have access to it."));
            break;
        case CallTranscriptBody::failed: {
            empty(QStringLiteral("Can't load the transcript"), QString());
            auto* again = new AppButton(QStringLiteral("Try again"));
            again->setObjectName(QStringLiteral("transcript-try-again"));
            again->setVariant(AppButtonVariant::secondary);
            again->setSize(AppButtonSize::sm);
            connect(again, &AppInteraction::tapped, this,
                    [this] { _state.read(callSpeakersProvider(_source.key)).readAgain(); });
            _empty->setAction(again);
            break;
        }
        case CallTranscriptBody::empty:
            empty(QStringLiteral("This transcript is empty"), QString());
            break;
        case CallTranscriptBody::loading: {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, _bodyHolder);
            _spinner = spinner;
            holder->addWidget(spinner);
            holder->setAlignment(spinner, Qt::AlignHCenter | Qt::AlignTop);
            break;
        }
        }
        if (auto* box = qobject_cast<QBoxLayout*>(holder))
            box->addStretch(1);
    }
}

void CallTranscriptView::showBody(bool withTurns)
{
    QLayout* holder = _bodyHolder->layout();
    clearLayoutLater(holder);
    _spinner = nullptr;
    _empty = nullptr;
    _lead->setVisible(withTurns);
    _list->setVisible(withTurns);
    _bodyHolder->setVisible(!withTurns);
}

void CallTranscriptView::openPicker(const QString& label, bool asSheet, QWidget* anchor)
{
    SpeakerPickerArgs args;
    args.source = _source;
    args.label = label;
    args.teamId = _teamId;
    args.roomId = _roomId;
    openSpeakerPicker(anchor ? anchor : this, _state, std::move(args), asSheet);
}

} // namespace tolvik
