#include "widgets/document_editor/comment_composer.h"

#include "core/chat/mention_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "models/mentions/mention_picker_rows.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_action_parts.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/ui/text/themed_label.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr int kQuoteLines = 3;
constexpr int kQuoteWidth = 300;
constexpr int kFieldMaxLines = 6;

// At most `lines` lines of `text` at `width`, the last one ending in an ellipsis when cut.
QString firstLines(const QString& text, const QFont& font, int width, int lines)
{
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    layout.beginLayout();
    int shown = 0;
    int end = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (shown == lines) {
            cut = true;
            break;
        }
        end = line.textStart() + line.textLength();
        ++shown;
    }
    layout.endLayout();
    if (!cut)
        return text;
    return text.left(end).trimmed() + QStringLiteral("\u2026");
}

QColor mutedColor()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

// The quote's 2-point bar.
class QuoteBar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor color = mutedColor();
        color.setAlphaF(0.4);
        painter.fillRect(rect(), color);
    }
};

} // namespace

CommentComposer::CommentComposer(Json anchor, QString excerpt, CommentComposerDeps deps, QWidget* parent)
    : QWidget(parent)
    , _anchor(std::move(anchor))
    , _excerpt(std::move(excerpt))
    , _deps(std::move(deps))
    , _key(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setObjectName(QStringLiteral("comment-composer"));
    QPointer<CommentComposer> self(this);
    _parts = std::make_unique<PanelActionParts>(
        this, QStringLiteral("comment-composer"),
        [self] {
            if (self && !self->_sending)
                Q_EMIT self->cancelled();
        },
        [self] {
            if (self)
                spawn(self->send(), "post a document comment");
        });
    _parts->setTitle(AdaptivePanel::titleText(QStringLiteral("Comment")));
    commentButton()->setLabel(QStringLiteral("Comment"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QString trimmed = _excerpt.trimmed();
    if (!trimmed.isEmpty()) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* bar = new QuoteBar(row);
        bar->setFixedWidth(2);
        line->addWidget(bar);
        const QFont font = AppleTypography::bodySmStyle().toFont();
        _quote = new ThemedLabel(firstLines(trimmed, font, kQuoteWidth, kQuoteLines),
                                 [] { return AppleTypography::bodySmStyle().toFont(); }, [] { return mutedColor(); }, row);
        _quote->setObjectName(QStringLiteral("comment-composer-quote"));
        _quote->setTextFormat(Qt::PlainText);
        _quote->setWordWrap(true);
        line->addWidget(_quote, 1);
        column->addWidget(row);
    }

    _field = new AtomTextEdit(this);
    _field->setObjectName(QStringLiteral("comment-composer-field"));
    _field->setPlaceholderText(QStringLiteral("Add a comment..."));
    _field->setAcceptRichText(false);
    _field->setBuilder(LinkSpecialTextSpanBuilder::primary());
    _field->setFont(AppleTypography::bodyStyle().toFont());
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->installEventFilter(this);
    connect(_field, &AtomTextEdit::rawTextChanged, this, &CommentComposer::onTextChanged);
    connect(_field, &QTextEdit::cursorPositionChanged, this, &CommentComposer::onTextChanged);
    connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &CommentComposer::fitField);
    column->addWidget(_field);

    _error = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                             [] { return currentTokens().color(ColorRole::Error); }, this);
    _error->setObjectName(QStringLiteral("comment-composer-error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);

    refreshActions();
    spawn(loadPeople(), "load the people a comment may mention");
}

CommentComposer::~CommentComposer()
{
    _alive.invalidate();
    delete _picker.data();
}

AdaptivePanel* CommentComposer::panel(PanelRoute&, Json anchor, QString excerpt, CommentComposerDeps deps)
{
    auto* composer = new CommentComposer(std::move(anchor), std::move(excerpt), std::move(deps));
    connect(composer, &CommentComposer::posted, composer, [composer](const DocCommentThread& thread) {
        if (PanelRoute* route = PanelRoute::of(composer); route && !route->isFinished())
            route->close(thread);
    });
    connect(composer, &CommentComposer::cancelled, composer, [composer] { dismissPanelRouteOf(composer); });
    AdaptivePanel* panel = composer->_parts->intoAdaptivePanel(composer, QStringLiteral("comment-composer-panel"));
    composer->_field->setFocus();
    return panel;
}

AppButton* CommentComposer::commentButton() const
{
    return _parts->confirmButton();
}

AppButton* CommentComposer::cancelButton() const
{
    return _parts->cancelButton();
}

MentionsOverlay* CommentComposer::picker() const
{
    return _picker.data();
}

QString CommentComposer::error() const
{
    return _error->isHidden() ? QString() : _error->text();
}

bool CommentComposer::canPost() const
{
    return !_sending && !_field->rawText().trimmed().isEmpty();
}

void CommentComposer::refreshActions()
{
    commentButton()->setInteractionEnabled(canPost());
    commentButton()->setLoading(_sending);
    cancelButton()->setInteractionEnabled(!_sending);
    _field->setReadOnly(_sending);
    fitField(_field->document()->size());
}

void CommentComposer::fitField(const QSizeF& laidOut)
{
    // One to six lines, as the field wraps them.
    const int line = _field->fontMetrics().lineSpacing();
    const int margin = int(_field->document()->documentMargin());
    const int content = int(std::ceil(laidOut.height())) - 2 * margin;
    _field->setFixedHeight(std::clamp(content, line, kFieldMaxLines * line) + 2 * margin + 2 * _field->frameWidth());
}

void CommentComposer::setError(const std::optional<QString>& error)
{
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
}

QCoro::Task<void> CommentComposer::loadPeople()
{
    if (!_deps.loadPeople)
        co_return;
    const AliveGuard alive = _alive.guard();
    QList<ChatParticipant> people;
    try {
        people = co_await _deps.loadPeople();
    } catch (...) {
        logCaughtFailure(logCategory("documents.comments"), "loading the people to mention", QtInfoMsg);
        co_return; // the picker offers fewer rows
    }
    if (!alive.isAlive())
        co_return;
    _people = std::move(people);
    showPicker();
}

QCoro::Task<void> CommentComposer::searchEntities(QString query)
{
    const int number = ++_searchNumber;
    if (!_deps.searchEntities)
        co_return;
    const AliveGuard alive = _alive.guard();
    QList<Entity> found;
    try {
        found = co_await _deps.searchEntities(query);
    } catch (...) {
        logCaughtFailure(logCategory("documents.comments"), "searching entities to mention", QtDebugMsg);
        co_return;
    }
    // Only the newest search delivers.
    if (!alive.isAlive() || number != _searchNumber)
        co_return;
    _entities = std::move(found);
    showPicker();
}

void CommentComposer::onTextChanged()
{
    std::optional<QString> query;
    const QTextCursor cursor = _field->textCursor();
    if (!cursor.isNull() && !cursor.hasSelection())
        query = mentionPickerQueryAt(_field->rawText(), _field->rawOffsetOf(cursor.position()),
                                     _picker ? &_picker->rows() : nullptr);
    if (query != _query)
        setQuery(std::move(query));
    refreshActions();
}

void CommentComposer::setQuery(std::optional<QString> query)
{
    _query = std::move(query);
    if (!_query) {
        delete _picker.data();
        return;
    }
    showPicker();
    spawn(searchEntities(*_query), "search what a comment may mention");
}

void CommentComposer::showPicker()
{
    if (!_query)
        return;
    if (!_picker) {
        _picker = new MentionsOverlay(window());
        _picker->setObjectName(QStringLiteral("comment-composer-mentions"));
        QPointer<CommentComposer> self(this);
        connect(_picker, &MentionsOverlay::participantChosen, this, [self](const ChatParticipant& person) {
            if (self)
                self->insertMention(buildMentionToken(QStringLiteral("user"), person.id, person.name));
        });
        connect(_picker, &MentionsOverlay::entityChosen, this, [self](const Entity& entity) {
            if (!self)
                return;
            const QString kind = entity.type == EntityType::document ? QStringLiteral("doc") : QStringLiteral("task");
            const QString title = entity.title.trimmed().isEmpty() ? QStringLiteral("Untitled") : entity.title;
            self->insertMention(buildMentionToken(kind, entity.id, title));
        });
        _picker->followField(_field);
    }
    MentionPickerInputs inputs;
    inputs.participants = _people;
    inputs.entities = _entities;
    inputs.query = *_query;
    _picker->setInputs(std::move(inputs));
    _picker->raise();
}

void CommentComposer::insertMention(const QString& token)
{
    const QTextCursor cursor = _field->textCursor();
    if (cursor.isNull())
        return;
    const std::optional<MentionReplacement> replaced =
        replaceMentionQuery(_field->rawText(), _field->rawOffsetOf(cursor.position()), token);
    if (!replaced)
        return;
    _field->setRawText(replaced->text);
    QTextCursor caret = _field->textCursor();
    caret.setPosition(_field->documentPositionOf(replaced->cursor));
    _field->setTextCursor(caret);
    _field->setFocus();
    onTextChanged();
}

bool CommentComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _field || event->type() != QEvent::KeyPress || !_query || !_picker)
        return QWidget::eventFilter(watched, event);
    // Repeats count as presses.
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Down:
        _picker->moveSelection(1);
        return true;
    case Qt::Key_Up:
        _picker->moveSelection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        _picker->confirmSelection();
        return true;
    case Qt::Key_Escape:
        setQuery(std::nullopt);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

QCoro::Task<void> CommentComposer::send()
{
    const QString text = _field->rawText().trimmed();
    if (text.isEmpty() || _sending || !_deps.post)
        co_return;
    _sending = true;
    setError(std::nullopt);
    refreshActions();
    const MentionPayloads payloads = mentionPayloadsFor(text);
    CommentPost post{_anchor, _excerpt, text, payloads.entityMentions, payloads.personMentions, _key};
    const AliveGuard alive = _alive.guard();
    std::optional<DocCommentThread> thread;
    try {
        auto posting = _deps.post(std::move(post));
        thread = co_await std::move(posting);
    } catch (...) {
        thread.reset();
    }
    if (!alive.isAlive())
        co_return;
    _sending = false;
    if (!thread) {
        // The text and the key stay: "Comment" again repeats the same request.
        setError(kPostFailed);
        refreshActions();
        co_return;
    }
    refreshActions();
    Q_EMIT posted(*thread);
}

} // namespace tolvik
