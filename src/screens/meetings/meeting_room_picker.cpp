#include "screens/meetings/meeting_room_picker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "widgets/common/keyed_list.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kPickerRowHeight = 36;
constexpr int kPickerListMaxHeight = 288;

// The bordered box that opens the menu: the chosen room's name and a chevron.
class RoomPickerTrigger final : public QWidget
{
public:
    RoomPickerTrigger(ThemedLabel* text, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("meetingRoomPickerTrigger"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        text->setParent(this);
        text->setWordWrap(false);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text, 1);
        auto* chevron = new ThemedLabel(
            QStringLiteral("⌄"), [] { return AppleTypography::bodySmStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
        row->addWidget(chevron);
    }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentTokens().color(ColorRole::Border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

MeetingRoomNames::MeetingRoomNames(StateContainer& state)
    : _state(state)
    , _viewer(state.read(signedInUserIdProvider).state())
{
    if (state.contains(userCacheProvider)) {
        for (const User& user : state.read(userCacheProvider).state().users)
            _users.insert(user.id, user);
    }
}

QString MeetingRoomNames::nameOf(const ChatRoom& room)
{
    if (const auto known = _names.constFind(room.id); known != _names.constEnd())
        return *known;
    const QString name = ChatRoomExtensions::resolveDisplayName(
        room, _viewer, _state.read(chatParticipantsByRoomProvider(room.id)).state(), _users);
    _names.insert(room.id, name);
    return name;
}

class MeetingRoomPicker::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(MeetingRoomPicker* picker) : _picker(picker) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new MenuRow(QString(), parent);
        row->setObjectName(QStringLiteral("meetingRoomPickerRow"));
        row->setFocusPolicy(Qt::NoFocus);
        QObject::connect(row, &AppInteraction::tapped, row, [row, picker = _picker] {
            if (picker)
                picker->pick(row->property("roomId").toString());
        });
        return row;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        auto* menuRow = static_cast<MenuRow*>(row);
        QString name;
        if (_picker) {
            for (const auto& option : _picker->options()) {
                if (option.first == key)
                    name = option.second;
            }
        }
        menuRow->setLabel(name);
        menuRow->setProperty("roomId", key);
        menuRow->setSelected(_picker && _picker->optionMarked(key));
    }
    int estimateHeight(const QString&, int) const override { return kPickerRowHeight; }

private:
    QPointer<MeetingRoomPicker> _picker;
};

MeetingRoomPicker::MeetingRoomPicker(StateContainer& state, QString label, QString noneText,
                                     std::optional<QString> workspaceId, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _label(std::move(label))
    , _noneText(std::move(noneText))
    , _workspaceId(std::move(workspaceId))
{
    setObjectName(QStringLiteral("meetingRoomPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ThemedLabel(
        _label, [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, this));
    _trigger = new ThemedLabel(
        QString(), [] {
            QFont font = AppleTypography::bodySmStyle().toFont();
            font.setPixelSize(13);
            return font;
        },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, nullptr);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 256;
    options.sheetHeight = MenuSheetHeight::open;
    QPointer<MeetingRoomPicker> self(this);
    _menu = new AnchoredMenu(
        [self](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new RoomPickerTrigger(self->_trigger, nullptr);
            trigger->onTap = [&controller] { controller.toggle(); };
            return trigger;
        },
        [self](AnchoredMenuController&) {
            QList<QWidget*> rows;
            if (!self)
                return rows;
            auto* search = new AppSearchField(AppSearchFieldVariant::standard);
            search->setObjectName(QStringLiteral("meetingRoomPickerSearch"));
            search->setHintText(QStringLiteral("Search chats"));
            search->setValue(self->_search);
            QObject::connect(search, &AppSearchField::changed, search, [self](const QString& text) {
                if (self)
                    self->setSearchText(text);
            });
            rows.append(search);
            auto* none = new MenuRow(self->_noneText);
            none->setObjectName(QStringLiteral("meetingRoomPickerNone"));
            none->setSelected(self->noneMarked());
            QObject::connect(none, &AppInteraction::tapped, none, [self] {
                if (self)
                    self->pick(std::nullopt);
            });
            rows.append(none);
            auto* list = new KeyedList();
            list->setObjectName(QStringLiteral("meetingRoomPickerList"));
            list->setDelegate(std::make_unique<Rows>(self.data()));
            self->_list = list;
            self->rebuild();
            rows.append(list);
            return rows;
        },
        options, this);
    column->addWidget(_menu);

    listen(_state.read(chatRoomsProvider), this, [this](const ChatRoomList&) {
        _names.reset();
        rebuild();
    });
    rebuild();
}

MeetingRoomPicker::~MeetingRoomPicker() = default;

void MeetingRoomPicker::setChosenRoomId(std::optional<QString> roomId)
{
    if (_chosen == roomId)
        return;
    _chosen = std::move(roomId);
    rebuild();
}

QString MeetingRoomPicker::triggerText() const
{
    return _trigger->text();
}

void MeetingRoomPicker::setSearchText(const QString& text)
{
    if (_search == text)
        return;
    _search = text;
    rebuild();
}

bool MeetingRoomPicker::noneMarked() const
{
    return !_chosen.has_value();
}

bool MeetingRoomPicker::optionMarked(const QString& roomId) const
{
    return _chosen && *_chosen == roomId;
}

void MeetingRoomPicker::pick(const std::optional<QString>& roomId)
{
    _menu->close();
    std::optional<QString> picked = roomId && !roomId->isEmpty() ? roomId : std::nullopt;
    Q_EMIT changed(picked);
}

void MeetingRoomPicker::rebuild()
{
    const ChatRoomList& rooms = _state.read(chatRoomsProvider).state();
    // Names hold until the rooms change, so a keystroke resolves none again.
    if (!_names)
        _names = std::make_unique<MeetingRoomNames>(_state);
    MeetingRoomNames& names = *_names;
    const RoomDisplayName nameOf = [&names](const ChatRoom& room) { return names.nameOf(room); };
    const QList<ChatRoom> offered = _workspaceId ? recordableRooms(rooms, _search, nameOf, *_workspaceId)
                                                 : pickableRooms(rooms, _search, nameOf);
    _options.clear();
    _options.reserve(offered.size());
    QStringList keys;
    keys.reserve(offered.size());
    for (const ChatRoom& room : offered) {
        _options.append({room.id, names.nameOf(room)});
        keys.append(room.id);
    }
    const ChatRoom* chosen = _chosen ? rooms.find(*_chosen) : nullptr;
    _trigger->setText(chosen ? names.nameOf(*chosen) : _noneText);
    if (_list) {
        _list->setKeys(keys);
        _list->keysChanged(_list->liveKeys());
        _list->setFixedHeight(std::min<int>(kPickerListMaxHeight, std::max<int>(1, keys.size()) * kPickerRowHeight));
        _list->setVisible(!keys.isEmpty());
    }
}

} // namespace tolvik
