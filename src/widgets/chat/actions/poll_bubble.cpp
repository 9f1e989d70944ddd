#include "widgets/chat/actions/poll_bubble.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/poll_rules.h"
#include "models/chat/messages/poll_store.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/chat/room_chrome/chat_page_route.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/actions/poll_votes_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kPollGlyphRadioOn = 0xE345;  // circle-dot
constexpr char32_t kPollGlyphRadioOff = 0xE076; // circle
constexpr char32_t kPollGlyphCheckOn = 0xE16A;  // check-square
constexpr char32_t kPollGlyphCheckOff = 0xE167; // square
constexpr char32_t kPollGlyphUnavailable = 0xE068;

constexpr int kPollMarkSize = 20;
constexpr int kPollBarHeight = 6;

TextTheme pollTextTheme()
{
    return AppleTypography::createTextTheme(currentTokens().brightness);
}

QColor pollAccent(const std::optional<QColor>& color)
{
    return color ? *color : currentTokens().colors.mePrimary;
}

QColor pollMuted(const std::optional<QColor>& color)
{
    return color ? withOpacity(*color, 0.75) : currentTokens().colors.secondaryLabel;
}

// The 20-point divider above "View votes", its line in the middle.
class PollDivider final : public QWidget
{
public:
    PollDivider(QColor ink, QWidget* parent) : QWidget(parent), _ink(std::move(ink))
    {
        setObjectName(QStringLiteral("pollDivider"));
        setFixedHeight(20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 9.5, width(), 1), _ink);
    }

private:
    QColor _ink;
};

// One line of text, with an optional 16-point glyph 6 before it, as tall as
// the text plus `padY` above and below.
class PollPaintedLine final : public QWidget
{
public:
    PollPaintedLine(std::optional<char32_t> glyph, QString text, QFont font, QColor color, Qt::Alignment align,
                    int padY, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(glyph), _text(std::move(text)), _font(std::move(font)), _color(std::move(color)),
          _align(align), _padY(padY)
    {
        setAccessibleName(_text);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(_font);
        const double glyph = _glyph ? 16 + 6 : 0;
        return {int(std::ceil(glyph + metrics.horizontalAdvance(_text))) + 1,
                int(std::ceil(std::max(metrics.height(), _glyph ? 16.0 : 0.0))) + 2 * _padY};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSize hint = sizeHint();
        double x = _align & Qt::AlignHCenter ? (width() - hint.width()) / 2.0 : 0;
        if (_glyph) {
            paintAppGlyph(p, QRectF(x, (height() - 16) / 2.0, 16, 16), *_glyph, 16, _color);
            x += 22;
        }
        p.setFont(_font);
        p.setPen(_color);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    std::optional<char32_t> _glyph;
    QString _text;
    QFont _font;
    QColor _color;
    Qt::Alignment _align;
    int _padY;
};

} // namespace

// --- voter stack ---

PollVoterStack::PollVoterStack(const QStringList& voterIds, const QList<ChatParticipant>& participants, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pollVoterStack"));
    _count = int(std::min<qsizetype>(voterIds.size(), kShown));
    for (int i = 0; i < _count; ++i) {
        const QString& id = voterIds[i];
        PersonAvatarConfig config;
        config.id = id;
        config.diameter = kDiameter - 3;
        for (const ChatParticipant& participant : participants) {
            if (participant.id != id)
                continue;
            config.name = participant.name;
            config.avatarUrl = participant.avatar.value_or(QString());
            if (participant.isAgent())
                config.id.clear();
            break;
        }
        auto* avatar = new PersonAvatar(config, this);
        avatar->setGeometry(i * kStep + 1, 1, kDiameter - 3, kDiameter - 3);
        avatar->lower();
    }
    // Later avatars sit over earlier ones.
    const auto avatars = findChildren<PersonAvatar*>(Qt::FindDirectChildrenOnly);
    for (PersonAvatar* avatar : avatars)
        avatar->raise();
    setFixedSize(sizeHint());
}

QSize PollVoterStack::sizeHint() const
{
    if (_count == 0)
        return {0, 0};
    return {kDiameter + kStep * (_count - 1), kDiameter};
}

void PollVoterStack::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentTokens().colors.popover);
    for (int i = 0; i < _count; ++i)
        p.drawEllipse(QRectF(i * kStep - 0.5, -0.5, kDiameter, kDiameter));
}

// --- option row ---

PollOptionRow::PollOptionRow(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("pollOptionRow"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!_in.option.voters.isEmpty())
        _stack = new PollVoterStack(_in.option.voters, _in.participants, this);
    setCursor(_in.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(_in.option.text);
}

double PollOptionRow::barFraction() const
{
    return std::clamp(_in.fraction, 0.0, 1.0);
}

int PollOptionRow::countWidth() const
{
    const QFontMetricsF metrics(pollTextTheme().bodySmall.withWeight(600).toFont());
    return int(std::ceil(metrics.horizontalAdvance(QString::number(_in.option.voteCount))));
}

QRectF PollOptionRow::textRect(int width) const
{
    const int stackWidth = _stack ? _stack->width() + 6 : 0;
    const double left = kPollMarkSize + 8;
    const double right = width - countWidth() - 8 - stackWidth;
    const QFontMetricsF metrics(pollTextTheme().bodyMedium.toFont());
    const QRectF bound = metrics.boundingRect(QRectF(0, 0, std::max(10.0, right - left), 10000),
                                              Qt::TextWordWrap, _in.option.text);
    const double height = std::max<double>(kPollMarkSize, bound.height());
    return {left, 0, std::max(10.0, right - left), height};
}

int PollOptionRow::heightForWidth(int width) const
{
    return int(std::ceil(textRect(width).height())) + 6 + kPollBarHeight;
}

QSize PollOptionRow::sizeHint() const
{
    return {PollBubble::kMaxWidth, heightForWidth(PollBubble::kMaxWidth)};
}

void PollOptionRow::resizeEvent(QResizeEvent*)
{
    if (!_stack)
        return;
    const QRectF text = textRect(width());
    const double top = (text.height() - PollVoterStack::kDiameter) / 2;
    _stack->move(int(width() - countWidth() - 6 - _stack->width()), int(std::max(0.0, top)));
}

void PollOptionRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = pollTextTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_in.enabled && (_hover || _pressed)) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokens.ink(_pressed ? 8 : 3));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QRectF text = textRect(width());
    const double rowMid = text.height() / 2;
    const char32_t mark = _in.multiple ? (_in.selected ? kPollGlyphCheckOn : kPollGlyphCheckOff)
                                       : (_in.selected ? kPollGlyphRadioOn : kPollGlyphRadioOff);
    paintAppGlyph(p, QRectF(0, rowMid - kPollMarkSize / 2.0, kPollMarkSize, kPollMarkSize), mark, kPollMarkSize,
                  _in.selected ? pollAccent(_in.color) : pollMuted(_in.color));
    p.setFont(theme.bodyMedium.toFont());
    p.setPen(_in.color ? *_in.color : tokens.colors.label);
    p.drawText(text, Qt::TextWordWrap | Qt::AlignVCenter | Qt::AlignLeft, _in.option.text);
    p.setFont(theme.bodySmall.withWeight(600).toFont());
    p.setPen(pollMuted(_in.color));
    p.drawText(QRectF(width() - countWidth(), 0, countWidth(), text.height()), Qt::AlignVCenter | Qt::AlignRight,
               QString::number(_in.option.voteCount));
    const QRectF track(0, text.height() + 6, width(), kPollBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(_in.color ? withOpacity(*_in.color, 0.25) : tokens.colors.surfaceHighest);
    p.drawRoundedRect(track, 4, 4);
    if (barFraction() > 0) {
        p.setBrush(pollAccent(_in.color));
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * barFraction(), track.height()), 4, 4);
    }
}

void PollOptionRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _in.enabled) {
        _pressed = true;
        update();
    }
}

void PollOptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = std::exchange(_pressed, false);
    update();
    if (wasPressed && _in.enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void PollOptionRow::enterEvent(QEnterEvent*)
{
    _hover = true;
    update();
}

void PollOptionRow::leaveEvent(QEvent*)
{
    _hover = false;
    _pressed = false;
    update();
}

// --- the bubble ---

// The bubble's requests; each checks that the bubble is still there after it waits.
struct PollBubbleOps
{
    static QCoro::Task<void> refresh(QPointer<PollBubble> self, std::shared_ptr<PollStore> polls, QString pollId)
    {
        enum class Outcome { none, loaded, notFound, refused };
        const quint64 voteChanges = self ? self->_voteChanges : 0;
        PollAnswer<Poll> answer = co_await polls->read(pollId);
        std::optional<Poll> poll = std::move(answer.value);
        // A refusal with a status; a failure to reach the backend keeps what the bubble shows.
        Outcome outcome = Outcome::none;
        if (poll)
            outcome = Outcome::loaded;
        else if (answer.failure == PollFailure::notFound)
            outcome = Outcome::notFound;
        else if (answer.failure == PollFailure::refused)
            outcome = Outcome::refused;
        if (!self)
            co_return;
        switch (outcome) {
        case Outcome::loaded:
            // A vote tapped or answered meanwhile is newer than this read: read
            // again once no vote waits (the last answer shows until then).
            if (self->_voteChanges != voteChanges || !self->_pending.isEmpty()) {
                if (self->_pending.isEmpty())
                    self->refresh();
                break;
            }
            self->_poll = std::move(poll);
            self->_unavailable = false;
            self->_retryCount = 0;
            self->rebuild();
            break;
        case Outcome::notFound:
            if (self->_retryCount < kPollNotFoundRetries) {
                const qint64 delay = pollRetryDelayMs(self->_retryCount);
                ++self->_retryCount;
                const AliveGuard alive = self->_alive.guard();
                QPointer<PollBubble> bubble = self;
                Scheduler::instance().singleShot(delay, [alive, bubble] {
                    if (alive.isAlive() && bubble)
                        bubble->refresh();
                });
            } else {
                self->_unavailable = true;
                self->rebuild();
            }
            break;
        case Outcome::refused:
            self->_unavailable = true;
            self->rebuild();
            break;
        case Outcome::none: break;
        }
    }

    static QCoro::Task<void> vote(QPointer<PollBubble> self, std::shared_ptr<PollStore> polls, QString optionId,
                                  QString pollId, bool selected, Poll previous)
    {
        // Any failure puts the poll back below.
        std::optional<Poll> answer = (co_await polls->vote(optionId, pollId, selected)).value;
        if (!self)
            co_return;
        ++self->_voteChanges;
        if (answer) {
            self->_poll = std::move(answer);
        } else {
            self->_poll = previous;
            const QString text = QStringLiteral("Could not register your vote.");
            if (self->_env.showSnackBar)
                self->_env.showSnackBar(text);
            else if (SnackBarHost* snacks = SnackBarHost::forWidget(self))
                snacks->show({text, {}, {}, 4000});
        }
        self->_pending.remove(optionId);
        self->rebuild();
    }
};

PollBubble::PollBubble(ChatMessage message, PollBubbleEnv env, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _env(std::move(env))
{
    setObjectName(QStringLiteral("pollBubble"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    _poll = Poll::fromMetadata(_message.metadata ? &*_message.metadata : nullptr);
    if (_env.fixedPoll || _env.fixedUnavailable) {
        if (_env.fixedPoll)
            _poll = _env.fixedPoll;
        _unavailable = _env.fixedUnavailable;
        rebuild();
        return;
    }
    if (!_env.service) {
        _unavailable = true;
        rebuild();
        return;
    }
    const std::optional<QString> id = pollId();
    PollStore& polls = *_env.service;
    if (id)
        polls.followChanges();
    _changes = connect(&polls, &PollStore::pollChanged, this, [this](const QString& changed) {
        if (pollId() == changed)
            refresh();
    });
    std::optional<Poll> held = id ? polls.held(*id) : std::nullopt;
    if (held) {
        _poll = std::move(held);
    } else if (id) {
        QPointer<PollBubble> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->refresh();
        });
    }
    rebuild();
}

PollBubble::~PollBubble()
{
    _alive.invalidate();
    disconnect(_changes);
}

std::optional<QString> PollBubble::pollId() const
{
    if (_poll)
        return _poll->id;
    if (_message.metadata) {
        if (const auto id = JsonRead::text(*_message.metadata, "poll_id"))
            return *id;
    }
    return std::nullopt;
}

void PollBubble::refresh()
{
    const std::optional<QString> id = pollId();
    if (!id || !_env.service)
        return;
    spawn(PollBubbleOps::refresh(QPointer<PollBubble>(this), _env.service, *id), "poll refresh");
}

void PollBubble::tapOption(const QString& optionId)
{
    const std::optional<QString> id = pollId();
    if (!_poll || !id || !_env.service || _pending.contains(optionId))
        return;
    const bool selected = !_poll->isSelected(optionId);
    const Poll previous = *_poll;
    const std::optional<QString> me = _env.signedInUserId ? _env.signedInUserId() : std::nullopt;
    _poll = applyOptimisticVote(previous, optionId, selected, me);
    _pending.insert(optionId);
    ++_voteChanges;
    rebuild();
    spawn(PollBubbleOps::vote(QPointer<PollBubble>(this), _env.service, optionId, *id, selected, previous), "poll vote");
}

void PollBubble::openVotes()
{
    const std::optional<QString> id = pollId();
    if (!id)
        return;
    if (_env.openVotes)
        _env.openVotes(*id);
    else if (_env.service)
        openPollVotes(this, *id, _env.service);
}

QList<PollOptionRow*> PollBubble::optionRows() const
{
    return findChildren<PollOptionRow*>();
}

int PollBubble::heightForWidth(int width) const
{
    // A column of rows that do not wrap has no height-for-width of its own.
    const int w = std::min(width, kMaxWidth);
    return _column->hasHeightForWidth() ? _column->heightForWidth(w) : _column->sizeHint().height();
}

QSize PollBubble::sizeHint() const
{
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

void PollBubble::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        if (QLayout* layout = item->layout())
            delete layout;
        delete item;
    }
    for (PollOptionRow* row : findChildren<PollOptionRow*>(Qt::FindDirectChildrenOnly))
        row->setParent(nullptr), row->deleteLater();
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = pollTextTheme();
    const std::optional<QColor>& color = _env.color;
    if (_unavailable) {
        QFont font = theme.bodyMedium.toFont();
        font.setItalic(true);
        auto* row = new PollPaintedLine(kPollGlyphUnavailable, QStringLiteral("Poll unavailable"), font,
                                        tokens.colors.secondaryLabel, Qt::AlignLeft, 0, this);
        row->setObjectName(QStringLiteral("pollUnavailable"));
        _column->addWidget(row);
    } else if (!_poll) {
        auto* text = chatPlainLabel(_message.content, theme.bodyMedium, color ? *color : tokens.colors.label, this);
        text->setObjectName(QStringLiteral("pollFallbackText"));
        _column->addWidget(text);
    } else {
        const Poll& poll = *_poll;
        auto* question = chatPlainLabel(poll.question, theme.titleSmall.withWeight(700),
                                   color ? *color : tokens.colors.label, this);
        question->setObjectName(QStringLiteral("pollQuestion"));
        _column->addWidget(question);
        _column->addSpacing(4);
        auto* hint = chatPlainLabel(poll.allowMultiple ? QStringLiteral("Select one or more") : QStringLiteral("Select one"),
                               theme.bodySmall, pollMuted(color), this);
        hint->setObjectName(QStringLiteral("pollHint"));
        _column->addWidget(hint);
        _column->addSpacing(12);
        for (const PollOption& option : poll.options) {
            PollOptionRow::Inputs inputs;
            inputs.option = option;
            inputs.selected = poll.isSelected(option.id);
            inputs.multiple = poll.allowMultiple;
            inputs.fraction = pollOptionFraction(poll, option);
            inputs.participants = _env.participants;
            inputs.enabled = !_pending.contains(option.id);
            inputs.color = color;
            auto* row = new PollOptionRow(std::move(inputs), this);
            const QString optionId = option.id;
            connect(row, &PollOptionRow::tapped, this, [this, optionId] { tapOption(optionId); });
            _column->addWidget(row);
            _column->addSpacing(12);
        }
        _column->addWidget(new PollDivider(color ? withOpacity(*color, 0.3) : tokens.colors.separator, this));
        auto* votes = new Pressable(this);
        votes->setObjectName(QStringLiteral("pollViewVotes"));
        votes->setAccessibleName(QStringLiteral("View votes"));
        votes->setFillWidth(true);
        votes->setCursorOverride(Qt::PointingHandCursor);
        votes->setContent(new PollPaintedLine(
            {}, QStringLiteral("View votes"), theme.labelLarge.withWeight(600).toFont(),
            color ? *color : tokens.colors.mePrimary, Qt::AlignCenter, 6));
        connect(votes, &AppInteraction::tapped, this, &PollBubble::openVotes);
        _column->addWidget(votes);
    }
    updateGeometry();
    Q_EMIT contentChanged();
}

void openPollVotes(QWidget* context, const QString& pollId, std::shared_ptr<PollStore> polls)
{
    pushChatPage(context, new PollVotesScreen(pollId, std::move(polls)), QStringLiteral("Votes"));
}

namespace {

// Hosts the bubble widget in a painted row: the row parents it and the part
// keeps it at its origin and size.
class PollMessageContent final : public MessageContentView
{
public:
    explicit PollMessageContent(const MessageContentInput& input)
    {
        PollBubbleEnv env;
        env.service = input.media.polls;
        env.participants = input.people.participants;
        const std::optional<QString> viewer = input.people.viewerUserId;
        env.signedInUserId = [viewer] { return viewer; };
        if (input.isOwn)
            env.color = input.state.ownTextColor;
        env.showSnackBar = input.actions.showSnackBar;
        _bubble = new PollBubble(input.message, std::move(env));
        QObject::connect(_bubble, &PollBubble::contentChanged, _bubble, [this] {
            if (_width <= 0)
                return;
            const QSize before = _size;
            layout(_width);
            if (_size != before)
                notifySizeChanged();
            else
                requestUpdate();
        });
    }
    ~PollMessageContent() override
    {
        // Unparented bubbles are ours; the row deletes the ones it took.
        if (_bubble && !_bubble->parentWidget())
            delete _bubble;
    }

    QSize layout(int width) override
    {
        _width = width;
        if (!_bubble)
            return {};
        const int w = std::min(width, PollBubble::kMaxWidth);
        _size = QSize(w, _bubble->heightForWidth(w));
        _bubble->resize(_size);
        return _size;
    }
    QSize size() const override { return _size; }
    void paint(QPainter&, QPoint origin) const override
    {
        if (_bubble && _bubble->pos() != origin)
            _bubble->move(origin);
        if (_bubble && _bubble->parentWidget() && !_bubble->isVisible())
            _bubble->show();
    }
    QWidget* childWidget() override { return _bubble; }
    QString accessibleText() const override
    {
        if (!_bubble)
            return {};
        return _bubble->poll() ? _bubble->poll()->question : QStringLiteral("Poll");
    }

private:
    QPointer<PollBubble> _bubble;
    QSize _size;
    int _width = 0;
};

} // namespace

std::unique_ptr<MessageContentView> buildPollContent(const MessageContentInput& input)
{
    return std::make_unique<PollMessageContent>(input);
}

} // namespace tolvik
