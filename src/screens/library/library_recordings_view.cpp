#include "screens/library/library_recordings_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_doc_node.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/documents/open_library_document.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kVoiceNoteGlyph = 0xE118;  // mic
constexpr char32_t kRecordingGlyph = 0xE1A5;  // video
constexpr char32_t kRecordingsEmptyGlyph = 0xE118;

// The kind's hue: the first colour in dark themes.
QColor recordingKindHue(RecordingKind kind, bool dark)
{
    if (kind == RecordingKind::recording)
        return dark ? QColor(0xA7, 0x8B, 0xFA) : QColor(0x6D, 0x28, 0xD9);
    return dark ? QColor(0x5E, 0xC2, 0xB7) : QColor(0x0F, 0x76, 0x6E);
}

} // namespace

RecordingKind recordingKindOf(const LibraryDocNode& page)
{
    return page.kind == QLatin1String("recording") ? RecordingKind::recording : RecordingKind::voiceNote;
}

QString recordingKindLabel(RecordingKind kind)
{
    return kind == RecordingKind::recording ? QStringLiteral("Recording") : QStringLiteral("Voice note");
}

QString recordingKindName(RecordingKind kind)
{
    return kind == RecordingKind::recording ? QStringLiteral("RecordingKind.recording")
                                            : QStringLiteral("RecordingKind.voiceNote");
}

class LibraryRecordingsView::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(LibraryRecordingsView& view) : _view(view) {}
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* tile = new CallListTile(parent);
        tile->setTappable(true);
        return tile;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        auto* tile = static_cast<CallListTile*>(row);
        const LibraryDocNode* page = _view._pages.value(key).as<LibraryDocNode>();
        if (!page)
            return;
        const RecordingKind kind = recordingKindOf(*page);
        QString time;
        if (page->updatedAt && _view._clock)
            if (const std::optional<Instant> at = parseIsoLenient(*page->updatedAt))
                time = formatRelativeTime(*at, _view._clock->now(), RelativeTimeStyle::clock);
        CallListAvatar avatar;
        avatar.icon = kind == RecordingKind::recording ? kRecordingGlyph : kVoiceNoteGlyph;
        avatar.color = recordingKindHue(kind, currentTokens().isDark());
        tile->setContent(avatar, page->title.isEmpty() ? QStringLiteral("Untitled") : page->title,
                         recordingKindLabel(kind), time);
        QObject::disconnect(tile, &CallListTile::tapped, nullptr, nullptr);
        QPointer<LibraryRecordingsView> view(&_view);
        const QString id = page->id;
        QObject::connect(tile, &CallListTile::tapped, tile, [view, id] {
            if (view && view->_state)
                spawn(openLibraryDocument(QPointer<QWidget>(view.data()), *view->_state, id), "open a recording");
        });
    }
    // Three lines (title, time, kind): taller than the tile's two-line minimum.
    int estimateHeight(const QString&, int) const override { return CallListTile::kHeight + 12; }
    int measureRow(QWidget* row, const QString&, int) const override { return row->sizeHint().height(); }

private:
    LibraryRecordingsView& _view;
};

LibraryRecordingsView::LibraryRecordingsView(StateContainer& state, const Clock* clock, QWidget* parent)
    : QWidget(parent), _state(&state), _clock(clock)
{
    if (!_clock) {
        // The process's clock, else the one the signed-in session runs on; none in a bare container.
        _clock = windowProcessClock(state);
        if (!_clock && state.session())
            _clock = &windowClock(state);
    }
    _stack = new QStackedLayout(this);

    _spinnerPage = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(_spinnerPage);
    _spinner = new AppSpinner(AppSpinnerSize::md);
    spinnerColumn->addWidget(_spinner, 0, Qt::AlignCenter);
    _stack->addWidget(_spinnerPage);

    _empty = new AppEmptyState(QStringLiteral("Voice notes and screen recordings you send show up here"));
    _empty->setIcon(kRecordingsEmptyGlyph, true);
    _stack->addWidget(_empty);
    _failed = new AppEmptyState(QStringLiteral("Couldn't load recordings"));
    _failed->setIcon(kRecordingsEmptyGlyph, true);
    _stack->addWidget(_failed);
    // Offline with none kept: nothing failed, there is only nothing to show yet.
    _offline = new AppEmptyState(QStringLiteral("Offline"));
    _offline->setIcon(kRecordingsEmptyGlyph, true);
    _stack->addWidget(_offline);

    _rowsPage = new QWidget;
    auto* column = new QVBoxLayout(_rowsPage);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    _list = new KeyedList;
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);
    _more = new AppButton(QStringLiteral("Show more"));
    _more->setVariant(AppButtonVariant::ghost);
    _more->setSize(AppButtonSize::sm);
    connect(_more, &AppInteraction::tapped, this, [this] { load(true); });
    column->addWidget(_more, 0, Qt::AlignHCenter);
    _stack->addWidget(_rowsPage);

    listen(state.read(libraryTreeProvider), this, [this](const LibraryTreeData&) { render(); });
    render();
    // The first page again each time the view comes up, once its first frame is drawn; the
    // cached level shows meanwhile.
    QPointer<LibraryRecordingsView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load(false);
    });
}

LibraryRecordingsView::~LibraryRecordingsView() = default;

bool LibraryRecordingsView::showsSpinner() const
{
    return _stack->currentWidget() == _spinnerPage;
}

QString LibraryRecordingsView::shownEmptyText() const
{
    if (_stack->currentWidget() == _empty)
        return _empty->titleLabel()->text();
    if (_stack->currentWidget() == _offline)
        return _offline->titleLabel()->text();
    return _stack->currentWidget() == _failed ? _failed->titleLabel()->text() : QString();
}

void LibraryRecordingsView::load(bool more)
{
    if (_state)
        spawn(_state->read(libraryTreeProvider).loadLevel(library_keys::recordingsLevelKey(), more),
              "load the recordings");
}

void LibraryRecordingsView::render()
{
    if (!_state)
        return;
    const TreeLevel* level = _state->read(libraryTreeProvider).state().levels.find(library_keys::recordingsLevelKey());
    std::optional<TreeLevel> now = level ? std::optional<TreeLevel>(*level) : std::nullopt;
    if (_drewOnce && now == _drawn)
        return;
    _drewOnce = true;
    _drawn = std::move(now);

    _ids.clear();
    _pages.clear();
    if (level)
        for (const LibraryNodeRef& node : level->items) {
            // Only pages are recordings; folders and other rows of the level are not listed.
            if (!node.isDocument() || _pages.contains(node.id()))
                continue;
            _ids << node.id();
            _pages.insert(node.id(), node);
        }
    _list->setKeys(_ids);
    _list->keysChanged(_ids);

    if (!_ids.isEmpty()) {
        _more->setVisible(level->nextCursor.has_value());
        _more->setLoading(level->loading);
        _stack->setCurrentWidget(_rowsPage);
    } else if (!level || level->loading) {
        _stack->setCurrentWidget(_spinnerPage);
    } else {
        _stack->setCurrentWidget(level->failed    ? static_cast<QWidget*>(_failed)
                                 : level->offline ? static_cast<QWidget*>(_offline)
                                                  : _empty);
    }
}

} // namespace tolvik
