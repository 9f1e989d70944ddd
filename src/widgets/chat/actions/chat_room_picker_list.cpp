#include "widgets/chat/actions/chat_room_picker_list.h"

#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "widgets/chat/transcript/pick_mark.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPickerRoomGlyph = 0xE117;
constexpr char32_t kPickerThreadGlyph = 0xE40D;
constexpr char32_t kPickerSearchGlyph = 0xE151;
const QString kPickerLeadingKey = QStringLiteral("leading");
const QString kPickerClosingKey = QStringLiteral("closing");

// One room of the list: a round avatar with a room or thread glyph, the name
// on one line, an optional second line and, when picks are shown, a PickMark.
class ChatRoomPickerTile final : public QWidget
{
public:
    explicit ChatRoomPickerTile(QWidget* parent) : QWidget(parent), _mark(new PickMark(false, this))
    {
        setObjectName(QStringLiteral("chat-room-picker-tile"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        _mark->hide();
    }

    void bind(const ChatRoom& room, const QString& name, const std::optional<QString>& subtitle,
              std::optional<bool> picked, bool enabled, std::function<void()> onTap)
    {
        _isThread = room.parentRoomId.has_value() && !room.parentRoomId->isEmpty();
        _name = name;
        _subtitle = subtitle;
        _selected = picked.value_or(false);
        _onTap = std::move(onTap);
        setEnabled(enabled);
        setAccessibleName(name);
        setProperty("roomId", room.id);
        _mark->setVisible(picked.has_value());
        if (picked)
            _mark->setSelected(*picked);
        placeMark();
        updateGeometry();
        update();
    }

    QString name() const { return _name; }
    bool isSelected() const { return _selected; }
    PickMark* mark() const { return _mark; }
    QSize sizeHint() const override { return {320, _subtitle ? 72 : 56}; }

protected:
    void resizeEvent(QResizeEvent*) override { placeMark(); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap && isEnabled())
            _onTap();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ToolkitTheme& theme = ThemeController::instance().theme();
        const ColorScheme& scheme = theme.colorScheme;
        if (_selected || underMouse()) {
            QColor tint = scheme.primary;
            tint.setAlphaF(_selected ? 0.12 : 0.05);
            p.fillRect(rect(), tint);
        }
        const QRectF avatar(16, (height() - 40) / 2.0, 40, 40);
        const QColor avatarFill = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
        const QColor glyph = scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
        p.setPen(Qt::NoPen);
        p.setBrush(avatarFill);
        p.drawEllipse(avatar);
        paintAppGlyph(p, avatar, _isThread ? kPickerThreadGlyph : kPickerRoomGlyph, 20, glyph);

        const int right = _mark->isVisible() ? _mark->x() - 16 : width() - 16;
        const QFont titleFont = theme.textTheme.bodyLarge.toFont();
        const QFont subFont = theme.textTheme.bodyMedium.toFont();
        const int left = 72;
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subMetrics(subFont);
        const int block = titleMetrics.height() + (_subtitle ? subMetrics.height() + 2 : 0);
        int y = (height() - block) / 2;
        p.setFont(titleFont);
        p.setPen(isEnabled() ? scheme.onSurface : withOpacity(scheme.onSurface, 0.38));
        p.drawText(QRect(left, y, std::max(0, right - left), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(_name, Qt::ElideRight, std::max(0, right - left)));
        if (_subtitle) {
            y += titleMetrics.height() + 2;
            p.setFont(subFont);
            p.setPen(scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
            p.drawText(QRect(left, y, std::max(0, right - left), subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       subMetrics.elidedText(_subtitle->simplified(), Qt::ElideRight, std::max(0, right - left)));
        }
    }

private:
    void placeMark()
    {
        const QSize size = _mark->sizeHint();
        _mark->move(width() - 16 - size.width(), (height() - size.height()) / 2);
    }

    PickMark* _mark;
    bool _isThread = false;
    bool _selected = false;
    QString _name;
    std::optional<QString> _subtitle;
    std::function<void()> _onTap;
};

} // namespace


class ChatRoomPickerList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ChatRoomPickerList& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        if (key == kPickerLeadingKey || key == kPickerClosingKey)
            return key;
        return QStringLiteral("room");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == kPickerLeadingKey && _owner._options.leadingRow) {
            _owner._options.leadingRow->setParent(parent);
            return _owner._options.leadingRow;
        }
        if (kind == kPickerClosingKey || kind == kPickerLeadingKey) {
            auto* label = new QLabel(parent);
            label->setObjectName(QStringLiteral("chat-room-picker-empty"));
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            return label;
        }
        return new ChatRoomPickerTile(parent);
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (key == kPickerLeadingKey)
            return;
        if (key == kPickerClosingKey) {
            auto* label = static_cast<QLabel*>(row);
            const QString text = _owner.closingText();
            const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
            label->setFont(ThemeController::instance().theme().textTheme.bodyMedium.toFont());
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText,
                             scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
            label->setPalette(palette);
            label->setText(text);
            label->setContentsMargins(text.isEmpty() ? QMargins() : QMargins(24, 24, 24, 24));
            label->setVisible(true);
            return;
        }
        for (const Entry& entry : std::as_const(_owner._entries)) {
            if (entry.room.id != key)
                continue;
            const Options& options = _owner._options;
            const std::optional<QString> subtitle =
                options.subtitleOf ? options.subtitleOf(entry.room) : entry.room.lastMessageContent.toOptional();
            const std::optional<bool> picked =
                options.isPicked ? std::optional<bool>(options.isPicked(entry.room.id)) : std::nullopt;
            const ChatRoom room = entry.room;
            ChatRoomPickerList* owner = &_owner;
            static_cast<ChatRoomPickerTile*>(row)->bind(room, entry.name, subtitle, picked, options.enabled,
                                                        [owner, room] { Q_EMIT owner->roomSelected(room); });
            return;
        }
    }

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kPickerClosingKey) {
            auto* label = static_cast<QLabel*>(row);
            return label->text().isEmpty() ? 1 : label->heightForWidth(width);
        }
        return KeyedListDelegate::measureRow(row, key, width);
    }

    int estimateHeight(const QString& key, int) const override { return key == kPickerClosingKey ? 1 : 64; }

private:
    ChatRoomPickerList& _owner;
};

ChatRoomPickerList::ChatRoomPickerList(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _field(new AppInput(AppInputVariant::compact)),
      _list(new KeyedList)
{
    setObjectName(QStringLiteral("chat-room-picker-list"));
    if (_options.leadingRow) {
        _options.leadingRow->setParent(this);
        _options.leadingRow->hide();
    }
    _field->setObjectName(QStringLiteral("chat-room-picker-search"));
    _field->setHintText(QStringLiteral("Search chats..."));
    _field->setPrefixIcon(kPickerSearchGlyph);
    _field->setFieldEnabled(_options.enabled);
    _list->setObjectName(QStringLiteral("chat-room-picker-rows"));
    _list->setFrameShape(QFrame::NoFrame);
    // The host's surface shows through.
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    if (_options.leadingRow)
        _list->setKeepAlive(kPickerLeadingKey, true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_field);
    column->addWidget(_list, 1);

    connect(_field, &AppInput::textChanged, this, [this](const QString& text) { setSearchText(text); });
    rebuild();
}

ChatRoomPickerList::~ChatRoomPickerList() = default;

void ChatRoomPickerList::setRooms(QList<ChatRoom> rooms)
{
    _options.rooms = std::move(rooms);
    rebuild();
    Q_EMIT roomsChanged();
}

void ChatRoomPickerList::setNames(QHash<QString, QString> namesById)
{
    if (namesById == _names)
        return;
    _names = std::move(namesById);
    rebuild();
}

void ChatRoomPickerList::refreshPicks()
{
    _list->keysChanged(listedRoomIds());
}

void ChatRoomPickerList::setSearchText(const QString& text)
{
    if (text == _search)
        return;
    _search = text;
    if (_field->text() != text)
        _field->setText(text);
    rebuild();
}

QStringList ChatRoomPickerList::listedRoomIds() const
{
    QStringList ids;
    for (const Entry& entry : _entries)
        ids.append(entry.room.id);
    return ids;
}

QStringList ChatRoomPickerList::listKeys() const
{
    QStringList keys;
    if (_options.leadingRow)
        keys.append(kPickerLeadingKey);
    keys.append(listedRoomIds());
    keys.append(kPickerClosingKey);
    return keys;
}

QString ChatRoomPickerList::closingText() const
{
    return _entries.isEmpty() ? _options.emptyText : QString();
}

void ChatRoomPickerList::rebuild()
{
    const QString query = _search.trimmed().toLower();
    _entries.clear();
    for (const ChatRoom& room : std::as_const(_options.rooms)) {
        // Until its binder names it, a room shows under its own name.
        const QString name = _names.value(room.id, room.name.value_or(QString()));
        if (!query.isEmpty() && !name.toLower().contains(query))
            continue;
        _entries.append({room, name});
    }
    const QStringList keys = listKeys();
    _list->setKeys(keys);
    _list->keysChanged(keys);
}

} // namespace tolvik
