#include "screens/room_info/starred_messages_section.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_row_rules.h"
#include "providers/chat/rooms/room_info_reads.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace starred_section_detail {

constexpr char32_t kStarredImageGlyph = 0xE0F6;    // image
constexpr char32_t kStarredVideoGlyph = 0xE1A5;    // video
constexpr char32_t kStarredAudioGlyph = 0xE118;    // mic
constexpr char32_t kStarredFileGlyph = 0xE0C0;     // file
constexpr char32_t kStarredLocationGlyph = 0xE111; // map-pin
constexpr char32_t kStarredMessageGlyph = 0xE116;  // message-circle
constexpr char32_t kStarredUnstarGlyph = 0xE2B0;   // star-off

char32_t starredIconForMessageType(const QString& type)
{
    if (type == QLatin1String("image"))
        return kStarredImageGlyph;
    if (type == QLatin1String("video"))
        return kStarredVideoGlyph;
    if (type == QLatin1String("audio"))
        return kStarredAudioGlyph;
    if (type == QLatin1String("file"))
        return kStarredFileGlyph;
    if (type == QLatin1String("location"))
        return kStarredLocationGlyph;
    return kStarredMessageGlyph;
}

// The starred message itself; a row without a map under "chat_messages" holds an empty one.
Json starredMessageOf(const Json& row)
{
    const Json* message = JsonRead::object(row, "chat_messages");
    return message ? *message : Json::object();
}

QString starredText(const Json& map, std::string_view key)
{
    return readString(map, {key}).value_or(QString());
}

QCoro::Task<void> starredUnstar(QPointer<StarredMessagesNotifier> holder, QPointer<SnackBarHost> snacks,
                                QString messageId)
{
    if (!holder)
        co_return;
    const bool done = co_await holder->setStarred(std::move(messageId), false);
    if (!done && snacks)
        snacks->show(SnackBarRequest{QStringLiteral("Failed to unstar message"), {}, {}, 4000,
                                     SnackBarTone::failure});
}

} // namespace starred_section_detail

namespace {

// Lists at most this high inside the room info panel's scroll; more rows scroll within.
constexpr int kStarredListMaxHeight = 480;
// The gap under each row, as the column it replaced spaced them.
constexpr int kStarredRowGap = 2;

} // namespace

// Rows are built afresh for the message they show; only those on screen exist.
class StarredMessages::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(StarredMessages& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._rowAt.value(key, -1);
        if (at < 0 || !_owner._rows)
            return nullptr;
        ++_owner._binds;
        slot->layout()->setContentsMargins(0, 0, 0, gapUnder(key));
        return _owner.buildRow(_owner._rows->at(size_t(at)), slot);
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        return HeldRowsDelegate::measureRow(row, key, width) + gapUnder(key);
    }
    int estimateHeight(const QString& key, int) const override { return 72 + gapUnder(key); }

private:
    int gapUnder(const QString& key) const { return key == _owner._lastKey ? 0 : kStarredRowGap; }

    StarredMessages& _owner;
};

StarredMessages::StarredMessages(StateContainer& state, QString roomId,
                                 std::function<void(const QString& messageId)> onJump, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _onJump(std::move(onJump))
{
    setObjectName(QStringLiteral("starredMessages"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    // The surface under the rows shows through, as it did under the column they replaced.
    _list = makeContentHighList(this, QStringLiteral("starredList"), 
                                kStarredListMaxHeight, std::make_unique<Rows>(*this));
    _list->hide();
    render();
}

StarredMessages::~StarredMessages() = default;

void StarredMessages::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    follow();
    reload();
}

void StarredMessages::setRoomId(const QString& roomId)
{
    if (roomId == _roomId)
        return;
    _roomId = roomId;
    _rows.reset();
    _load.clearFailure();
    if (!_started) {
        render();
        return;
    }
    follow();
    reload();
}

void StarredMessages::follow()
{
    disconnect(_following);
    StarredMessagesNotifier& holder = _state->read(starredMessagesProvider(_roomId));
    _starredIds = holder.state();
    _following = listen(holder, this, [this](const QStringList& next) {
        const QStringList previous = std::exchange(_starredIds, next);
        followStars(previous, next);
    });
}

void StarredMessages::followStars(const QStringList& previous, const QStringList& next)
{
    if (!_rows || _load.isLoading())
        return;
    const QSet<QString> before(previous.cbegin(), previous.cend());
    const QSet<QString> after(next.cbegin(), next.cend());
    const QSet<QString> gone = before - after;
    bool removed = false;
    if (!gone.isEmpty()) {
        const auto end = std::remove_if(_rows->begin(), _rows->end(), [&gone](const Json& row) {
            const std::optional<QString> id = readString(row, {"message_id"});
            return id && gone.contains(*id);
        });
        removed = end != _rows->end();
        _rows->erase(end, _rows->end());
    }
    QSet<QString> held;
    for (const Json& row : *_rows) {
        if (const std::optional<QString> id = readString(row, {"message_id"}))
            held.insert(*id);
    }
    for (const QString& id : after - before) {
        if (!held.contains(id)) {
            reload();
            return;
        }
    }
    if (removed)
        render();
}

void StarredMessages::reload()
{
    _load.start(
        this, _state->read(starredRowsReaderProvider).state(), _roomId,
        [this](RoomInfoRowsLoad::Rows rows) { _rows = std::move(rows); }, [this] { render(); }, "starred messages load");
}

void StarredMessages::unstarMessage(const QString& messageId)
{
    spawn(starred_section_detail::starredUnstar(&_state->read(starredMessagesProvider(_roomId)),
                                                SnackBarHost::forWidget(this), messageId),
          "starred messages unstar");
}

void StarredMessages::render()
{
    // The list outlives the rebuild, so rows that stay keep their widgets.
    _column->removeWidget(_list);
    _list->hide();
    discardLayoutItems(_column);
    _body = nullptr;
    if (_load.isLoading()) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, this);
        spinner->setObjectName(QStringLiteral("starredSpinner"));
        _column->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (_load.failed()) {
        auto* retry = new RetryLine(QStringLiteral("Couldn't load starred messages."), [this] { reload(); }, this);
        retry->setContentsMargins(8, 0, 8, 0);
        _column->addWidget(retry);
    }
    if (!_rows || _rows->empty()) {
        _list->setKeys({});
        _lastKey.clear();
        _shown.clear();
        _rowAt.clear();
        auto* note = new ThemedLabel(
            QStringLiteral("No starred messages"), [] { return AppleTypography::bodySmStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
        note->setTextFormat(Qt::PlainText);
        note->setAlignment(Qt::AlignCenter);
        note->setObjectName(QStringLiteral("starredEmpty"));
        _column->addWidget(note);
        return;
    }
    // Keyed by message: a row whose data changed is built again, the others keep theirs.
    QStringList keys;
    QStringList changed;
    QHash<QString, qsizetype> at;
    QHash<QString, Json> shown;
    for (size_t i = 0; i < _rows->size(); ++i) {
        const Json& row = _rows->at(i);
        const QString id = readString(row, {"message_id"}).value_or(QStringLiteral("#%1").arg(i));
        if (at.contains(id))
            continue;
        at.insert(id, qsizetype(i));
        const auto before = _shown.constFind(id);
        if (before != _shown.constEnd() && *before != row)
            changed << id;
        shown.insert(id, row);
        keys << id;
    }
    _rowAt = std::move(at);
    _shown = std::move(shown);
    // Rows are spaced apart, with no gap under the last: a new last row and the old one are built again.
    const QString lastBefore = std::exchange(_lastKey, keys.isEmpty() ? QString() : keys.constLast());
    _list->setKeys(keys);
    if (lastBefore != _lastKey) {
        if (_list->contains(lastBefore))
            changed << lastBefore;
        changed << _lastKey;
    }
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _column->addWidget(_list);
    _list->show();
}

QWidget* StarredMessages::buildRow(const Json& row, QWidget* parent)
{
    using namespace starred_section_detail;
    const QString messageId = readString(row, {"message_id"}).value_or(QString());
    const Json message = starredMessageOf(row);
    const QString type = starredText(message, "message_type");
    const QString content = starredText(message, "content");
    const QString sender = starredText(message, "sender_name");

    // The row and its "Unstar" button side by side: a pressable's content takes no clicks.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("starredRow"));
    auto* boxLine = new QHBoxLayout(box);
    boxLine->setContentsMargins(0, 0, 4, 0);
    boxLine->setSpacing(4);
    auto* line = new Pressable(box);
    line->setObjectName(QStringLiteral("starred_") + messageId);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* content_ = new QWidget(line);
    auto* layout = new QHBoxLayout(content_);
    layout->setContentsMargins(8, 6, 4, 6);
    layout->setSpacing(10);
    auto* icon = new GlyphLabel(starredIconForMessageType(type), 16, [] { return currentTokens().ink(InkStep::ink60); },
                                content_);
    icon->setBoxSize(QSize(24, 24));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* name = new ClampedText(
        sender.isEmpty() ? QStringLiteral("Unknown") : sender,
        [] {
            TextStyle style = AppleTypography::bodySmStyle();
            QFont font = style.toFont();
            font.setWeight(QFont::DemiBold);
            return font;
        },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, 1, content_);
    name->setObjectName(QStringLiteral("starredSender"));
    texts->addWidget(name);
    auto* body = new ClampedText(
        content.isEmpty() ? QStringLiteral("[") + type + QLatin1Char(']') : humanizeReplyTokens(content),
        [] { return AppleTypography::bodySmStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, 2, content_);
    body->setObjectName(QStringLiteral("starredContent"));
    texts->addWidget(body);
    const QString created = starredText(message, "created_at");
    if (const std::optional<Instant> at = created.isEmpty() ? std::nullopt : parseIsoLenient(created)) {
        auto* when = new ClampedText(
            formatDate(*at, QStringLiteral("yMMMd")) + QLatin1Char(' ') + formatDate(*at, QStringLiteral("jm")),
            [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, 1, content_);
        when->setObjectName(QStringLiteral("starredTime"));
        texts->addWidget(when);
    }
    layout->addLayout(texts, 1);

    line->setContent(content_);
    connect(line, &Pressable::tapped, this, [this, messageId] {
        if (_onJump && !messageId.isEmpty())
            _onJump(messageId);
    });
    boxLine->addWidget(line, 1);
    auto* unstar = new GhostIconButton(kStarredUnstarGlyph, QStringLiteral("Unstar"), box);
    unstar->setObjectName(QStringLiteral("starredUnstar"));
    unstar->setToolTip(QStringLiteral("Unstar"));
    connect(unstar, &GhostIconButton::tapped, this, [this, messageId] { unstarMessage(messageId); });
    boxLine->addWidget(unstar, 0, Qt::AlignVCenter);
    return box;
}

} // namespace tolvik
