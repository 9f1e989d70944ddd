#include "screens/calls/call_people_panel.h"

#include "core/theme/app_tokens.h"
#include "utils/async/spawn.h"
#include "widgets/calls/call_side_panel.h"
#include "widgets/calls/graphics/call_status_badges.h"
#include "widgets/calls/graphics/ripple_avatar.h"
#include "widgets/calls/join_request_row.h"
#include "widgets/calls/tiles/call_person_menu.h"
#include "widgets/common/layer_scope.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kPeoplePanelLinkGlyph = 0xE102;  // link
constexpr char32_t kPeoplePanelCopyGlyph = 0xE09E;  // copy
constexpr char32_t kPeoplePanelCheckGlyph = 0xE06C; // check
constexpr char32_t kPeoplePanelPhoneGlyph = 0xE133; // phone

const QString& peoplePanelInviteError()
{
    static const QString text = QStringLiteral("Could not send invites. Please check your email setup and try again.");
    return text;
}

void clearPeoplePanelLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

CallPeoplePanel::CallPeoplePanel(CallPeoplePanelInputs inputs, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _scheduler(scheduler)
{
    setObjectName(QStringLiteral("callPeoplePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);

    _field = new AppSearchField(AppSearchFieldVariant::standard, this);
    _field->setObjectName(QStringLiteral("CallPeopleSearch"));
    _field->setHintText(QStringLiteral("Search people or enter an email"));
    _field->setSemanticLabel(QStringLiteral("Search people"));
    connect(_field, &AppSearchField::changed, this, [this](const QString& text) { setQuery(text); });
    column->addWidget(_field);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("callPeopleBody"));
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(16);
    auto* knocks = new QWidget(body);
    _knocks = new QVBoxLayout(knocks);
    _knocks->setContentsMargins(0, 0, 0, 0);
    _knocks->setSpacing(8);
    auto* call = new QWidget(body);
    _call = new QVBoxLayout(call);
    _call->setContentsMargins(0, 0, 0, 0);
    _call->setSpacing(4);
    _results = new PeopleSearchResults({}, body);
    _results->hide();
    sections->addWidget(knocks);
    sections->addWidget(call);
    sections->addWidget(_results);
    sections->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    _inviteLink = new AppIconButton(kPeoplePanelLinkGlyph, QStringLiteral("Copy invite link"));
    _inviteLink->setObjectName(QStringLiteral("callPeopleInviteLink"));
    connect(_inviteLink.data(), &AppInteraction::tapped, this,
            [this] { spawn(copyInviteLink(), "call people invite link"); });
    _meetingLink = new AppIconButton(kPeoplePanelCopyGlyph, QStringLiteral("Copy meeting link"));
    _meetingLink->setObjectName(QStringLiteral("callPeopleMeetingLink"));
    connect(_meetingLink.data(), &AppInteraction::tapped, this, [this] { copyMeetingLink(); });

    rebuildKnocks();
    rebuildCall();
    syncSearch();
    syncHeader();
}

CallPeoplePanel::~CallPeoplePanel()
{
    _copiedTimer.cancel();
    // Owned by the side panel's header when placed there; otherwise the panel's.
    if (_inviteLink && !_inviteLink->parent())
        delete _inviteLink.data();
    if (_meetingLink && !_meetingLink->parent())
        delete _meetingLink.data();
}

CallSidePanel* CallPeoplePanel::inSidePanel(CallPeoplePanelInputs inputs, Scheduler& scheduler)
{
    auto* people = new CallPeoplePanel(std::move(inputs), scheduler);
    auto* panel = new CallSidePanel(QStringLiteral("People"), people);
    panel->setActions(people->headerActions());
    return panel;
}

void CallPeoplePanel::setInputs(CallPeoplePanelInputs inputs)
{
    const bool knocksChanged = inputs.knocks != _inputs.knocks || inputs.knocksLoading != _inputs.knocksLoading;
    _inputs = std::move(inputs);
    // A knock row keeps its answer in flight across roster changes.
    if (knocksChanged)
        rebuildKnocks();
    // The roster changes with every word spoken: a person's open menu is not taken away under the
    // pointer; the rows follow once it closes.
    bool menuOpen = false;
    for (const auto& [key, row] : _personRows)
        if (const CallPersonMenuButton* menu = menuButtonOf(row); menu && menu->isOpen())
            menuOpen = true;
    if (!menuOpen)
        rebuildCall();
    syncSearch();
    syncHeader();
}

QList<QWidget*> CallPeoplePanel::headerActions() const
{
    QList<QWidget*> actions{_inviteLink.data()};
    if (_inputs.meetingLink)
        actions.append(_meetingLink.data());
    return actions;
}

QString CallPeoplePanel::term() const
{
    return callPeopleSearchTerm(_query);
}

void CallPeoplePanel::setQuery(const QString& query)
{
    if (query == _query)
        return;
    const bool hadTerm = !term().isEmpty();
    _query = query;
    if (_field->text() != query)
        _field->setValue(query);
    if (hadTerm == term().isEmpty())
        rebuildKnocks();
    applyTerm();
    syncSearch();
}

QStringList CallPeoplePanel::captions() const
{
    return _knockCaptions + _callCaptions;
}

QList<JoinRequestRow*> CallPeoplePanel::knockRows() const
{
    return _knockRows;
}

QList<QWidget*> CallPeoplePanel::callRows() const
{
    return _callRows;
}

CallPersonMenuButton* CallPeoplePanel::menuButtonOf(const QWidget* row) const
{
    return row ? row->findChild<CallPersonMenuButton*>() : nullptr;
}

void CallPeoplePanel::rebuildKnocks()
{
    clearPeoplePanelLayout(_knocks);
    _knockRows.clear();
    _knockCaptions.clear();
    if (!term().isEmpty())
        return;
    if (_inputs.knocksLoading) {
        auto* region = new QWidget;
        region->setAccessibleName(QStringLiteral("Loading people waiting to join"));
        auto* inner = new QVBoxLayout(region);
        inner->setContentsMargins(0, 0, 0, 0);
        const QString caption = QStringLiteral("Waiting to join");
        inner->addWidget(new SectionLabel(caption));
        inner->addWidget(new SkeletonListTile(28, 48));
        _knocks->addWidget(region);
        _knockCaptions << caption;
    }
    if (_inputs.knocks.isEmpty())
        return;
    const QString caption = QStringLiteral("Waiting to join - ") + QString::number(_inputs.knocks.size());
    _knocks->addWidget(new SectionLabel(caption));
    _knockCaptions << caption;
    for (const PendingJoinRequest& knock : _inputs.knocks) {
        JoinRequestRowInputs row{knock.userName, knock.userId.isEmpty() ? std::nullopt : std::optional(knock.userId),
                                 knock.userEmail};
        // The callbacks are read when pressed: a later setInputs may have replaced them.
        auto admit = [this, knock]() -> QCoro::Task<void> {
            if (_inputs.onAdmit)
                co_await _inputs.onAdmit(knock);
        };
        auto deny = [this, knock]() -> QCoro::Task<void> {
            if (_inputs.onDeny)
                co_await _inputs.onDeny(knock);
        };
        auto* widget = new JoinRequestRow(std::move(row), std::move(admit), std::move(deny));
        widget->setObjectName(QStringLiteral("knock:") + knock.id);
        _knocks->addWidget(widget);
        _knockRows.append(widget);
    }
}

void CallPeoplePanel::rebuildCall()
{
    clearPeoplePanelLayout(_call);
    _personRows.clear();
    _ringingRows.clear();
    _callCaption = new SectionLabel(QStringLiteral("In call - ") + QString::number(countPresent(_inputs.roster)));
    _call->addWidget(_callCaption);
    for (const CallPerson& person : callPeopleShown(_inputs.roster, QString())) {
        QWidget* row = personRow(person);
        _call->addWidget(row);
        _personRows.append({person.key, row});
    }
    for (const ChatParticipant& participant : _inputs.ringing) {
        QWidget* row = ringingRow(participant);
        _call->addWidget(row);
        _ringingRows.append(row);
    }
    applyTerm();
}

void CallPeoplePanel::applyTerm()
{
    // A keystroke only hides rows: building 300 rows again per key is what made typing slow.
    const QString searchTerm = term();
    QSet<QString> matching;
    for (const CallPerson& person : callPeopleShown(_inputs.roster, searchTerm))
        matching.insert(person.key);
    _callRows.clear();
    for (const auto& [key, row] : _personRows) {
        const bool shown = matching.contains(key);
        row->setVisible(shown);
        if (shown)
            _callRows.append(row);
    }
    for (QWidget* row : _ringingRows) {
        row->setVisible(searchTerm.isEmpty());
        if (searchTerm.isEmpty())
            _callRows.append(row);
    }
    _callCaptions.clear();
    _callCaption->setVisible(!_callRows.isEmpty());
    if (!_callRows.isEmpty())
        _callCaptions << _callCaption->text();
}

QWidget* CallPeoplePanel::personRow(const CallPerson& person)
{
    const std::optional<PeerAudio> audio = _inputs.peerAudioFor ? _inputs.peerAudioFor(person) : std::nullopt;
    auto* badges = new CallStatusBadges;
    badges->setInputs(person, person.sharingScreen, audio && audio->mutedForMe, std::nullopt);
    PersonRowConfig config;
    config.name = person.name;
    config.id = person.userId;
    if (person.isLocal)
        config.nameSuffix = QStringLiteral(" (You)");
    config.avatarUrl = person.avatarUrl;
    config.trailing << badges;
    if (isPresent(person)) {
        auto* menu = new CallPersonMenuButton;
        CallPersonControls controls = _inputs.controlsFor ? _inputs.controlsFor(person) : CallPersonControls{};
        if (!controls.peerAudio && !person.isLocal)
            controls.peerAudio = audio;
        menu->setPerson(person, controls);
        const QString identity = person.identity;
        connect(menu, &CallPersonMenu::pinToggled, this, [this, identity] { Q_EMIT pinToggled(identity); });
        connect(menu, &CallPersonMenu::volumeChanged, this,
                [this, identity](int volume, bool save) { Q_EMIT volumeChanged(identity, volume, save); });
        connect(menu, &CallPersonMenu::mutedForMeChanged, this,
                [this, identity](bool muted) { Q_EMIT mutedForMeChanged(identity, muted); });
        config.trailing << menu;
    }
    auto* row = new PersonRow(std::move(config));
    row->setObjectName(QStringLiteral("person:") + person.key);
    return row;
}

QWidget* CallPeoplePanel::ringingRow(const ChatParticipant& participant)
{
    PersonRowConfig config;
    config.name = participant.name;
    config.agent = participant.isAgent();
    if (!config.agent)
        config.id = participant.id;
    config.avatarUrl = participant.avatar;
    config.trailing << new RingingLabel;
    auto* row = new PersonRow(std::move(config));
    row->setObjectName(QStringLiteral("ringing:") + participant.id);
    return row;
}

QWidget* CallPeoplePanel::resultTrailing(const ChatParticipant& participant)
{
    for (const ChatParticipant& rung : _inputs.ringing) {
        if (rung.id == participant.id)
            return new RingingLabel;
    }
    auto* ring = new SmallButton(QStringLiteral("Ring"), SmallButtonTone::primary);
    ring->setIcon(kPeoplePanelPhoneGlyph);
    ring->setObjectName(QStringLiteral("ring:") + participant.id);
    connect(ring, &AppInteraction::tapped, this, [this, participant] {
        if (_inputs.onRing)
            _inputs.onRing(participant);
    });
    return ring;
}

void CallPeoplePanel::syncSearch()
{
    const bool searching = !term().isEmpty();
    _results->setVisible(searching);
    if (!searching)
        return;
    PeopleSearchResultsConfig config;
    config.query = _query;
    config.searchFunction = _inputs.search;
    config.excludedIds = _inputs.excludeIds;
    config.sectionLabel = QStringLiteral("Not in call");
    config.trailingBuilder = [this](const ChatParticipant& participant) { return resultTrailing(participant); };
    config.inviteCallback = [this](QString address) { return inviteEmail(std::move(address)); };
    config.searchField = _field->editor();
    _results->setConfig(std::move(config));
}

void CallPeoplePanel::syncHeader()
{
    if (_inviteLink) {
        _inviteLink->setLoading(_creatingInviteLink);
        _inviteLink->setEnabled(!_creatingInviteLink);
    }
    if (_meetingLink) {
        _meetingLink->setIcon(_meetingLinkCopied ? kPeoplePanelCheckGlyph : kPeoplePanelCopyGlyph);
        _meetingLink->setVisible(_inputs.meetingLink.has_value());
    }
}

void CallPeoplePanel::toast(const QString& message, LayerToastTone tone, std::optional<QString> description,
                            std::optional<LayerToastAction> action, qint64 durationMs)
{
    LayerController* layers = LayerScope::maybeOf(this);
    if (!layers)
        return;
    LayerToast shown;
    shown.id = QStringLiteral("call-people-") + QString::number(_toastCounter++);
    shown.title = message;
    shown.description = std::move(description);
    shown.tone = tone;
    shown.action = std::move(action);
    shown.durationMs = durationMs;
    layers->showToast(std::move(shown));
}

QCoro::Task<void> CallPeoplePanel::inviteEmail(QString address)
{
    QPointer<CallPeoplePanel> self(this);
    const auto invite = _inputs.actions.inviteEmails;
    if (!invite) {
        toast(peoplePanelInviteError(), LayerToastTone::error);
        co_return;
    }
    bool failed = false;
    try {
        QStringList addresses{address};
        const CreateCallInvitesResult result = co_await invite(std::move(addresses));
        failed = !result.failed.isEmpty();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        toast(peoplePanelInviteError(), LayerToastTone::error);
        co_return;
    }
    toast(QStringLiteral("Invite sent to ") + address, LayerToastTone::success);
    setQuery(QString());
}

QCoro::Task<void> CallPeoplePanel::copyInviteLink()
{
    if (_creatingInviteLink)
        co_return;
    QPointer<CallPeoplePanel> self(this);
    _creatingInviteLink = true;
    syncHeader();
    const auto invite = _inputs.actions.inviteEmails;
    const auto copy = _inputs.actions.copyToClipboard;
    QString link;
    try {
        if (!invite)
            throw std::runtime_error("no invite action");
        const CreateCallInvitesResult result = co_await invite(QStringList());
        if (!result.links.isEmpty())
            link = result.links.first().url;
    } catch (const std::exception&) {
        link.clear();
    }
    if (!self)
        co_return;
    _creatingInviteLink = false;
    syncHeader();
    if (link.isEmpty()) {
        toast(QStringLiteral("Could not create an invite link. Please try again."), LayerToastTone::error);
        co_return;
    }
    if (copy && copy(link)) {
        toast(QStringLiteral("Invite link copied"), LayerToastTone::success);
        co_return;
    }
    // The clipboard refused: the link stays on show to copy again.
    LayerToastAction again;
    again.label = QStringLiteral("Copy");
    again.onPressed = [self, link, copy] {
        if (!self)
            return;
        if (copy && copy(link))
            self->toast(QStringLiteral("Invite link copied"), LayerToastTone::success);
        else
            self->toast(QStringLiteral("Could not copy invite link"), LayerToastTone::error);
    };
    toast(QStringLiteral("Invite link"), LayerToastTone::neutral, link, std::move(again), kInviteLinkToastMs);
}

void CallPeoplePanel::copyMeetingLink()
{
    if (!_inputs.meetingLink)
        return;
    const auto copy = _inputs.actions.copyToClipboard;
    if (!copy || !copy(*_inputs.meetingLink)) {
        toast(QStringLiteral("Could not copy link"), LayerToastTone::error);
        return;
    }
    toast(QStringLiteral("Link copied"), LayerToastTone::success);
    _meetingLinkCopied = true;
    syncHeader();
    _copiedTimer.cancel();
    _copiedTimer = _scheduler.singleShot(kCopiedMs, [self = QPointer<CallPeoplePanel>(this)] {
        if (!self)
            return;
        self->_meetingLinkCopied = false;
        self->syncHeader();
    });
}

} // namespace tolvik
