#include "screens/dashboard/attention_conversation.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/work/work_ref.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/dashboard/attention_card.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/people/person_avatar.h"
#include "widgets/shell/work_ref_opener.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kConversationOpenGlyph = 0xE0B9;  // external-link
constexpr char32_t kConversationGuestGlyph = 0xE193; // alert-triangle

// A box with a border and curved corners; its header, when marked, on an ink-5 ground.
class ConversationFrame : public QWidget
{
public:
    using QWidget::QWidget;
    QWidget* header = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const double radius = tokens.radii.medium;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(box, radius, radius);
        if (header) {
            painter.save();
            painter.setClipPath(outline);
            painter.fillRect(QRectF(0, 0, width(), header->geometry().bottom() + 1), tokens.ink(5));
            painter.restore();
        }
        painter.setPen(QPen(tokens.colors.separator, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
};

// The rule at the top of the reply box.
class ReplyBoxRule : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(0, 0, width(), 1), currentTokens().colors.separator); }
};

QWidget* conversationLineView(const ConversationLine& line, Instant now)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("attention-conversation-line"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    PersonAvatarConfig avatar;
    avatar.name = line.name;
    avatar.id = line.actorId.value_or(QString());
    avatar.avatarUrl = line.avatarUrl.value_or(QString());
    avatar.size = PersonAvatarSize::sm;
    layout->addWidget(new PersonAvatar(avatar), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(attentionText(line.name, AppleTypography::captionStyle().withWeight(600), attentionInk(80), false));
    QString state;
    std::function<QColor()> stateColor = attentionInk(40);
    if (line.failed) {
        state = QStringLiteral("  Not sent. Open the conversation to retry it.");
        stateColor = [] { return currentTokens().colors.destructive; };
    } else if (line.pending) {
        state = QStringLiteral("  Sending\u2026");
    } else if (line.at) {
        state = QStringLiteral("  ") + formatRelativeTime(*line.at, now);
    }
    if (!state.isEmpty()) {
        auto* label = attentionText(state, AppleTypography::captionStyle(), stateColor, false);
        label->setObjectName(QStringLiteral("attention-conversation-state"));
        head->addWidget(label);
    }
    head->addStretch(1);
    column->addLayout(head);
    auto* text = attentionText(line.text, AppleTypography::role(400, 12), attentionInk(line.imageOnly ? 40 : 80));
    text->setObjectName(QStringLiteral("attention-conversation-text"));
    column->addWidget(text);
    layout->addLayout(column, 1);
    return row;
}

} // namespace

const Computed<std::optional<ConversationMe>> attentionReplyAuthorProvider{
    "attentionReplyAuthorProvider", [](Watch& watch) -> std::optional<ConversationMe> {
        const AppAuthState& auth = watch.watch(authProvider);
        if (!auth.user || auth.user->id.isEmpty())
            return std::nullopt;
        return ConversationMe{auth.user->id, auth.user->displayName, auth.user->avatarUrl};
    }};

void openConversation(QWidget* context, const AttentionHome& home)
{
    WorkRef ref;
    ref.kind = WorkRefKind::room;
    ref.id = home.threadId.value_or(home.roomId);
    ref.roomId = home.roomId;
    openWorkRef(context, ref);
}

// ---- reply box ----

AttentionReplyBox::AttentionReplyBox(StateContainer& state, AttentionItem item, AttentionHome home, QWidget* parent)
    : QWidget(parent), _state(&state), _item(std::move(item)), _home(std::move(home))
{
    setObjectName(QStringLiteral("attention-reply-box"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(8);
    column->addWidget(new ReplyBoxRule, 0);
    column->itemAt(0)->widget()->setFixedHeight(1);

    if (!_item.suggestions.isEmpty()) {
        auto* row = new WrapRow(6);
        row->setObjectName(QStringLiteral("attention-reply-suggestions"));
        for (const QString& suggestion : _item.suggestions) {
            auto* button = new AppButton(suggestion);
            button->setSize(AppButtonSize::xs);
            button->setVariant(AppButtonVariant::outline);
            button->setMaximumWidth(280);
            // Picking one replaces what is typed; it is not sent.
            connect(button, &AppButton::tapped, this, [this, suggestion] { _field->setText(suggestion); });
            _suggestions.append(button);
            row->add(button);
        }
        column->addWidget(row);
    }

    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    // A fixed three lines stand in for the field that grows from two to six: this field keeps
    // the line breaks a failed send puts back.
    _field = new AppInput(AppInputVariant::standard, 3);
    _field->setObjectName(QStringLiteral("attention-reply-field"));
    if (!_home.roomName || _home.roomName->isEmpty())
        _hint = QStringLiteral("Reply");
    else
        _hint = (_home.isDirect ? QStringLiteral("Reply to ") : QStringLiteral("Reply in ")) + *_home.roomName;
    _field->setHintText(_hint);
    entry->addWidget(_field, 1);
    _send = new AppButton(QStringLiteral("Send"));
    _send->setObjectName(QStringLiteral("attention-reply-send"));
    _send->setSize(AppButtonSize::sm);
    connect(_send, &AppButton::tapped, this, [this] { send(); });
    entry->addWidget(_send, 0, Qt::AlignBottom);
    column->addLayout(entry);

    _errorRow = new QWidget;
    auto* errorRow = new QHBoxLayout(_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    _error = attentionText({}, AppleTypography::captionStyle(), [] { return currentTokens().colors.destructive; });
    _error->setObjectName(QStringLiteral("attention-reply-error"));
    errorRow->addWidget(_error, 1);
    _retry = new AppButton(QStringLiteral("Retry"));
    _retry->setObjectName(QStringLiteral("attention-reply-retry"));
    _retry->setSize(AppButtonSize::xs);
    _retry->setVariant(AppButtonVariant::outline);
    connect(_retry, &AppButton::tapped, this, [this] { send(); });
    errorRow->addWidget(_retry);
    _errorRow->hide();
    column->addWidget(_errorRow);

    auto* destination = attentionText(replyDestination(_home), AppleTypography::captionStyle(), attentionInk(40));
    destination->setObjectName(QStringLiteral("attention-reply-destination"));
    column->addWidget(destination);
    if (_home.hasGuests) {
        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("attention-reply-guests"));
        auto* row = new QHBoxLayout(warning);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new AppFilledIcon(kConversationGuestGlyph, false, 12, currentTokens().colors.warning));
        row->addWidget(attentionText(QStringLiteral("People outside your workspace read this conversation."),
                                        AppleTypography::captionStyle().withWeight(500),
                                        [] { return currentTokens().colors.warning; }),
                       1);
        column->addWidget(warning);
    }

    connect(_field, &AppInput::textChanged, this, &AttentionReplyBox::typed);
    listen(state.read(ownUserIdProvider), this,
           [this](const std::optional<QString>& userId) { followAccount(userId); });
    followAccount(state.read(ownUserIdProvider).state());
}

QString AttentionReplyBox::errorText() const
{
    return _errorRow->isHidden() ? QString() : _error->text();
}

void AttentionReplyBox::followAccount(const std::optional<QString>& userId)
{
    // Whoever is signed in now sees their own draft of this item, never the last account's words.
    _userId = userId;
    _loadingDraft = true;
    _field->setText(userId ? _state->read(draftsNotifierProvider).draftFor(key()).value_or(QString()) : QString());
    _loadingDraft = false;
    showError(std::nullopt);
    refreshSend();
}

void AttentionReplyBox::typed(const QString& text)
{
    if (!_loadingDraft && _userId && _state->read(ownUserIdProvider).state() == _userId)
        _state->read(draftsNotifierProvider).setText(key(), text);
    refreshSend();
}

void AttentionReplyBox::refreshSend()
{
    _send->setLoading(_sending);
    _send->setInteractionEnabled(!_sending && !_field->text().trimmed().isEmpty());
}

void AttentionReplyBox::showError(const std::optional<QString>& error)
{
    if (error)
        _error->setText(QStringLiteral("Not sent: ") + *error + QStringLiteral(" Your reply is kept."));
    _errorRow->setVisible(error.has_value());
}

void AttentionReplyBox::send()
{
    const QString text = _field->text().trimmed();
    if (text.isEmpty() || _sending)
        return;
    _sending = true;
    showError(std::nullopt);
    _field->setText({});
    refreshSend();
    QPointer<AttentionReplyBox> self(this);
    spawn(
        [](QPointer<AttentionReplyBox> box, StateContainer* state, AttentionItem item, QString sent,
           std::optional<QString> sender) -> QCoro::Task<void> {
            std::optional<QString> failure;
            try {
                co_await state->read(attentionProvider).reply(item, sent);
            } catch (const std::exception& error) {
                failure = attentionReplyFailureText(error);
            }
            if (!box)
                co_return;
            // Words of an account that signed out in the meantime are not put before the next.
            if (failure && box->_userId == sender) {
                const QString newer = box->_field->text().trimmed();
                box->_field->setText(newer.isEmpty() ? sent : sent + QLatin1Char('\n') + newer);
                box->showError(failure);
            }
            box->_sending = false;
            box->refreshSend();
        }(self, _state, _item, text, _userId),
        "attention reply");
}

// ---- conversation ----

QString AttentionConversation::replyStatesText(StateContainer& state, const QList<CardReply>& replies)
{
    const MessageCacheState& cache = state.read(messageCacheNotifierProvider).state();
    QStringList states;
    states.reserve(replies.size());
    for (const CardReply& reply : replies) {
        QString name;
        if (reply.roomId) {
            const auto list = cache.messagesByChatId.constFind(*reply.roomId);
            if (list != cache.messagesByChatId.constEnd()) {
                for (const ChatMessage& message : *list) {
                    if (message.id == reply.id) {
                        name = messageStatusName(message.status);
                        break;
                    }
                }
            }
        }
        states.append(name);
    }
    return states.join(QLatin1Char(','));
}

AttentionConversation::AttentionConversation(StateContainer& state, AttentionItem item, AttentionHome home,
                                             bool showReply, QWidget* parent)
    : QWidget(parent), _state(&state), _item(std::move(item)), _home(std::move(home))
{
    setObjectName(QStringLiteral("attention-conversation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new SectionLabel(QStringLiteral("The conversation"), SectionLabelDensity::panel));

    auto* frame = new ConversationFrame;
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);
    auto* header = new QWidget;
    // One line: the "Open" button's height and the padding.
    header->setFixedHeight(AppButton::height(AppButtonSize::xs) + 12);
    frame->header = header;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 6, 8, 6);
    if (_home.isDirect && _home.roomName && !_home.roomName->isEmpty())
        _title = QStringLiteral("Direct message \u00B7 ") + *_home.roomName;
    else
        _title = conversationName(_home, _item.raisedBy ? std::optional<QString>(_item.raisedBy->name) : std::nullopt);
    auto* title = attentionText(_title, AppleTypography::role(600, 12), attentionInk(80), false);
    title->setObjectName(QStringLiteral("attention-conversation-title"));
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    _open = new AppButton(QStringLiteral("Open"));
    _open->setObjectName(QStringLiteral("attention-conversation-open"));
    _open->setSize(AppButtonSize::xs);
    _open->setVariant(AppButtonVariant::ghost);
    _open->setIcon(kConversationOpenGlyph);
    const AttentionHome opened = _home;
    connect(_open, &AppButton::tapped, this, [this, opened] { openConversation(this, opened); });
    headerRow->addWidget(_open);
    inner->addWidget(header);
    _linesBox = new QWidget;
    auto* lines = new QVBoxLayout(_linesBox);
    lines->setContentsMargins(0, 4, 0, 4);
    lines->setSpacing(0);
    inner->addWidget(_linesBox);
    if (showReply) {
        _reply = new AttentionReplyBox(state, _item, _home);
        inner->addWidget(_reply);
    }
    column->addWidget(frame);

    const QString id = _item.id;
    // The card's replies, and their delivery states read from the chat cache as one text: the
    // cache changes with every message of every room, the block only when one of these does.
    listen(select(state.read(attentionProvider),
                  [id](const AttentionListState& s) { return s.replies.value(id); }),
           this, [this](const QList<CardReply>&) { rebuildLines(); });
    listen(state.read(attentionReplyAuthorProvider), this,
           [this](const std::optional<ConversationMe>&) { rebuildLines(); });
    StateContainer* container = &state;
    listen(select(state.read(messageCacheNotifierProvider),
                  [container, id](const MessageCacheState&) {
                      return replyStatesText(*container, container->read(attentionProvider).state().replies.value(id));
                  }),
           this, [this](const QString&) { rebuildLines(); });
    rebuildLines();
}

void AttentionConversation::rebuildLines()
{
    const QList<CardReply> replies = _state->read(attentionProvider).state().replies.value(_item.id);
    const QStringList states = replyStatesText(*_state, replies).split(QLatin1Char(','));
    const std::optional<ConversationMe> me = _state->read(attentionReplyAuthorProvider).state();
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < replies.size(); ++i)
        positions.insert(replies[i].id, i);
    const auto status = [&](const CardReply& reply) -> std::optional<MessageStatus> {
        const qsizetype at = positions.value(reply.id, -1);
        if (at < 0 || at >= states.size() || states[at].isEmpty())
            return std::nullopt;
        for (MessageStatus candidate : {MessageStatus::pending, MessageStatus::sent, MessageStatus::delivered,
                                        MessageStatus::read, MessageStatus::failed}) {
            if (messageStatusName(candidate) == states[at])
                return candidate;
        }
        return std::nullopt;
    };
    const QList<ConversationLine> next = conversationLines(_item, replies, me, status);
    if (next == _lines && !_linesBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    _lines = next;
    QLayout* layout = _linesBox->layout();
    while (QLayoutItem* old = layout->takeAt(0)) {
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    const Instant now = windowClock(*_state).now();
    for (const ConversationLine& line : _lines)
        layout->addWidget(conversationLineView(line, now));
    _linesBox->setVisible(!_lines.isEmpty());
}

// ---- excerpt image ----

AttentionExcerptImage::AttentionExcerptImage(StateContainer& state, AttentionImage image, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("attention-excerpt-image"));
    setFixedSize(160, 120);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(image.fileName && !image.fileName->isEmpty() ? *image.fileName : QStringLiteral("Image"));
    QPointer<AttentionExcerptImage> self(this);
    spawn(
        [](QPointer<AttentionExcerptImage> tile, StateContainer* container, AttentionImage shown) -> QCoro::Task<void> {
            const QImage picture = co_await attentionExcerptPicture(*container, std::move(shown));
            if (!tile || picture.isNull())
                co_return;
            tile->_picture = picture;
            tile->update();
        }(self, &state, std::move(image)),
        "attention excerpt image");
}

void AttentionExcerptImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = currentTokens().radii.medium;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);
    if (_picture.isNull()) {
        painter.fillRect(rect(), currentTokens().ink(5));
        return;
    }
    // Cropped to cover the tile.
    const QSize scaled = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.drawImage(target, _picture);
}

void AttentionExcerptImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        Q_EMIT pressed();
}

} // namespace tolvik
