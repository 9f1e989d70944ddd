#include "screens/sharing/share_caption_mention_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/search/search_result.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

QString captionPickerKeyPart(const std::optional<QString>& value)
{
    return value ? QStringLiteral("=") + *value : QStringLiteral("null");
}

// One dense row: the name, and the note when the send will add the person.
QWidget* captionPickerRow(const ShareMentionCandidate& candidate, std::function<void()> onTap)
{
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    auto* row = new Pressable;
    row->setObjectName(QStringLiteral("share-mention-row"));
    row->setCursor(Qt::PointingHandCursor);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(1);
    auto* name = new QLabel(candidate.name);
    name->setObjectName(QStringLiteral("share-mention-name"));
    name->setTextFormat(Qt::PlainText);
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, scheme.onSurface);
    name->setPalette(namePalette);
    column->addWidget(name);
    if (candidate.added != 0) {
        auto* note = new QLabel(QStringLiteral("Not in this chat — added when you send"));
        note->setObjectName(QStringLiteral("share-mention-added"));
        note->setTextFormat(Qt::PlainText);
        followThemeFont(note, [] { return AppleTypography::role(AppleTypography::regular(), 11).toFont(); });
        QPalette notePalette = note->palette();
        notePalette.setColor(QPalette::WindowText, scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant
                                                                                     : scheme.onSurface);
        note->setPalette(notePalette);
        column->addWidget(note);
    }
    row->setContent(content);
    QObject::connect(row, &AppInteraction::tapped, row, [onTap = std::move(onTap)] { onTap(); });
    return row;
}

QCoro::Task<std::optional<ShareMentionRosters>> shareMentionNoRosters()
{
    co_return std::nullopt;
}

} // namespace

void bindShareCaptionField(QPlainTextEdit* field, ShareCaptionMentions* mentions)
{
    if (!field || !mentions)
        return;
    auto syncing = std::make_shared<bool>(false);
    QPointer<QPlainTextEdit> guardedField(field);
    QPointer<ShareCaptionMentions> guardedMentions(mentions);
    auto report = [guardedField, guardedMentions, syncing] {
        if (*syncing || !guardedField || !guardedMentions)
            return;
        const QTextCursor cursor = guardedField->textCursor();
        guardedMentions->setValue(guardedField->toPlainText(), cursor.selectionStart(), cursor.selectionEnd());
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, mentions, report);
    QObject::connect(field, &QPlainTextEdit::cursorPositionChanged, mentions, report);
    QObject::connect(field, &QPlainTextEdit::selectionChanged, mentions, report);
    QObject::connect(mentions, &ShareCaptionMentions::valueChanged, field, [guardedField, guardedMentions, syncing] {
        if (*syncing || !guardedField || !guardedMentions)
            return;
        const QString& text = guardedMentions->text();
        QTextCursor cursor = guardedField->textCursor();
        if (guardedField->toPlainText() == text && cursor.selectionStart() == guardedMentions->selectionStart()
            && cursor.selectionEnd() == guardedMentions->selectionEnd())
            return;
        *syncing = true;
        if (guardedField->toPlainText() != text)
            guardedField->setPlainText(text);
        cursor = guardedField->textCursor();
        const int length = int(text.size());
        cursor.setPosition(int(std::clamp<qsizetype>(guardedMentions->selectionStart(), 0, length)));
        cursor.setPosition(int(std::clamp<qsizetype>(guardedMentions->selectionEnd(), 0, length)),
                           QTextCursor::KeepAnchor);
        guardedField->setTextCursor(cursor);
        *syncing = false;
    });
}

std::function<QCoro::Task<std::optional<ShareMentionRosters>>(QStringList roomIds)>
shareMentionRostersOf(StateContainer& state)
{
    return [window = QPointer<StateContainer>(&state)](QStringList roomIds) {
        if (!window)
            return shareMentionNoRosters();
        return window->read(chatAccountCallsProvider).mentionRosters(std::move(roomIds));
    };
}

ShareCaptionMentionPicker::ShareCaptionMentionPicker(Inputs inputs, ShareMentionSources sources, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _sources(std::move(sources)),
      _column(new QVBoxLayout(this)), _progress(new QProgressBar), _notice(new QLabel), _rows(new QWidget),
      _rowsColumn(new QVBoxLayout(_rows))
{
    setObjectName(QStringLiteral("share-caption-mention-picker"));
    setMaximumHeight(kMaxHeight);
    if (!_sources.rosters)
        _sources.rosters = [](QStringList) { return shareMentionNoRosters(); };
    if (!_sources.search)
        _sources.search = [](QString, std::optional<QString>, SearchOptions) -> QCoro::Task<QList<SearchResult>> {
            co_return QList<SearchResult>{};
        };

    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _progress->setObjectName(QStringLiteral("share-mention-progress"));
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    _notice->setObjectName(QStringLiteral("share-mention-notice"));
    _notice->setTextFormat(Qt::PlainText);
    _notice->setContentsMargins(12, 10, 12, 10);
    _rowsColumn->setContentsMargins(0, 4, 0, 4);
    _rowsColumn->setSpacing(0);
    auto* scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("share-mention-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _rows->setAutoFillBackground(false);
    scroll->setWidget(_rows);
    _column->addWidget(_progress);
    _column->addWidget(_notice);
    _column->addWidget(scroll);

    watch(_inputs.mentions);
    render();
    scheduleReevaluate();
}

ShareCaptionMentionPicker::~ShareCaptionMentionPicker()
{
    _alive.invalidate();
    _debounce.cancel();
    if (_sources.cancelSearch)
        _sources.cancelSearch();
}

void ShareCaptionMentionPicker::watch(ShareCaptionMentions* mentions)
{
    if (_watched == mentions)
        return;
    if (_watched)
        disconnect(_watched, nullptr, this, nullptr);
    _watched = mentions;
    if (_watched)
        connect(_watched, &ShareCaptionMentions::valueChanged, this, [this] { reevaluate(); });
}

void ShareCaptionMentionPicker::setInputs(Inputs inputs)
{
    _inputs = std::move(inputs);
    watch(_inputs.mentions);
    scheduleReevaluate();
}

void ShareCaptionMentionPicker::scheduleReevaluate()
{
    _reevaluateLater.request();
}

void ShareCaptionMentionPicker::reevaluate()
{
    const std::optional<QString> query = _inputs.mentions ? _inputs.mentions->query() : std::nullopt;
    QStringList sorted = _inputs.targetRoomIds;
    std::sort(sorted.begin(), sorted.end());
    const QString key = captionPickerKeyPart(query) + QLatin1Char('|') + sorted.join(QLatin1Char(','))
                        + QLatin1Char('|') + captionPickerKeyPart(_inputs.workspaceId) + QLatin1Char('|')
                        + (_inputs.allowsPeople ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|')
                        + (_inputs.isThreadTarget ? QStringLiteral("true") : QStringLiteral("false"));
    if (_lastKey == key)
        return;
    _lastKey = key;
    _debounce.cancel();
    if (_sources.cancelSearch)
        _sources.cancelSearch();
    const quint64 generation = ++_generation;
    _candidates.clear();
    _failed = false;
    if (query && _inputs.allowsPeople && !sorted.isEmpty()) {
        _loading = true;
        const qint64 delay = query->isEmpty() ? 0 : kTypedDebounceMs;
        const AliveGuard alive = _alive.guard();
        _debounce = Scheduler::instance().singleShot(delay, [this, alive, sorted, text = *query, generation] {
            if (!alive.isAlive())
                return;
            spawn(load(sorted, text, generation), "share caption people");
        });
    } else {
        _loading = false;
    }
    render();
}

QCoro::Task<void> ShareCaptionMentionPicker::load(QStringList sortedTargets, QString query, quint64 generation)
{
    const AliveGuard alive = _alive.guard();
    // Copies: the picker may go while a request runs.
    const auto rostersOf = _sources.rosters;
    const auto search = _sources.search;
    const std::optional<QString> workspaceId = _inputs.workspaceId;
    const std::optional<QString> me = _inputs.currentUserId;
    const bool thread = _inputs.isThreadTarget;
    std::optional<QList<ShareMentionCandidate>> candidates;
    try {
        const std::optional<ShareMentionRosters> rosters = co_await rostersOf(sortedTargets);
        if (!alive.isAlive() || _generation != generation)
            co_return;
        if (rosters) {
            if (query.isEmpty()) {
                candidates = shareRosterMentionCandidates(sortedTargets, *rosters, me);
            } else {
                QList<QList<SearchResult>> searches;
                for (const QString& target : std::as_const(sortedTargets)) {
                    SearchOptions options;
                    options.roomId = target;
                    options.surface = QStringLiteral("mention");
                    options.types = QStringList{QStringLiteral("human")};
                    options.limit = 50;
                    searches.append(co_await search(query, workspaceId, std::move(options)));
                    if (!alive.isAlive() || _generation != generation)
                        co_return;
                }
                candidates = mergeShareMentionSearches(sortedTargets, searches, *rosters, me, thread);
            }
        }
    } catch (...) {
        if (!alive.isAlive() || _generation != generation)
            co_return;
        candidates.reset();
    }
    finishLoad(generation, std::move(candidates));
}

void ShareCaptionMentionPicker::finishLoad(quint64 generation, std::optional<QList<ShareMentionCandidate>> candidates)
{
    if (generation != _generation)
        return;
    _loading = false;
    _failed = !candidates;
    _candidates = candidates.value_or(QList<ShareMentionCandidate>{});
    render();
}

QString ShareCaptionMentionPicker::notice() const
{
    if (_loading && _candidates.isEmpty())
        return QString();
    if (!_inputs.allowsPeople)
        return QStringLiteral("People mentions are available in group chats");
    if (_failed)
        return QStringLiteral("People unavailable. Try again.");
    if (!_candidates.isEmpty())
        return QString();
    if (_inputs.targetRoomIds.size() >= 2)
        return QStringLiteral("Mention people already in all selected chats");
    if (_inputs.isThreadTarget)
        return QStringLiteral("Mention people already in this chat");
    return QStringLiteral("No people available to mention");
}

void ShareCaptionMentionPicker::pick(const ShareMentionCandidate& candidate)
{
    if (!_inputs.mentions)
        return;
    _inputs.mentions->insert(candidate.id, candidate.name);
    reevaluate();
}

QWidget* ShareCaptionMentionPicker::rowAt(int index) const
{
    QLayoutItem* item = _rowsColumn->itemAt(index);
    return item ? item->widget() : nullptr;
}

void ShareCaptionMentionPicker::render()
{
    const bool typing = _inputs.mentions && _inputs.mentions->query().has_value();
    setVisible(typing);
    while (QLayoutItem* item = _rowsColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!typing) {
        if (_inputs.mentions)
            _inputs.mentions->setShownNames({});
        return;
    }
    const bool spinning = _loading && _candidates.isEmpty();
    const QString text = notice();
    _progress->setVisible(spinning);
    _notice->setText(text);
    _notice->setVisible(!spinning && !text.isEmpty());
    const bool listed = !spinning && text.isEmpty();
    // What is on show now decides whether a space typed next keeps the picker; while a search
    // runs the rows shown before stand.
    if (!spinning) {
        QStringList names;
        for (const ShareMentionCandidate& candidate : std::as_const(_candidates))
            names.append(candidate.name);
        _inputs.mentions->setShownNames(listed ? names : QStringList());
    }
    _scroll->setVisible(listed);
    if (!listed)
        return;
    for (const ShareMentionCandidate& candidate : std::as_const(_candidates)) {
        QPointer<ShareCaptionMentionPicker> self(this);
        _rowsColumn->addWidget(captionPickerRow(candidate, [self, candidate] {
            if (self)
                self->pick(candidate);
        }));
    }
    _rowsColumn->addStretch(1);
}

void ShareCaptionMentionPicker::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    QPainter painter(this);
    painter.fillRect(rect(), scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest
                                                                      : currentTokens().color(ColorRole::RaisedSurface));
}

} // namespace tolvik
