#include "widgets/chat/threads/thread_row_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_placements.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/text/themed_label.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace thread_row_view_detail {

constexpr char32_t kThreadRowFallbackGlyph = 0xE116; // message-circle
constexpr double kThreadRowAvatarColumn = 40;

// The icon font's code points of the names threadKindIcon picks.
char32_t threadRowKindGlyph(ThreadRowKind kind)
{
    static const QHash<QString, char32_t> codes{
        {QStringLiteral("bot"), 0xE1BB},          {QStringLiteral("shield-check"), 0xE1FF},
        {QStringLiteral("phone"), 0xE133},        {QStringLiteral("phone-missed"), 0xE137},
        {QStringLiteral("file-text"), 0xE0CC},    {QStringLiteral("message-circle"), 0xE116},
        {QStringLiteral("mail"), 0xE10F},         {QStringLiteral("folder"), 0xE0D7},
        {QStringLiteral("target"), 0xE180},       {QStringLiteral("calendar"), 0xE063},
        {QStringLiteral("git-pull-request"), 0xE0E5}, {QStringLiteral("workflow"), 0xE425},
        {QStringLiteral("database"), 0xE0AD},     {QStringLiteral("rocket"), 0xE286},
        {QStringLiteral("play"), 0xE13C},         {QStringLiteral("share-2"), 0xE156},
        {QStringLiteral("check-square"), 0xE16A},
    };
    return codes.value(threadKindIcon(kind), kThreadRowFallbackGlyph);
}

QFont threadRowFont(double size, int weight)
{
    QFont font = chatRowFont(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

double threadRowBodySize(double viewportWidth)
{
    return viewportWidth < 768 ? 16 : 14;
}

ThemedLabel* threadRowText(const QString& text, const QString& key, QFont font, InkStep ink)
{
    auto* label = new ThemedLabel(text, [font] { return font; }, [ink] { return currentTokens().ink(ink); });
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Holds a child centred on the title's first line without growing the line.
QWidget* threadRowFirstLineBox(QWidget* child, int lineHeight)
{
    auto* box = new QWidget;
    box->setFixedHeight(lineHeight);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignVCenter);
    return box;
}

} // namespace thread_row_view_detail

QString threadRowReplyText(std::optional<qint64> replyCount)
{
    if (!replyCount || *replyCount <= 0)
        return {};
    return QStringLiteral("%1 %2 ›").arg(*replyCount).arg(*replyCount == 1 ? QStringLiteral("reply")
                                                                           : QStringLiteral("replies"));
}

bool threadRowOpensThread(const ThreadRowInputs& inputs)
{
    if (!inputs.opens)
        return false;
    const bool hasReplies = inputs.replyCount && *inputs.replyCount > 0;
    return hasReplies || inputs.status || !inputs.linkAction;
}

double threadRowCaptionSize(double viewportWidth)
{
    if (viewportWidth < 768)
        return 12 * 1.15;
    if (viewportWidth >= 2560)
        return 12 * 1.2;
    if (viewportWidth >= 1920)
        return 12 * 1.1;
    return 12;
}

ThreadRingLook threadRingLook(const ThreadRowRing& ring, ThreadRowKind kind, const AppTokens& tokens)
{
    static const QColor green = QColor::fromRgba(0xFF34C759);
    static const QColor blue = QColor::fromRgba(0xFF0A84FF);
    static const QColor grey = QColor::fromRgba(0xFF8E8E93);
    const QColor assistant = tokens.colors.accentPurple;
    ThreadRingLook look;
    if (const auto* progress = std::get_if<ThreadRowProgress>(&ring)) {
        look.name = QStringLiteral("progress");
        look.fraction = std::clamp(double(progress->done) / double(std::max<qint64>(progress->total, 1)), 0.0, 1.0);
    } else {
        look.name = std::get<ThreadRowState>(ring).state;
        if (look.name == QLatin1String("done"))
            look.fraction = 1;
        else if (look.name == QLatin1String("working"))
            look.fraction = 0.3;
    }
    const QString& name = look.name;
    if (name == QLatin1String("live")) {
        look.track = look.glyph = green;
    } else if (name == QLatin1String("ringing")) {
        look.track = look.glyph = blue;
    } else if (name == QLatin1String("needs-you")) {
        look.track = look.glyph = assistant;
    } else if (name == QLatin1String("working")) {
        look.track = grey;
        look.glyph = assistant;
    } else {
        look.track = grey;
        switch (kind) {
        case ThreadRowKind::agent:
        case ThreadRowKind::approval:
        case ThreadRowKind::run:
            look.glyph = QColor::fromRgba(0xFF7440C8);
            break;
        case ThreadRowKind::email:
            look.glyph = QColor::fromRgba(0xFFB35900);
            break;
        default:
            look.glyph = tokens.ink(InkStep::ink60);
        }
    }
    if (name == QLatin1String("done"))
        look.arc = green;
    else if (name == QLatin1String("working"))
        look.arc = assistant;
    else
        look.arc = blue;
    const bool strong = name == QLatin1String("live") || name == QLatin1String("ringing")
                        || name == QLatin1String("needs-you");
    look.trackWidth = strong ? 2 : 1.5;
    return look;
}

struct ThreadRowRingIcon::Motion
{
    explicit Motion(QWidget* owner) : spin(owner) {}
    SpinnerRotation spin;
    TimerHandle pulse;
    qint64 pulseStart = 0;
    double opacity = 1;
};

ThreadRowRingIcon::ThreadRowRingIcon(ThreadRowRing ring, ThreadRowKind kind, QWidget* parent)
    : QWidget(parent), _ring(std::move(ring)), _kind(kind), _motion(new Motion(this))
{
    setObjectName(QStringLiteral("thread_row_ring_") + look().name);
    setFixedSize(32, 32);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this] { syncMotion(); });
    syncMotion();
}

ThreadRowRingIcon::~ThreadRowRingIcon()
{
    _motion->pulse.cancel();
    delete _motion;
}

ThreadRingLook ThreadRowRingIcon::look() const
{
    return threadRingLook(_ring, _kind, currentTokens());
}

bool ThreadRowRingIcon::isSpinning() const
{
    return _motion->spin.isStarted();
}

bool ThreadRowRingIcon::isPulsing() const
{
    return _motion->pulse.isActive();
}

double ThreadRowRingIcon::turn() const
{
    return isSpinning() ? _motion->spin.degrees() : 0;
}

void ThreadRowRingIcon::syncMotion()
{
    const QString name = look().name;
    const bool still = ReducedMotion::instance().enabled();
    if (!still && name == QLatin1String("working"))
        _motion->spin.start();
    else
        _motion->spin.stop();
    const int period = name == QLatin1String("live") ? 1000 : name == QLatin1String("ringing") ? 450 : 0;
    if (still || period == 0 || !isVisible()) {
        _motion->pulse.cancel();
        _motion->opacity = 1;
        update();
        return;
    }
    if (_motion->pulse.isActive())
        return;
    _motion->pulseStart = Clock::instance().monotonicMicros();
    _motion->pulse = Scheduler::instance().periodic(33, [this, period] {
        _motion->opacity = Pulse::opacityAt((Clock::instance().monotonicMicros() - _motion->pulseStart) / 1000, period);
        update();
    });
}

void ThreadRowRingIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncMotion();
}

void ThreadRowRingIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _motion->pulse.cancel();
}

void ThreadRowRingIcon::paintEvent(QPaintEvent*)
{
    const ThreadRingLook ring = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_motion->opacity);
    const QPointF centre(16, 16);
    p.save();
    p.translate(centre);
    p.rotate(turn());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ring.track, ring.trackWidth));
    const QRectF circle(-14.75, -14.75, 29.5, 29.5);
    p.drawEllipse(circle);
    if (ring.fraction > 0) {
        p.setPen(QPen(ring.arc, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(circle, 90 * 16, -int(std::lround(ring.fraction * 360 * 16)));
    }
    p.restore();
    paintAppGlyph(p, QRectF(rect()), thread_row_view_detail::threadRowKindGlyph(_kind), 14, ring.glyph);
}

bool sameThreadRowLook(const ThreadRowInputs& a, const ThreadRowInputs& b)
{
    return !a.linkAction && !b.linkAction && a.kind == b.kind && a.ring == b.ring && a.title == b.title
        && a.quoted == b.quoted && a.isPrivate == b.isPrivate && a.home == b.home && a.meta == b.meta && a.chip == b.chip
        && a.replyCount == b.replyCount && a.unreadCount == b.unreadCount && a.mentionCount == b.mentionCount
        && a.status == b.status && a.roomId == b.roomId && a.open == b.open && a.opens == b.opens
        && a.linkLabel == b.linkLabel && a.runHead == b.runHead && a.viewportWidth == b.viewportWidth && a.key == b.key;
}

ThreadRow::ThreadRow(ThreadRowInputs inputs, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    namespace d = thread_row_view_detail;
    if (!_inputs.key.isEmpty())
        setObjectName(_inputs.key);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    const bool opensThread = threadRowOpensThread(_inputs);
    if (opensThread || _inputs.linkAction)
        setCursor(Qt::PointingHandCursor);
    if (opensThread) {
        setAccessibleName(threadRowLabel(_inputs.isPrivate, _inputs.mentionCount, _inputs.replyCount, _inputs.title,
                                         _inputs.unreadCount));
    }

    const double width = _inputs.viewportWidth;
    const double bodySize = d::threadRowBodySize(width);
    const double caption = threadRowCaptionSize(width);
    const QFont titleFont = d::threadRowFont(bodySize, _inputs.quoted ? QFont::Medium : QFont::DemiBold);
    const int titleLine = int(std::ceil(bodySize * 1.45));
    const int bodyLine = int(std::ceil(bodySize * (width >= 768 ? 1.4286 : 1.25)));
    const double extra = trailing ? std::max(0.0, (32 - titleLine) / 2.0 + 1) : 0;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, int(1 + extra), 6, int(2 + extra));
    row->setSpacing(0);
    auto* avatar = new QVBoxLayout;
    avatar->setContentsMargins(4, 2, 4, 0);
    _ring = new ThreadRowRingIcon(_inputs.ring.value_or(ThreadRowState{QStringLiteral("idle")}), _inputs.kind);
    avatar->addWidget(_ring, 0, Qt::AlignTop | Qt::AlignHCenter);
    avatar->addStretch(1);
    row->addLayout(avatar);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* title = new QHBoxLayout;
    title->setSpacing(0);
    if (_inputs.isPrivate) {
        auto* lock = new GlyphLabel(glyphs::kLock, 12, [] { return currentTokens().ink(InkStep::ink40); });
        lock->setObjectName(QStringLiteral("thread-row-lock"));
        lock->setBoxSize({12, 12});
        lock->setContentsMargins(0, 4, 0, 0);
        title->addWidget(lock, 0, Qt::AlignTop);
        title->addSpacing(6);
    }
    if (_inputs.quoted)
        title->addSpacing(10); // the quotation bar and its inset
    auto* titleText = new OverflowTooltipText(_inputs.title, titleFont, 2, _inputs.title);
    titleText->setObjectName(QStringLiteral("thread-row-title"));
    titleText->setColor(currentTokens().ink(InkStep::ink90));
    title->addWidget(titleText, 0, Qt::AlignTop);
    if (_inputs.home) {
        title->addSpacing(6);
        title->addWidget(d::threadRowText(QStringLiteral("in ") + *_inputs.home, QStringLiteral("thread-row-home"),
                                          d::threadRowFont(bodySize, QFont::Normal), InkStep::ink40),
                         0, Qt::AlignTop);
    }
    title->addStretch(1);
    if (!_inputs.open && _inputs.mentionCount > 0) {
        title->addSpacing(12);
        title->addWidget(d::threadRowFirstLineBox(new ThreadUnreadPip(_inputs.mentionCount, true, false, true),
                                                  titleLine),
                         0, Qt::AlignTop);
    }
    if (_inputs.chip) {
        title->addSpacing(12);
        title->addWidget(d::threadRowFirstLineBox(new ThreadChipLabel(*_inputs.chip, caption), titleLine), 0,
                         Qt::AlignTop);
    }
    const bool drawsLink = _inputs.linkAction && opensThread;
    if (drawsLink || trailing) {
        title->addSpacing(12);
        auto* end = new QWidget;
        auto* endLine = new QHBoxLayout(end);
        endLine->setContentsMargins(0, 0, 0, 0);
        endLine->setSpacing(6);
        if (drawsLink)
            endLine->addWidget(new ThreadRowLink(_inputs.linkLabel, _inputs.linkAction, caption));
        if (trailing)
            endLine->addWidget(trailing);
        end->setFixedHeight(std::max(titleLine, trailing ? 32 : 0));
        title->addWidget(end, 0, Qt::AlignTop);
        if (trailing)
            title->setContentsMargins(0, 0, 0, 0);
    }
    column->addLayout(title);

    QStringList meta;
    for (const QString& item : _inputs.meta) {
        if (!item.isEmpty() && meta.size() < 2)
            meta << item;
    }
    if (!meta.isEmpty()) {
        auto* metaText = new OverflowTooltipText(meta.join(QStringLiteral("  ·  ")),
                                                 d::threadRowFont(bodySize, QFont::Normal), 1, QString());
        metaText->setObjectName(QStringLiteral("thread-row-meta"));
        metaText->setColor(currentTokens().ink(InkStep::ink50));
        column->addWidget(metaText);
    }

    const bool hasReplies = _inputs.replyCount && *_inputs.replyCount > 0;
    const bool hasStatus = _inputs.status.has_value();
    if (hasReplies || hasStatus) {
        column->addSpacing(2 + (meta.isEmpty() ? 8 : 4));
        _lower = new QWidget;
        _lower->setObjectName(QStringLiteral("thread-row-lower"));
        auto* lower = new QHBoxLayout(_lower);
        lower->setContentsMargins(0, 0, 0, 0);
        lower->setSpacing(0);
        if (hasStatus) {
            const bool working = _inputs.ring && std::holds_alternative<ThreadRowState>(*_inputs.ring)
                                 && std::get<ThreadRowState>(*_inputs.ring).state == QLatin1String("working");
            lower->addWidget(new ThreadStatus(*_inputs.status, _inputs.roomId, working, width, width < 768 ? 4 : 2),
                             1, Qt::AlignTop);
        } else {
            lower->addStretch(1);
        }
        if (!_inputs.open && _inputs.unreadCount > 0) {
            lower->addSpacing(8);
            auto* dot = new QWidget;
            dot->setObjectName(QStringLiteral("thread-row-new-dot"));
            dot->setFixedSize(6, 6);
            lower->addWidget(d::threadRowFirstLineBox(dot, bodyLine), 0, Qt::AlignTop);
            lower->addSpacing(4);
            auto* fresh = new ThemedLabel(
                QString::number(_inputs.unreadCount) + QStringLiteral(" new"),
                [caption] { return d::threadRowFont(caption, QFont::DemiBold); },
                [] { return currentTokens().color(ColorRole::Accent); });
            fresh->setObjectName(QStringLiteral("thread-row-unread"));
            lower->addWidget(d::threadRowFirstLineBox(fresh, bodyLine), 0, Qt::AlignTop);
        }
        if (hasReplies) {
            lower->addSpacing(8);
            auto* replies = d::threadRowText(threadRowReplyText(_inputs.replyCount), QStringLiteral("thread-row-replies"),
                                             d::threadRowFont(caption, QFont::Normal), InkStep::ink50);
            replies->setAccessibleName(replyCountLabel(_inputs.replyCount).value_or(QString()));
            lower->addWidget(d::threadRowFirstLineBox(replies, bodyLine), 0, Qt::AlignTop);
        }
        column->addWidget(_lower);
        if (hasStatus) {
            const QColor elbow = _inputs.open ? currentTokens().color(ColorRole::Accent)
                                              : currentTokens().ink(InkStep::ink15);
            _elbow = new ThreadRowElbow(elbow, currentTokens().radii.small, this);
            _elbowHasMeta = !meta.isEmpty();
            _elbowBodyLine = bodyLine;
        }
    }
    row->addLayout(column, 1);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ThreadRow::placeElbow()
{
    if (!_elbow || !_lower)
        return;
    const double contentStart = thread_row_view_detail::kThreadRowAvatarColumn;
    const double top = _lower->y() + (_elbowHasMeta ? -12.0 : 6.0);
    const double height = _elbowBodyLine / 2.0 + (_elbowHasMeta ? 14.75 : -3.25);
    _elbow->setGeometry(int(contentStart - 25), int(std::round(top)), 10, int(std::ceil(std::max(height, 1.0))));
    _elbow->raise();
}

QSize ThreadRow::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // The row never grows past its hint in a column (its vertical policy), so
    // on a narrow one the hint must count the lines its texts wrap to there.
    if (width() > 0 && layout() && layout()->hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), layout()->totalHeightForWidth(width())));
    return hint;
}

void ThreadRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width())
        updateGeometry();
    placeElbow();
}

void ThreadRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeElbow();
}

void ThreadRow::tap()
{
    if (threadRowOpensThread(_inputs))
        Q_EMIT openRequested();
    else if (_inputs.linkAction)
        _inputs.linkAction();
}

void ThreadRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void ThreadRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void ThreadRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void ThreadRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (_inputs.open) {
        p.fillRect(rect(), withOpacity(tokens.color(ColorRole::Accent), 0.12));
    } else if (_hovered && (_inputs.opens || _inputs.linkAction)) {
        p.fillRect(rect(), tokens.ink(InkStep::ink05));
    }
    if (_inputs.quoted) {
        const QWidget* title = findChild<QWidget*>(QStringLiteral("thread-row-title"));
        if (title) {
            const QRect box = title->geometry().translated(title->parentWidget()->mapTo(this, QPoint()));
            p.fillRect(QRectF(box.left() - 10, box.top(), 2, box.height()), QColor::fromRgba(0xFFFFD54F));
        }
    }
    if (_lower) {
        if (const QWidget* dot = findChild<QWidget*>(QStringLiteral("thread-row-new-dot"))) {
            const QPointF centre = QRectF(dot->rect()).center() + QPointF(dot->mapTo(this, QPoint()));
            p.setBrush(tokens.color(ColorRole::Accent));
            p.drawEllipse(centre, 3, 3);
        }
    }
}

} // namespace tolvik
