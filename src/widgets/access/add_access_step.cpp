#include "widgets/access/add_access_step.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/text_controller.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kAddAccessBackGlyph = 0xE048;
constexpr char32_t kAddAccessGroupGlyph = 0xE1A4;

} // namespace

AddAccessStep::AddAccessStep(AddAccessStepConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-add-step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    if (_config.onBack) {
        auto* back = new AppIconButton(kAddAccessBackGlyph, QStringLiteral("Back to who can open this"), this);
        back->setObjectName(QStringLiteral("access-add-back"));
        connect(back, &AppInteraction::tapped, this, [this] { _config.onBack(); });
        header->addWidget(back, 0, Qt::AlignVCenter);
    }
    header->addWidget(new ClampedText(
                          QStringLiteral("Add to \u201C") + _config.subjectName + QStringLiteral("\u201D"),
                          [] {
                              TextStyle style = AppleTypography::bodyStyle();
                              style.size = 15;
                              style.weight = 600;
                              return style.toFont();
                          },
                          [] { return currentTokens().ink(InkStep::ink90); }, 1, this),
                      1, Qt::AlignVCenter);
    column->addLayout(header);

    _field = new AppSearchField(AppSearchFieldVariant::standard, this);
    _field->setObjectName(QStringLiteral("access-add-search"));
    _field->setHintText(_config.hint);
    _field->setSemanticLabel(_config.onShareInChat ? QStringLiteral("Search people, groups and chats")
                                                   : QStringLiteral("Search people and groups"));
    _field->setAutofocus(true);
    connect(_field, &AppSearchField::changed, this, [this](const QString& text) { setQuery(text); });
    connect(_field, &AppSearchField::submitted, this, [this](const QString&) { pressEnter(); });
    column->addWidget(_field);

    _controls = new QWidget(this);
    auto* controls = new QVBoxLayout(_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_controls);
    _bannerBox = new QWidget(this);
    auto* bannerColumn = new QVBoxLayout(_bannerBox);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bannerBox);
    setBanner(std::exchange(_config.banner, nullptr));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    _body = new QVBoxLayout(list);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    if (!_config.suggestions)
        searchNow();
    render();
}

AddAccessStep::~AddAccessStep()
{
    _debounce.cancel();
}

void AddAccessStep::setQuery(const QString& text)
{
    _debounce.cancel();
    _query = text;
    if (_field->controller() && _field->controller()->text() != text)
        _field->setValue(text);
    if (text.trimmed().isEmpty() && _config.suggestions) {
        ++_generation;
        _results.clear();
        _searching = false;
        render();
        return;
    }
    render();
    QPointer<AddAccessStep> self(this);
    _debounce = Scheduler::instance().singleShot(kDebounceMs, [self] {
        if (self)
            self->searchNow();
    });
}

void AddAccessStep::searchNow()
{
    const int generation = ++_generation;
    _searching = true;
    render();
    if (!_config.search) {
        _searching = false;
        return;
    }
    auto run = [](QPointer<AddAccessStep> self, int generation,
                  QCoro::Task<QList<AccessCandidate>> searching) -> QCoro::Task<void> {
        std::optional<QList<AccessCandidate>> found;
        try {
            found = co_await std::move(searching);
        } catch (...) {
            found.reset(); // a failed search lists nothing
        }
        if (!self || self->_generation != generation)
            co_return;
        self->_results = found.value_or(QList<AccessCandidate>());
        self->_searching = false;
        self->render();
    };
    spawn(run(QPointer<AddAccessStep>(this), generation, _config.search(_query.trimmed())), "access.addSearch");
}

void AddAccessStep::setTakenIds(QSet<QString> ids)
{
    if (_config.takenIds == ids)
        return;
    // Once the owner's list carries someone added here, it decides: taken out again (an Undo
    // elsewhere), they are offered again.
    for (auto it = _addedIds.begin(); it != _addedIds.end();) {
        if (ids.contains(*it) || _config.takenIds.contains(*it))
            it = _addedIds.erase(it);
        else
            ++it;
    }
    _config.takenIds = std::move(ids);
    render();
}

void AddAccessStep::setEmbedsFailure(std::optional<QString> failure)
{
    if (_embedsFailure == failure)
        return;
    _embedsFailure = std::move(failure);
    render();
}

void AddAccessStep::setBanner(QWidget* banner)
{
    while (QLayoutItem* item = _bannerBox->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (banner) {
        banner->setParent(_bannerBox);
        _bannerBox->layout()->addWidget(banner);
    }
    _bannerBox->setVisible(banner != nullptr);
}

bool AddAccessStep::isTaken(const QString& id) const
{
    return _config.takenIds.contains(id) || _addedIds.contains(id);
}

std::optional<QString> AddAccessStep::error(const QString& id) const
{
    const auto found = _errors.constFind(id);
    return found == _errors.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QList<AccessCandidate> AddAccessStep::listed() const
{
    if (!_query.trimmed().isEmpty())
        return _results;
    if (_config.suggestions)
        return *_config.suggestions;
    QList<AccessCandidate> out;
    for (const AccessCandidate& candidate : _results) {
        if (!_config.takenIds.contains(candidate.id) || _addedIds.contains(candidate.id))
            out.append(candidate);
    }
    return out;
}

QList<AccessChat> AddAccessStep::matchingChats() const
{
    const QString needle = _query.trimmed().toLower();
    QList<AccessChat> out;
    if (needle.isEmpty() || !_config.onShareInChat)
        return out;
    for (const AccessChat& chat : _config.chats) {
        if (chat.name.toLower().contains(needle))
            out.append(chat);
        if (out.size() == kMaxChats)
            break;
    }
    return out;
}

void AddAccessStep::pressEnter()
{
    if (_busyId)
        return;
    for (const AccessCandidate& candidate : listed()) {
        if (!isTaken(candidate.id)) {
            spawn(pick(candidate), "access.addPick");
            return;
        }
    }
    for (const AccessChat& chat : matchingChats()) {
        if (!_sentIds.contains(chat.id)) {
            spawn(postInChat(chat), "access.addPost");
            return;
        }
    }
}

QCoro::Task<void> AddAccessStep::runUnder(QString id, std::function<QCoro::Task<void>()> operation,
                                          std::function<void()> onDone)
{
    _busyId = id;
    _errors.remove(id);
    render();
    QPointer<AddAccessStep> self(this);
    const std::optional<QString> failure = co_await accessAttempt(std::move(operation));
    if (!self)
        co_return;
    if (failure)
        self->_errors.insert(id, *failure);
    else
        onDone();
    self->_busyId.reset();
    self->render();
}

QCoro::Task<void> AddAccessStep::pick(AccessCandidate candidate)
{
    if (!_config.onPick)
        co_return;
    const auto onPick = _config.onPick;
    const std::function<QCoro::Task<void>()> operation = [onPick, candidate]() { return onPick(candidate); };
    const std::function<void()> done = [this, id = candidate.id] { _addedIds.insert(id); };
    co_await runUnder(candidate.id, operation, done);
}

QCoro::Task<void> AddAccessStep::postInChat(AccessChat chat)
{
    if (!_config.onShareInChat)
        co_return;
    const auto onShare = _config.onShareInChat;
    const std::function<QCoro::Task<void>()> operation = [onShare, chat]() { return onShare(chat); };
    const std::function<void()> done = [this, id = chat.id] { _sentIds.insert(id); };
    co_await runUnder(QStringLiteral("chat:") + chat.id, operation, done);
}

void AddAccessStep::render()
{
    while (QLayoutItem* item = _controls->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem* item = _body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<AccessCandidate> candidates = listed();
    if (_config.addControls) {
        if (QWidget* control = _config.addControls(candidates))
            _controls->layout()->addWidget(control);
    }
    _controls->setVisible(_controls->layout()->count() > 0);
    const QList<AccessChat> chats = matchingChats();
    const bool emptyQuery = _query.trimmed().isEmpty();
    if (_embedsFailure) {
        QPointer<AddAccessStep> self(this);
        // Queued: the answer may redraw the list, this line included.
        auto* failure = new RetryLine(QStringLiteral("Couldn't load your embeds. ") + *_embedsFailure, [self] {
            QMetaObject::invokeMethod(
                self, [self] { Q_EMIT self->retryEmbedsRequested(); }, Qt::QueuedConnection);
        });
        failure->setObjectName(QStringLiteral("access-add-embeds-failure"));
        _body->addWidget(failure);
    }
    if (_searching && candidates.isEmpty()) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md);
        spinner->setObjectName(QStringLiteral("access-add-spinner"));
        _body->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (candidates.isEmpty() && chats.isEmpty() && (emptyQuery || !_embedsFailure)) {
        // With the embeds unknown a search that found nobody is not "Nobody matches": the
        // failure line above says what is missing.
        auto* empty = new AppEmptyState(emptyQuery ? QStringLiteral("Type a name or an email")
                                                   : QStringLiteral("Nobody matches"),
                                        AppEmptyStateVariant::compact);
        empty->setObjectName(QStringLiteral("access-add-empty"));
        empty->setIcon(kAddAccessGroupGlyph);
        empty->setMessage(emptyQuery ? QStringLiteral("Search finds people and groups in this workspace.")
                                     : QStringLiteral("Try another name, or type their email to invite them."));
        _body->addWidget(empty);
    } else {
        if (emptyQuery && !candidates.isEmpty())
            _body->addWidget(new SectionLabel(QStringLiteral("Suggested")));
        QPointer<AddAccessStep> self(this);
        for (const AccessCandidate& candidate : candidates) {
            AccessCandidateTileConfig tile;
            tile.candidate = candidate;
            tile.taken = isTaken(candidate.id);
            tile.takenLabel = QStringLiteral("Added");
            tile.busy = _busyId == candidate.id;
            tile.error = error(candidate.id);
            if (!candidate.isGroup) {
                const QList<AccessLevelOption> offered = candidate.options.value_or(_config.levelOptions);
                tile.hint = accessLevelLabel(offered, usualLevel(candidate, _config.levelOptions));
            }
            // Queued: the pick redraws the list, tile included.
            tile.onTap = [self, candidate] {
                QMetaObject::invokeMethod(
                    self, [self, candidate] { spawn(self->pick(candidate), "access.addPick"); }, Qt::QueuedConnection);
            };
            auto* widget = new AccessCandidateTile(tile);
            widget->setObjectName(QStringLiteral("access-candidate-") + candidate.id);
            _body->addWidget(widget);
        }
        if (!chats.isEmpty())
            _body->addWidget(new SectionLabel(QStringLiteral("Share in a chat")));
        for (const AccessChat& chat : chats) {
            AccessCandidateTileConfig tile;
            tile.candidate.id = chat.id;
            tile.candidate.name = chat.name;
            tile.candidate.avatarUrl = chat.avatarUrl;
            tile.candidate.detail = QStringLiteral("Posts it there; everyone in the chat can open it");
            tile.taken = _sentIds.contains(chat.id);
            tile.takenLabel = QStringLiteral("Sent");
            const QString key = QStringLiteral("chat:") + chat.id;
            tile.busy = _busyId == key;
            tile.error = error(key);
            tile.onTap = [self, chat] {
                QMetaObject::invokeMethod(
                    self, [self, chat] { spawn(self->postInChat(chat), "access.addPost"); }, Qt::QueuedConnection);
            };
            auto* widget = new AccessCandidateTile(tile);
            widget->setObjectName(QStringLiteral("access-chat-") + chat.id);
            _body->addWidget(widget);
        }
    }
    _body->addStretch(1);
}

} // namespace tolvik
