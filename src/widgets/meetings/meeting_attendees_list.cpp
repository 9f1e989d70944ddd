#include "widgets/meetings/meeting_attendees_list.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kAttendeeAvatar = 24;
constexpr int kAttendeeGap = 8;

ThemedLabel* attendeeText(const QString& text, const TextStyle& style, ColorRole role)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); });
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A round mark for a line without a person behind it: a mail glyph or "?".
QWidget* attendeeMark(const QString& glyph)
{
    auto* mark = attendeeText(glyph, AppleTypography::captionStyle(), ColorRole::TextSecondary);
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(kAttendeeAvatar, kAttendeeAvatar);
    return mark;
}

QWidget* attendeeLeading(QWidget* avatar, const QString& name, ColorRole role, const QString& key)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kAttendeeGap);
    row->addWidget(avatar);
    auto* label = attendeeText(name, AppleTypography::bodySmStyle(), role);
    label->setObjectName(key);
    row->addWidget(label, 1);
    return box;
}

QWidget* personAvatarOf(const QString& id, const QString& name, const QString& avatarUrl)
{
    PersonAvatarConfig config;
    config.id = id;
    config.name = name;
    config.avatarUrl = avatarUrl;
    config.diameter = kAttendeeAvatar;
    return new PersonAvatar(config);
}

bool inviteIsError(const std::optional<MeetingInvite>& invite)
{
    return invite && (invite->state == InviteState::bounced || invite->state == InviteState::failed);
}

bool inviteHasReason(const std::optional<MeetingInvite>& invite)
{
    return invite && invite->reason && !invite->reason->trimmed().isEmpty();
}

} // namespace

MeetingAttendeeRow::MeetingAttendeeRow(QWidget* leading, std::optional<QString> label, std::optional<MeetingInvite> invite,
                                       QWidget* action, std::optional<QString> error, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _invite(std::move(invite))
{
    setObjectName(QStringLiteral("attendee-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(kAttendeeGap);
    line->addWidget(leading, 1);
    if (_label) {
        _labelView = attendeeText(*_label, AppleTypography::captionStyle(),
                                  inviteIsError(_invite) ? ColorRole::Error : ColorRole::TextSecondary);
        _labelView->setObjectName(QStringLiteral("attendee-label"));
        if (inviteHasReason(_invite)) {
            // Dotted underline: there is a reason behind this label.
            _labelView->setStyleSheet(QStringLiteral("text-decoration: underline dotted;"));
            _labelView->setCursor(Qt::PointingHandCursor);
            _labelView->setToolTip(*_invite->reason);
            _labelView->setAccessibleDescription(QStringLiteral("Show why"));
        }
        line->addWidget(_labelView);
    }
    if (action)
        line->addWidget(action);
    column->addLayout(line);
    const int indent = kAttendeeAvatar + kAttendeeGap;
    if (error) {
        auto* errorLine = attendeeText(*error, AppleTypography::captionStyle(), ColorRole::Error);
        errorLine->setObjectName(QStringLiteral("attendee-error"));
        errorLine->setWordWrap(true);
        errorLine->setContentsMargins(indent, 0, 0, 0);
        column->addWidget(errorLine);
    }
    if (canShowWhy()) {
        _why = attendeeText(*_invite->reason, AppleTypography::captionStyle(), ColorRole::TextSecondary);
        _why->setObjectName(QStringLiteral("attendee-why"));
        _why->setWordWrap(true);
        _why->setContentsMargins(indent, 0, 0, 0);
        _why->setVisible(false);
        column->addWidget(_why);
        _labelView->installEventFilter(this);
    }
}

bool MeetingAttendeeRow::canShowWhy() const
{
    // A reason without a label has nothing to tap.
    return _label && inviteHasReason(_invite);
}

void MeetingAttendeeRow::toggleWhy()
{
    if (!canShowWhy())
        return;
    _showWhy = !_showWhy;
    _why->setVisible(_showWhy);
    _labelView->setAccessibleDescription(_showWhy ? QStringLiteral("Hide why") : QStringLiteral("Show why"));
}

QString MeetingAttendeeRow::labelText() const
{
    return _label.value_or(QString());
}

bool MeetingAttendeeRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _labelView && event->type() == QEvent::MouseButtonRelease) {
        toggleWhy();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

MeetingAttendeesList::MeetingAttendeesList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-attendees"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void MeetingAttendeesList::setData(MeetingAttendeesData data)
{
    _data = std::move(data);
    rebuild();
}

QString MeetingAttendeesList::deliveryText(const MeetingInvite& invite)
{
    switch (invite.state) {
    case InviteState::queued:
        return invite.reason && !invite.reason->trimmed().isEmpty() ? QStringLiteral("Retrying") : QStringLiteral("Sending…");
    case InviteState::sent:
        return QStringLiteral("Invite sent");
    case InviteState::bounced:
        return QStringLiteral("Bounced");
    case InviteState::failed:
        return QStringLiteral("Not sent");
    }
    return QString();
}

std::optional<QString> MeetingAttendeesList::trailingLabel(const std::optional<MeetingInvite>& invite, bool host)
{
    QStringList parts;
    if (host)
        parts << QStringLiteral("Host");
    if (invite)
        parts << deliveryText(*invite);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> MeetingAttendeesList::guestLabel(const CalendarPerson& person)
{
    QStringList parts;
    if (person.organizer)
        parts << QStringLiteral("Organizer");
    if (person.response == u"yes")
        parts << QStringLiteral("Going");
    else if (person.response == u"maybe")
        parts << QStringLiteral("Maybe");
    else if (person.response == u"no")
        parts << QStringLiteral("Not going");
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QWidget* MeetingAttendeesList::attendeeRow(const QString& id)
{
    const ChatParticipant* participant = nullptr;
    for (const ChatParticipant& candidate : _data.roomParticipants) {
        if (candidate.id == id) {
            participant = &candidate;
            break;
        }
    }
    const std::optional<User> user = _data.users.contains(id) ? std::optional<User>(_data.users.value(id)) : std::nullopt;
    std::optional<QString> name;
    if (participant && !participant->name.trimmed().isEmpty())
        name = participant->name;
    else if (user && !user->displayName.trimmed().isEmpty())
        name = user->displayName;
    else if (user && !user->email.isEmpty())
        name = user->email;
    const bool viewer = _data.viewerId && *_data.viewerId == id;
    const QString shown = viewer ? QStringLiteral("You") : name.value_or(QStringLiteral("Member"));
    const QString avatarUrl = participant && participant->avatar ? *participant->avatar
                                                                 : (user ? user->avatarUrl.value_or(QString()) : QString());
    std::optional<MeetingInvite> invite;
    if (_data.invites.contains(id))
        invite = _data.invites.value(id);
    else if (user && !user->email.isEmpty() && _data.invites.contains(user->email.toLower()))
        invite = _data.invites.value(user->email.toLower());
    const bool host = _data.hostId && *_data.hostId == id;
    // An agent is drawn from its own name, never looked up as a person.
    const bool agent = participant && isAgentActor(participant->actorKind);
    QWidget* avatar = personAvatarOf(agent ? QString() : id, name.value_or(shown), avatarUrl);
    auto* row = new MeetingAttendeeRow(attendeeLeading(avatar, shown, ColorRole::TextPrimary, QStringLiteral("attendee-name")),
                                       trailingLabel(invite, host), invite);
    row->setObjectName(QStringLiteral("attendee-row:") + id);
    return row;
}

QWidget* MeetingAttendeesList::guestRow(const CalendarGuestEntry& guest)
{
    const CalendarPerson& person = guest.person;
    const QString address = person.email.value_or(QString()).toLower();
    const bool linkable = guest.linkable && !address.isEmpty();
    // The member the address was linked to stands for the person; else the address's own user.
    const std::optional<QString> who = person.memberId ? person.memberId : person.userId;
    AppButton* action = nullptr;
    if (linkable && !who) {
        action = new AppButton(QStringLiteral("Link to a person"));
        action->setObjectName(QStringLiteral("address-link-") + address);
        connect(action, &AppButton::tapped, this, [this, person] { Q_EMIT linkRequested(person); });
    } else if (linkable && who && person.linked) {
        action = new AppButton(QStringLiteral("Unlink"));
        action->setObjectName(QStringLiteral("address-unlink-") + address);
        connect(action, &AppButton::tapped, this, [this, person] { Q_EMIT unlinkRequested(person); });
    }
    if (action) {
        action->setVariant(AppButtonVariant::ghost);
        action->setSize(AppButtonSize::xs);
        action->setLoading(guest.busy);
        action->setEnabled(!guest.busy);
    }
    QWidget* avatar = personAvatarOf(who.value_or(QString()), person.name, QString());
    auto* row = new MeetingAttendeeRow(attendeeLeading(avatar, person.name, ColorRole::TextPrimary, QStringLiteral("attendee-name")),
                                       guestLabel(person), std::nullopt, action, linkable ? guest.error : std::nullopt);
    row->setObjectName(QStringLiteral("attendee-guest:") + (address.isEmpty() ? person.name : address));
    return row;
}

QWidget* MeetingAttendeesList::speakerRow(const MeetingSpeakerEntry& speaker)
{
    QWidget* avatar = !speaker.unnamed && !speaker.pill ? personAvatarOf(QString(), speaker.name, QString())
                                                        : attendeeMark(QStringLiteral("?"));
    QWidget* leading = nullptr;
    if (speaker.pill) {
        leading = new QWidget;
        auto* line = new QHBoxLayout(leading);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kAttendeeGap);
        line->addWidget(avatar);
        line->addWidget(speaker.pill(), 1);
    } else {
        leading = attendeeLeading(avatar, speaker.name, speaker.unnamed ? ColorRole::TextSecondary : ColorRole::TextPrimary,
                                  QStringLiteral("attendee-name"));
    }
    auto* row = new MeetingAttendeeRow(leading, std::nullopt, std::nullopt);
    row->setObjectName(QStringLiteral("attendee-speaker:") + speaker.name);
    return row;
}

QWidget* MeetingAttendeesList::emailRow(const QString& address)
{
    const QString key = address.toLower();
    std::optional<MeetingInvite> invite;
    if (_data.invites.contains(key))
        invite = _data.invites.value(key);
    const QString label = invite ? QStringLiteral("Guest · ") + deliveryText(*invite) : QStringLiteral("Guest");
    auto* row = new MeetingAttendeeRow(
        attendeeLeading(attendeeMark(QStringLiteral("\u2709")), address, ColorRole::TextPrimary, QStringLiteral("attendee-name")), label,
        invite);
    row->setObjectName(QStringLiteral("attendee-email:") + address);
    return row;
}

void MeetingAttendeesList::rebuild()
{
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new SectionLabel(_data.title, SectionLabelDensity::panel));
    const qsizetype attendees = _data.attendeeIds.size();
    for (qsizetype i = 0; i < std::min<qsizetype>(attendees, kMaxShown); ++i)
        column->addWidget(attendeeRow(_data.attendeeIds.at(i)));
    if (attendees > kMaxShown) {
        const qsizetype hidden = attendees - kMaxShown;
        auto* more = attendeeText(QStringLiteral("and ") + QString::number(hidden) + QStringLiteral(" more member")
                                      + (hidden == 1 ? QString() : QStringLiteral("s")),
                                  AppleTypography::captionStyle(), ColorRole::TextSecondary);
        more->setObjectName(QStringLiteral("attendees-more"));
        column->addWidget(more);
    }
    const qsizetype guests = _data.calendarGuests.size();
    for (qsizetype i = 0; i < std::min<qsizetype>(guests, kMaxGuests); ++i)
        column->addWidget(guestRow(_data.calendarGuests.at(i)));
    if (guests > kMaxGuests) {
        auto* more = attendeeText(QStringLiteral("and ") + QString::number(guests - kMaxGuests) + QStringLiteral(" more guests"),
                                  AppleTypography::captionStyle(), ColorRole::TextSecondary);
        more->setObjectName(QStringLiteral("attendees-more-guests"));
        column->addWidget(more);
    }
    for (const MeetingSpeakerEntry& speaker : _data.speakers)
        column->addWidget(speakerRow(speaker));
    if (!_data.invitedEmails.isEmpty()) {
        column->addWidget(new SectionLabel(QStringLiteral("Invited by email"), SectionLabelDensity::sidebar));
        for (const QString& address : _data.invitedEmails)
            column->addWidget(emailRow(address));
    }
    layout()->addWidget(_body);
    _body->show();
    updateGeometry();
}

} // namespace tolvik
