#include "screens/room_info/room_info_members.h"

#include "core/chat/chat_wire_readers.h"
#include "providers/state/state_container.h"
#include "screens/presence/presence_line.h"
#include "screens/room_info/room_access/room_member_level_control.h"
#include "screens/room_info/room_info_text.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/assistant/assistant_badged.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/people/person_avatar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace tolvik::room_info_detail {

namespace {

QWidget* roomInfoMemberNote(const QString& text, QWidget* parent)
{
    auto* note = label(text, smallFont(), mutedInk(), parent);
    note->setObjectName(QStringLiteral("room_info_member_note"));
    return note;
}

// One member's row, built afresh each time a list row shows that member: its
// presence line and level control follow one person each.
QWidget* roomInfoMemberRow(StateContainer& state, const QString& roomId, const MemberRowValue& value,
                          const std::function<void(const ChatParticipant&)>& onRemove, QWidget* parent)
{
    const ChatParticipant& participant = value.participant;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("room_info_member_") + participant.id);
    row->setProperty("removable", value.removable);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(10);
    const bool agent = isAgentActor(participant.actorKind);
    if (agent) {
        line->addWidget(new AssistantAvatar(32, participant.purposeBuiltSeat ? std::optional<QString>(participant.id)
                                                                             : std::nullopt,
                                            std::nullopt, row));
    } else {
        PersonAvatarConfig avatar;
        avatar.name = participant.name;
        avatar.id = participant.id;
        avatar.avatarUrl = participant.avatar.value_or(QString());
        avatar.size = PersonAvatarSize::md;
        avatar.roomId = roomId;
        const int diameter = PersonAvatar::diameterOf(PersonAvatarSize::md);
        line->addWidget(new AssistantBadged(new PersonAvatar(avatar), diameter, value.withAssistant, row), 0,
                        Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = label(participant.name, [] { return AppleTypography::bodyStyle().toFont(); }, primaryInk(), row);
    name->setObjectName(QStringLiteral("room_info_member_name"));
    texts->addWidget(name);
    if (agent) {
        if (participant.isOrchestrator.value_or(false))
            texts->addWidget(roomInfoMemberNote(QStringLiteral("Runs this room"), row));
    } else {
        auto* subtitle = new QHBoxLayout;
        subtitle->setSpacing(0);
        auto* presence = new PresenceLine(state, participant.id, participant.lastSeen, smallFont());
        // Beside the trailing stretch an ignored width is none at all: take the text's width, eliding when short.
        presence->setSizePolicy(QSizePolicy::Preferred, presence->sizePolicy().verticalPolicy());
        subtitle->addWidget(presence);
        if (value.withAssistant)
            subtitle->addWidget(roomInfoMemberNote(QStringLiteral(" · ") + (value.own ? QStringLiteral("your Wendo is here too")
                                                                              : QStringLiteral("with their Wendo")),
                                           row));
        subtitle->addStretch(1);
        texts->addLayout(subtitle);
    }
    line->addLayout(texts, 1);

    RoomMemberLevelControl::Config level;
    level.roomId = roomId;
    level.participant = participant;
    level.canManage = value.canManage;
    if (value.removable && onRemove) {
        level.onRemove = [onRemove, participant] { onRemove(participant); };
        level.removeLabel = QStringLiteral("Remove from group");
    }
    line->addWidget(new RoomMemberLevelControl(state, std::move(level), row), 0, Qt::AlignVCenter);
    if (value.own)
        line->addWidget(label(QStringLiteral("(You)"), smallFont(), mutedInk(), row), 0, Qt::AlignVCenter);
    return row;
}

// Lists at most this high inside the panel's own scroll; a longer roster scrolls within.
constexpr int kRoomInfoMemberListMaxHeight = 490;
constexpr int kRoomInfoMemberRowEstimate = 49;

} // namespace

class MembersBlock::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(MembersBlock& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._at.value(key, -1);
        if (at < 0 || !_owner._state)
            return nullptr;
        return roomInfoMemberRow(*_owner._state, _owner._roomId, _owner._values.at(at), _owner._onRemove, slot);
    }
    int estimateHeight(const QString&, int) const override { return kRoomInfoMemberRowEstimate; }

private:
    MembersBlock& _owner;
};

MembersBlock::MembersBlock(StateContainer& state, QString roomId, std::function<void(const ChatParticipant&)> onRemove)
    : _state(&state), _roomId(std::move(roomId)), _onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("room_info_members_block"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    _heading = label(QString(),
                     [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::bodySm()).toFont(); },
                     mutedInk(), this);
    _heading->setObjectName(QStringLiteral("room_info_members_label"));
    column->addWidget(_heading);
    _list = makeContentHighList(this, QStringLiteral("room_info_members_list"), 
                                kRoomInfoMemberListMaxHeight, std::make_unique<Rows>(*this));
    column->addWidget(_list);
}

void MembersBlock::setMembers(int count, QList<MemberRowValue> values)
{
    _heading->setText(QStringLiteral("Members (") + QString::number(count) + QLatin1Char(')'));
    QStringList keys;
    keys.reserve(values.size());
    QStringList changed;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& id = values.at(i).participant.id;
        if (at.contains(id))
            continue;
        at.insert(id, i);
        const qsizetype before = _at.value(id, -1);
        if (before >= 0 && !(_values.at(before) == values.at(i)))
            changed << id;
        keys << id;
    }
    _values = std::move(values);
    _at = std::move(at);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

} // namespace tolvik::room_info_detail
