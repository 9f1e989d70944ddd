#include "screens/room_info/room_media_section.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/media/chat_media_url.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/room_info_reads.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/contacts/contact_media_tile.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/web_link.h"
#include "screens/media_viewer/gallery_actions.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace room_media_section_detail {

constexpr char32_t kRoomMediaLinkGlyph = 0xE102;    // link
constexpr char32_t kRoomMediaPdfGlyph = 0xE0CC;     // file-text
constexpr char32_t kRoomMediaWordGlyph = 0xE329;    // file-type
constexpr char32_t kRoomMediaSheetGlyph = 0xE326;   // file-spreadsheet
constexpr char32_t kRoomMediaSlidesGlyph = 0xE4AE;  // presentation
constexpr char32_t kRoomMediaArchiveGlyph = 0xE30D; // file-archive
constexpr char32_t kRoomMediaTextGlyph = 0xE0CC;    // file-text
constexpr char32_t kRoomMediaFileGlyph = 0xE0C0;    // file

char32_t roomMediaDocGlyph(const QString& fileName)
{
    switch (roomDocKind(fileName)) {
    case RoomDocKind::pdf:
        return kRoomMediaPdfGlyph;
    case RoomDocKind::word:
        return kRoomMediaWordGlyph;
    case RoomDocKind::sheet:
        return kRoomMediaSheetGlyph;
    case RoomDocKind::slides:
        return kRoomMediaSlidesGlyph;
    case RoomDocKind::archive:
        return kRoomMediaArchiveGlyph;
    case RoomDocKind::text:
        return kRoomMediaTextGlyph;
    case RoomDocKind::other:
        break;
    }
    return kRoomMediaFileGlyph;
}

QString roomMediaRowText(const Json& row, std::string_view key)
{
    return readString(row, {key}).value_or(QString());
}

// "Ana - Mar 4, 2025": the parts that are present.
QString roomMediaSubtitle(const Json& row, const QString& leading = {})
{
    QStringList parts;
    if (!leading.isEmpty())
        parts << leading;
    const QString sender = roomMediaRowText(row, "sender_name");
    if (!sender.isEmpty())
        parts << sender;
    const QString created = roomMediaRowText(row, "created_at");
    if (const std::optional<Instant> at = created.isEmpty() ? std::nullopt : parseIsoLenient(created))
        parts << QLocale::c().toString(toLocalDateTime(*at), QStringLiteral("MMM d, yyyy"));
    return parts.join(QStringLiteral(" - "));
}

ThemedLabel* roomMediaNote(const QString& text, QWidget* parent)
{
    auto* note = new ThemedLabel(
        text, [] { return AppleTypography::bodySmStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("roomMediaEmpty"));
    return note;
}

// A tappable row: the symbol, a title and a subtitle.
Pressable* roomMediaListRow(QWidget* parent, const QString& name, char32_t glyph, QWidget* title,
                            const QString& subtitle)
{
    auto* row = new Pressable(parent);
    row->setObjectName(name);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* content = new QWidget(row);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    auto* icon = new GlyphLabel(glyph, 18, [] { return currentTokens().ink(InkStep::ink60); }, content);
    icon->setBoxSize(QSize(24, 24));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    title->setParent(content);
    texts->addWidget(title);
    if (!subtitle.isEmpty()) {
        auto* under = new ClampedText(
            subtitle, [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, 1, content);
        under->setObjectName(QStringLiteral("roomMediaSubtitle"));
        texts->addWidget(under);
    }
    line->addLayout(texts, 1);
    row->setContent(content);
    return row;
}

void roomMediaOpenAddress(QWidget* context, const QString& address)
{
    sayIfNotOpened(context, openWebLink(address));
}

QCoro::Task<void> roomMediaLoad(QPointer<RoomMediaSection> section, std::shared_ptr<const RoomMediaReader> reader,
                                QString roomId, std::function<void(std::optional<RoomMediaRowLists>)> done)
{
    std::optional<RoomMediaRowLists> answer;
    try {
        answer = co_await (*reader)(std::move(roomId));
    } catch (const std::exception&) {
        // A failed read keeps what is shown; the section offers a retry.
        answer.reset();
    }
    if (section)
        done(std::move(answer));
}

} // namespace room_media_section_detail

namespace {

// Lists at most this high inside the room info panel's scroll; more rows scroll within.
constexpr int kRoomMediaListMaxHeight = 480;
constexpr int kRoomMediaRowGap = 2;
constexpr int kRoomMediaGridColumns = 3;
constexpr int kRoomMediaGridMargin = 8;
constexpr int kRoomMediaGridGap = 4;

} // namespace

// The tab's rows (grid lines of three tiles, links or documents) are built
// afresh for the key they show; only those on screen exist.
class RoomMediaSection::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(RoomMediaSection& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._keyAt.value(key, -1);
        if (at < 0)
            return nullptr;
        ++_owner._binds;
        if (_owner._tab == SubTab::media) {
            slot->layout()->setContentsMargins(0, 0, 0, 0);
            return _owner.buildMediaGridLine(int(at), slot);
        }
        slot->layout()->setContentsMargins(0, 0, 0, gapUnder(key));
        const std::vector<Json>& rows = _owner._tab == SubTab::links ? _owner._lists.links : _owner._lists.docs;
        if (size_t(at) >= rows.size())
            return nullptr;
        return _owner._tab == SubTab::links ? _owner.buildLinkRow(rows[size_t(at)], slot)
                                            : _owner.buildDocRow(rows[size_t(at)], slot);
    }

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        QWidget* content = static_cast<HeldRow*>(row)->content();
        if (!content)
            return estimateHeight(key, width);
        // Tiles are square: a line is as high as its layout makes it at this width.
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        if (_owner._tab != SubTab::media)
            _measured[_owner._tab == SubTab::links ? 0 : 1] = height;
        return std::max(1, height) + (_owner._tab == SubTab::media ? 0 : gapUnder(key));
    }

    int estimateHeight(const QString& key, int width) const override
    {
        if (_owner._tab == SubTab::media)
            return gridLineHeight(key, width);
        // Rows of a tab are alike: the last one measured stands for the rest.
        const int known = _measured[_owner._tab == SubTab::links ? 0 : 1];
        return (known > 0 ? known : 52) + gapUnder(key);
    }

private:
    int gapUnder(const QString& key) const { return key == _owner._lastKey ? 0 : kRoomMediaRowGap; }
    // Square tiles three to a line, 4 points apart, 4 above the first line and under each.
    int gridLineHeight(const QString& key, int width) const
    {
        const int inner = width - 2 * kRoomMediaGridMargin - (kRoomMediaGridColumns - 1) * kRoomMediaGridGap;
        // The widest tile of a line (widths share out the rest) sets its height, as a grid does.
        const int tile = std::max(56, (inner + kRoomMediaGridColumns - 1) / kRoomMediaGridColumns);
        return tile + kRoomMediaGridGap + (_owner._keyAt.value(key, -1) == 0 ? kRoomMediaGridGap : 0);
    }

    RoomMediaSection& _owner;
    mutable int _measured[2] = {0, 0}; // a link row, a document row
};

RoomMediaSection::RoomMediaSection(StateContainer& state, QString roomId, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId))
{
    setObjectName(QStringLiteral("roomMediaSection"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    _list = makeContentHighList(this, QStringLiteral("roomMediaList"), 
                                kRoomMediaListMaxHeight, std::make_unique<Rows>(*this));
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(_list, &KeyedList::contentHeightChanged, this, [this](qint64 height) {
        // Under the cap the rows show whole: no scroll bar to narrow the tiles and change their height.
        _list->setVerticalScrollBarPolicy(height > kRoomMediaListMaxHeight ? Qt::ScrollBarAsNeeded
                                                                           : Qt::ScrollBarAlwaysOff);
    });
    _list->hide();
    render();
}

RoomMediaSection::~RoomMediaSection() = default;

void RoomMediaSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_started)
        start();
}

void RoomMediaSection::setSubTab(SubTab tab)
{
    if (_tab == tab)
        return;
    _tab = tab;
    render();
}

void RoomMediaSection::start()
{
    _started = true;
    const RoomMediaRowLists seed =
        seedRoomMediaRows(_state->read(roomMessagesProvider(_roomId)).state().items, _roomId);
    if (!seed.files.empty() || !seed.texts.empty()) {
        _lists = applyRoomMediaRows(seed);
        _loading = false;
    }
    render();
    load();
}

void RoomMediaSection::load()
{
    QPointer<RoomMediaSection> self(this);
    auto done = [self](std::optional<RoomMediaRowLists> answer) {
        if (!self)
            return;
        self->_loading = false;
        self->_failed = !answer.has_value();
        if (answer)
            self->_lists = applyRoomMediaRows(*answer);
        self->render();
    };
    spawn(room_media_section_detail::roomMediaLoad(self, _state->read(roomMediaReaderProvider).state(), _roomId,
                                                   std::move(done)),
          "room media load");
}

void RoomMediaSection::render()
{
    using namespace room_media_section_detail;
    // The list outlives the rebuild.
    if (_list->parentWidget() != this)
        _list->setParent(this);
    _list->hide();
    discardLayoutItems(_column);
    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("roomMediaTabs"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(8, 0, 8, 0);
    chipRow->setSpacing(6);
    const auto addChip = [&](SubTab tab, const QString& label, size_t count, const char* name) {
        const QString text = _loading ? label : label + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
        auto* chip = new SmallButton(text, _tab == tab ? SmallButtonTone::primary : SmallButtonTone::outline, chips);
        chip->setObjectName(QString::fromLatin1(name));
        connect(chip, &SmallButton::tapped, this, [this, tab] { setSubTab(tab); });
        chipRow->addWidget(chip);
    };
    addChip(SubTab::media, QStringLiteral("Media"), _lists.media.size(), "roomMediaTabMedia");
    addChip(SubTab::links, QStringLiteral("Links"), _lists.links.size(), "roomMediaTabLinks");
    addChip(SubTab::docs, QStringLiteral("Docs"), _lists.docs.size(), "roomMediaTabDocs");
    chipRow->addStretch(1);
    _column->addWidget(chips);
    _column->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, this));

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("roomMediaBody"));
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    _column->addWidget(_body);
    if (_loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, _body);
        spinner->setObjectName(QStringLiteral("roomMediaSpinner"));
        body->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (_failed) {
        auto* retry = new RetryLine(QStringLiteral("Couldn't load what was shared."), [this] {
            _failed = false;
            _loading = _lists.media.empty() && _lists.links.empty() && _lists.docs.empty();
            render();
            load();
        }, _body);
        retry->setContentsMargins(8, 0, 8, 0);
        body->addWidget(retry);
    }
    // One virtual list for the tab's rows, kept across renders: a row whose data is unchanged keeps its widget.
    const auto showRows = [&](qsizetype count, const QString& prefix, const std::function<Json(qsizetype)>& dataOf) {
        QStringList keys;
        keys.reserve(count);
        QStringList changed;
        QHash<QString, Json> shown;
        _keyAt.clear();
        for (qsizetype i = 0; i < count; ++i) {
            const QString key = prefix + QString::number(i);
            keys << key;
            _keyAt.insert(key, i);
            Json data = dataOf(i);
            const auto before = _shownRows.constFind(key);
            if (before != _shownRows.constEnd() && *before != data)
                changed << key;
            shown.insert(key, std::move(data));
        }
        _shownRows = std::move(shown);
        const QString lastBefore = std::exchange(_lastKey, keys.isEmpty() ? QString() : keys.constLast());
        _list->setKeys(keys);
        // The last row has no gap under it: a new last row and the old one are built again.
        if (lastBefore != _lastKey) {
            if (_list->contains(lastBefore))
                changed << lastBefore;
            changed << _lastKey;
        }
        if (!changed.isEmpty())
            _list->keysChanged(changed);
        body->addWidget(_list);
        _list->show();
    };
    const auto gridLine = [this](qsizetype line) {
        Json tiles = Json::array();
        for (size_t i = size_t(line) * kRoomMediaGridColumns;
             i < _lists.media.size() && i < size_t(line + 1) * kRoomMediaGridColumns; ++i)
            tiles.push_back(_lists.media[i]);
        return tiles;
    };
    const auto rowOf = [](const std::vector<Json>& rows) {
        return [&rows](qsizetype i) { return rows[size_t(i)]; };
    };
    switch (_tab) {
    case SubTab::media:
        if (_lists.media.empty())
            body->addWidget(roomMediaNote(QStringLiteral("No media shared yet"), _body));
        else
            showRows((qsizetype(_lists.media.size()) + kRoomMediaGridColumns - 1) / kRoomMediaGridColumns,
                     QStringLiteral("grid:"), gridLine);
        break;
    case SubTab::links:
        if (_lists.links.empty())
            body->addWidget(roomMediaNote(QStringLiteral("No links shared yet"), _body));
        else
            showRows(qsizetype(_lists.links.size()), QStringLiteral("link:"), rowOf(_lists.links));
        break;
    case SubTab::docs:
        if (_lists.docs.empty())
            body->addWidget(roomMediaNote(QStringLiteral("No documents shared yet"), _body));
        else
            showRows(qsizetype(_lists.docs.size()), QStringLiteral("doc:"), rowOf(_lists.docs));
        break;
    }
}

QWidget* RoomMediaSection::buildMediaGridLine(int line, QWidget* parent)
{
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("roomMediaGrid"));
    // A grid of one line: its columns share the width as the lines above and below do.
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(kRoomMediaGridMargin, line == 0 ? kRoomMediaGridGap : 0, kRoomMediaGridMargin,
                               kRoomMediaGridGap);
    layout->setSpacing(kRoomMediaGridGap);
    const std::optional<QString> me = _state->read(ownUserIdProvider).state();
    for (int column = 0; column < kRoomMediaGridColumns; ++column) {
        layout->setColumnStretch(column, 1);
        const int position = line * kRoomMediaGridColumns + column;
        if (position >= static_cast<int>(_lists.media.size())) {
            // Under full lines a hidden tile holds the empty cell, so the columns line up with the lines above.
            if (line == 0)
                continue;
            auto* hole = new ContactMediaTile(ChatMediaItem{}, grid);
            hole->setMinimumSize(56, 56);
            QSizePolicy policy = hole->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            hole->setSizePolicy(policy);
            hole->hide();
            layout->addWidget(hole, 0, column);
            continue;
        }
        const Json& row = _lists.media[static_cast<size_t>(position)];
        ChatMediaItem item;
        item.messageId = room_media_section_detail::roomMediaRowText(row, "id");
        item.url = room_media_section_detail::roomMediaRowText(row, "file_url");
        item.type = isRoomVideoRow(row) ? ChatMediaType::video : ChatMediaType::image;
        item.isMine = me && readString(row, {"user_id"}) == *me;
        auto* tile = new ContactMediaTile(item, grid);
        tile->setObjectName(QStringLiteral("roomMediaTile_") + QString::number(position));
        tile->setMinimumSize(56, 56);
        tile->onTap = [this, position] { openFullscreen(position); };
        layout->addWidget(tile, 0, column);
    }
    return grid;
}

QWidget* RoomMediaSection::buildLinkRow(const Json& row, QWidget* parent)
{
    using namespace room_media_section_detail;
    const QString address = roomMediaRowText(row, "url");
    auto* title = new ClampedText(
        address,
        [] {
            QFont font = AppleTypography::bodySmStyle().toFont();
            font.setUnderline(true);
            return font;
        },
        [] { return currentTokens().color(ColorRole::Accent); }, 2);
    title->setObjectName(QStringLiteral("roomMediaLinkAddress"));
    Pressable* line = roomMediaListRow(parent, QStringLiteral("roomMediaLink"), kRoomMediaLinkGlyph, title,
                                       roomMediaSubtitle(row));
    QPointer<QWidget> context(this);
    connect(line, &Pressable::tapped, this, [context, address] { roomMediaOpenAddress(context, address); });
    return line;
}

QWidget* RoomMediaSection::buildDocRow(const Json& row, QWidget* parent)
{
    using namespace room_media_section_detail;
    const QString name = roomMediaRowText(row, "file_name");
    QString size;
    if (const std::optional<qint64> bytes = readInt(row, "file_size"))
        size = roomFileSizeText(*bytes);
    auto* title = new ClampedText(
        name.isEmpty() ? QStringLiteral("Unknown file") : name, [] { return AppleTypography::bodySmStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, 1);
    title->setObjectName(QStringLiteral("roomMediaDocName"));
    Pressable* line = roomMediaListRow(parent, QStringLiteral("roomMediaDoc"), roomMediaDocGlyph(name), title,
                                       roomMediaSubtitle(row, size));
    const QString address = roomMediaRowText(row, "file_url");
    QPointer<QWidget> context(this);
    connect(line, &Pressable::tapped, this, [context, address] { roomMediaOpenAddress(context, address); });
    return line;
}

bool RoomMediaSection::openFullscreen(int position)
{
    const ChatMediaIndex index = roomMediaIndexFromRows(_lists.media, position, _roomId,
                                                        _state->read(ownUserIdProvider).state(), Clock::instance().now());
    if (index.items.isEmpty())
        return false;
    if (onOpenViewer) {
        onOpenViewer(index);
        return true;
    }
    QWidget* host = window();
    openMediaViewer(
        host, GalleryActions::viewerOpening(host, MediaViewerChatRef{_state, nullptr, {}, _media}, index));
    return true;
}

} // namespace tolvik
