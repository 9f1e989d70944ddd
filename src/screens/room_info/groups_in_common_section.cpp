#include "screens/room_info/groups_in_common_section.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/media/room_media_rows.h"
#include "providers/chat/rooms/room_info_reads.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/display/clamped_text.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

GroupsInCommon::GroupsInCommon(StateContainer& state, QString otherUserId, QString currentRoomId,
                               std::function<void(const QString& roomId)> onOpenRoom, QWidget* parent)
    : QWidget(parent), _state(&state), _otherUserId(std::move(otherUserId)), _currentRoomId(std::move(currentRoomId)),
      _onOpenRoom(std::move(onOpenRoom))
{
    setObjectName(QStringLiteral("groupsInCommon"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    render();
}

GroupsInCommon::~GroupsInCommon() = default;

void GroupsInCommon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    reload();
}

void GroupsInCommon::reload()
{
    _load.start(
        this, _state->read(commonGroupsReaderProvider).state(), _otherUserId,
        [this](RoomInfoRowsLoad::Rows rows) { _rows = std::move(rows); }, [this] { render(); }, "groups in common load");
}

void GroupsInCommon::render()
{
    discardLayoutItems(_column);
    _body = nullptr;
    if (_load.isLoading()) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, this);
        spinner->setObjectName(QStringLiteral("groupsInCommonSpinner"));
        _column->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (_load.failed()) {
        auto* retry = new RetryLine(QStringLiteral("Couldn't load groups in common."), [this] { reload(); }, this);
        retry->setContentsMargins(8, 0, 8, 0);
        _column->addWidget(retry);
    }
    if (_rows.empty()) {
        auto* note = new ThemedLabel(
            QStringLiteral("No groups in common"), [] { return AppleTypography::bodySmStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
        note->setTextFormat(Qt::PlainText);
        note->setAlignment(Qt::AlignCenter);
        note->setObjectName(QStringLiteral("groupsInCommonEmpty"));
        _column->addWidget(note);
        return;
    }
    for (const Json& row : _rows)
        _column->addWidget(buildRow(row, this));
}

QWidget* GroupsInCommon::buildRow(const Json& row, QWidget* parent)
{
    const std::optional<QString> id = readString(row, {"id"});
    const QString name = commonGroupName(row);
    auto* line = new Pressable(parent);
    line->setObjectName(QStringLiteral("commonGroup_") + id.value_or(QString()));
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* content = new QWidget(line);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(10);
    InitialAvatarConfig avatar;
    avatar.size = 40;
    avatar.name = name;
    avatar.photoUrl = readString(row, {"avatar_url"}).value_or(QString());
    layout->addWidget(new InitialAvatar(avatar, content), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* title = new ClampedText(
        name, [] { return AppleTypography::bodySmStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, 1, content);
    title->setObjectName(QStringLiteral("commonGroupName"));
    texts->addWidget(title);
    auto* members = new ClampedText(
        commonGroupMembersText(row), [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, 1, content);
    members->setObjectName(QStringLiteral("commonGroupMembers"));
    texts->addWidget(members);
    layout->addLayout(texts, 1);
    line->setContent(content);
    const bool tappable = id && *id != _currentRoomId;
    line->setEnabled(tappable);
    if (tappable) {
        const QString roomId = *id;
        connect(line, &Pressable::tapped, this, [this, roomId] {
            if (_onOpenRoom)
                _onOpenRoom(roomId);
        });
    }
    return line;
}

} // namespace tolvik
