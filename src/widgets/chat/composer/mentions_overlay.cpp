#include "widgets/chat/composer/mentions_overlay.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kMentionsOverlayAvatar = 32;
constexpr int kMentionsOverlayRowPad = 8;
constexpr int kMentionsOverlayInset = 12;
constexpr int kMentionsOverlayListPad = 4;

constexpr char32_t kMentionsOverlayBroadcastGlyph = 0xE04E; // at-sign
constexpr char32_t kMentionsOverlayGroupGlyph = 0xE1A4;     // users
constexpr char32_t kMentionsOverlayTaskGlyph = 0xE16A;      // check-square
constexpr char32_t kMentionsOverlayDocumentGlyph = 0xE0CC;  // file-text

QFont mentionsOverlayFont(int pixels, int weight)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), pixels).toFont();
    font.setWeight(QFont::Weight(weight));
    return font;
}

QColor mentionsOverlayGlyphColor(MentionGlyph glyph)
{
    const AppTokens& t = currentTokens();
    switch (glyph) {
    case MentionGlyph::task: return t.colors.workPrimary;
    case MentionGlyph::document: return t.colors.communityPrimary;
    case MentionGlyph::broadcast:
    case MentionGlyph::group: break;
    }
    return t.color(ColorRole::Accent);
}

char32_t mentionsOverlayGlyphCode(MentionGlyph glyph)
{
    switch (glyph) {
    case MentionGlyph::broadcast: return kMentionsOverlayBroadcastGlyph;
    case MentionGlyph::group: return kMentionsOverlayGroupGlyph;
    case MentionGlyph::task: return kMentionsOverlayTaskGlyph;
    case MentionGlyph::document: break;
    }
    return kMentionsOverlayDocumentGlyph;
}

// A 32-point circle in the kind's colour at 12 % with its 16-point icon.
class MentionsOverlayGlyph : public QWidget
{
public:
    MentionsOverlayGlyph(MentionGlyph glyph, QWidget* parent) : QWidget(parent), _glyph(glyph)
    {
        setFixedSize(kMentionsOverlayAvatar, kMentionsOverlayAvatar);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = mentionsOverlayGlyphColor(_glyph);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.12));
        painter.drawEllipse(rect());
        paintAppGlyph(painter, QRectF(rect()), mentionsOverlayGlyphCode(_glyph), 16, color);
    }

private:
    MentionGlyph _glyph;
};

QWidget* mentionsOverlayAvatar(const MentionRow& row, QWidget* parent)
{
    if (row.glyph)
        return new MentionsOverlayGlyph(*row.glyph, parent);
    if (row.agentId) {
        std::optional<QString> seat;
        if (!row.agentId->isEmpty())
            seat = row.agentId;
        return new AssistantAvatar(kMentionsOverlayAvatar, seat, row.avatarUrl, parent);
    }
    PersonAvatarConfig config;
    config.name = row.label;
    config.id = row.personId.value_or(QString());
    config.avatarUrl = row.avatarUrl.value_or(QString());
    config.size = PersonAvatarSize::md;
    return new PersonAvatar(config, parent);
}

// Draws `label` in `rect` with the stretch matching `query` at weight 700.
void mentionsOverlayPaintLabel(QPainter& painter, const QRect& rect, const QString& label, const QString& query,
                               int pixels, int weight, const QColor& color)
{
    const QFont plain = mentionsOverlayFont(pixels, weight);
    const qsizetype at = query.isEmpty() ? -1 : label.toLower().indexOf(query.toLower());
    painter.setPen(color);
    if (at < 0 || label.size() != label.toLower().size()) {
        painter.setFont(plain);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(plain).elidedText(label, Qt::ElideRight, rect.width()));
        return;
    }
    const QFont strong = mentionsOverlayFont(pixels, 700);
    const QString pieces[3] = {label.left(at), label.mid(at, query.size()), label.mid(at + query.size())};
    int x = rect.left();
    for (int i = 0; i < 3; ++i) {
        const QFont& font = i == 1 ? strong : plain;
        const QFontMetrics metrics(font);
        const int room = rect.right() - x;
        if (room <= 0)
            break;
        const QString text = metrics.horizontalAdvance(pieces[i]) > room
                                 ? metrics.elidedText(pieces[i], Qt::ElideRight, room)
                                 : pieces[i];
        painter.setFont(font);
        painter.drawText(QRect(x, rect.top(), room, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text);
    }
}

int mentionsOverlayHeadingHeight()
{
    return 8 + QFontMetrics(mentionsOverlayFont(12, 600)).height() + 4;
}

constexpr int kMentionsOverlayRowHeight = kMentionsOverlayRowPad * 2 + kMentionsOverlayAvatar;

const QString kMentionsOverlayTopKey = QStringLiteral("\x01top");
const QString kMentionsOverlayBottomKey = QStringLiteral("\x01bottom");

// A row's key: who or what it offers, so a row keeps its widget while the query narrows the list.
QString mentionsOverlayRowKey(const MentionRow& row)
{
    if (!row.selectable)
        return QStringLiteral("h:") + row.label;
    const MentionChoice& c = row.choice;
    switch (c.kind) {
    case MentionChoice::Kind::participant: return QStringLiteral("p:") + c.participant.id;
    case MentionChoice::Kind::nonMember: return QStringLiteral("n:") + c.participant.id;
    case MentionChoice::Kind::entity: return QStringLiteral("e:") + c.entity.id;
    case MentionChoice::Kind::broadcast: return QStringLiteral("b:") + broadcastMentionName(c.broadcast);
    case MentionChoice::Kind::group: return QStringLiteral("g:") + c.group.id;
    case MentionChoice::Kind::none: break;
    }
    return QStringLiteral("x:") + row.label;
}

// What a row draws; equal looks need no new bind.
bool mentionsOverlaySameLooks(const MentionRow& a, const MentionRow& b)
{
    return a.label == b.label && a.subtitle == b.subtitle && a.personId == b.personId && a.avatarUrl == b.avatarUrl
        && a.glyph == b.glyph && a.agentId == b.agentId && a.highlighted == b.highlighted && a.bold == b.bold
        && a.selectable == b.selectable && a.depth == b.depth;
}

// One row of the list: a heading, a full row, or the compact single-row card.
// Recycled: setRow gives it everything it shows.
class MentionsOverlayRow : public QWidget
{
public:
    MentionsOverlayRow(bool heading, std::function<void(MentionsOverlayRow*)> onClick, QWidget* parent)
        : QWidget(parent), _onClick(std::move(onClick))
    {
        _row.selectable = !heading;
        if (heading) {
            setAccessibleDescription(QStringLiteral("Heading"));
            return;
        }
        setCursor(Qt::PointingHandCursor);
    }

    void setRow(const MentionRow& row, const QString& query, bool compact)
    {
        const bool sameAvatar = _avatar && row.glyph == _row.glyph && row.agentId == _row.agentId
            && row.personId == _row.personId && row.avatarUrl == _row.avatarUrl && row.label == _row.label;
        _row = row;
        _query = query;
        _compact = compact;
        setObjectName(row.selectable ? QStringLiteral("mentionRow") : QStringLiteral("mentionHeading"));
        setAccessibleName(row.label);
        if (row.selectable) {
            if (!sameAvatar) {
                delete _avatar;
                _avatar = mentionsOverlayAvatar(row, this);
                _avatar->show();
            }
            _avatar->move(kMentionsOverlayInset + (compact ? 0 : 16 * row.depth), kMentionsOverlayRowPad);
        }
        update();
    }
    // A row back in the pool is found by no name.
    void clear() { setObjectName(QString()); }

    const MentionRow& row() const { return _row; }
    void setHighlighted(bool on)
    {
        if (_row.highlighted == on)
            return;
        _row.highlighted = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!_row.selectable) {
            painter.setPen(t.color(ColorRole::TextSecondary));
            const QFont font = mentionsOverlayFont(12, 600);
            painter.setFont(font);
            painter.drawText(rect().adjusted(kMentionsOverlayInset, 8, -kMentionsOverlayInset, -4),
                             Qt::AlignLeft | Qt::AlignVCenter, _row.label);
            return;
        }
        if (!_avatar)
            return;
        if (_row.highlighted && !_compact)
            painter.fillRect(rect(), t.ink(5));
        const int textLeft = _avatar->geometry().right() + 1 + 12;
        const QRect text(textLeft, kMentionsOverlayRowPad, width() - kMentionsOverlayInset - textLeft,
                         kMentionsOverlayAvatar);
        const int weight = _row.bold ? 700 : 500;
        if (_compact || !_row.subtitle) {
            mentionsOverlayPaintLabel(painter, text, _row.label, _query, 14, weight, t.color(ColorRole::TextPrimary));
            return;
        }
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2 + 1);
        const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height() + 1);
        mentionsOverlayPaintLabel(painter, top, _row.label, _query, 14, weight, t.color(ColorRole::TextPrimary));
        const QFont small = mentionsOverlayFont(12, 400);
        painter.setFont(small);
        painter.setPen(t.color(ColorRole::TextSecondary));
        painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(small).elidedText(*_row.subtitle, Qt::ElideRight, bottom.width()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_row.selectable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && _onClick) {
            // The click may close the picker and free this row.
            auto onClick = _onClick;
            onClick(this);
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    MentionRow _row;
    QString _query;
    bool _compact = false;
    std::function<void(MentionsOverlayRow*)> _onClick;
    QWidget* _avatar = nullptr;
};

} // namespace

class MentionsOverlay::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(MentionsOverlay& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        if (key == kMentionsOverlayTopKey || key == kMentionsOverlayBottomKey)
            return QStringLiteral("pad");
        return key.startsWith(QLatin1String("h:")) ? QStringLiteral("heading") : QStringLiteral("row");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("pad"))
            return new QWidget(parent);
        QPointer<MentionsOverlay> self(&_owner);
        return new MentionsOverlayRow(kind == QLatin1String("heading"),
                                      [self](MentionsOverlayRow* row) {
                                          if (self)
                                              self->choose(row->row());
                                      },
                                      parent);
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        ++_owner._binds;
        const int at = _owner._rowAt.value(key, -1);
        if (at < 0)
            return;
        static_cast<MentionsOverlayRow*>(row)->setRow(_owner._rows.at(at), _owner._inputs.query, _owner._compact);
    }

    void unbindRow(QWidget* row, const QString& key) override
    {
        if (rowKind(key) != QLatin1String("pad"))
            static_cast<MentionsOverlayRow*>(row)->clear();
    }

    int measureRow(QWidget*, const QString& key, int width) const override { return estimateHeight(key, width); }

    int estimateHeight(const QString& key, int) const override
    {
        if (key == kMentionsOverlayTopKey || key == kMentionsOverlayBottomKey)
            return _owner._compact ? 0 : kMentionsOverlayListPad;
        return key.startsWith(QLatin1String("h:")) ? mentionsOverlayHeadingHeight() : kMentionsOverlayRowHeight;
    }

private:
    MentionsOverlay& _owner;
};

MentionsOverlay::MentionsOverlay(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("mentionsOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(AppTokens::blackAlpha(0.18));
    setGraphicsEffect(shadow);

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("mentionsOverlayScroll"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card paints its own surface under the rows.
    _list->viewport()->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(_list);
    hide();
}

MentionsOverlay::~MentionsOverlay() = default;

void MentionsOverlay::setNonMembersOffered(bool offered)
{
    _nonMembersOffered = offered;
}

void MentionsOverlay::setInputs(MentionPickerInputs inputs)
{
    if (!_nonMembersOffered)
        inputs.nonMembersAllowed = false;
    const bool toTop = !_built || inputs.query != _inputs.query;
    _inputs = std::move(inputs);
    _built = true;
    rebuild(toTop);
}

void MentionsOverlay::rebuild(bool toTop)
{
    const QList<MentionRow> before = std::move(_rows);
    const QHash<QString, int> beforeAt = std::move(_rowAt);
    const bool compactBefore = _compact;
    const QString queryBefore = _shownQuery;
    _rows = buildMentionRows(_inputs);
    int selectable = 0;
    for (const MentionRow& row : _rows)
        selectable += row.selectable ? 1 : 0;
    // Clamped for drawing only; a later, longer list gets the old index back.
    const int shown = std::clamp(_highlighted, 0, std::max(0, selectable - 1));
    _selectable = highlightMentionRow(_rows, shown);
    _compact = !_inputs.phoneLayout && _rows.size() == 1;
    _shownQuery = _inputs.query;

    // Rows whose looks changed are bound again; a changed query or card shape changes them all.
    const bool all = compactBefore != _compact || queryBefore != _shownQuery;
    QStringList keys;
    keys.reserve(_rows.size() + 2);
    keys << kMentionsOverlayTopKey;
    QStringList changed;
    _rowAt.clear();
    _rowAt.reserve(_rows.size());
    _rowKeys.clear();
    _rowKeys.reserve(_rows.size());
    for (int i = 0; i < _rows.size(); ++i) {
        QString key = mentionsOverlayRowKey(_rows.at(i));
        // One offer listed twice (a task under two parents) keeps a key per place.
        for (int n = 2; _rowAt.contains(key); ++n)
            key = mentionsOverlayRowKey(_rows.at(i)) + QLatin1Char('#') + QString::number(n);
        _rowAt.insert(key, i);
        _rowKeys << key;
        const int was = beforeAt.value(key, -1);
        if (was >= 0 && (all || !mentionsOverlaySameLooks(before.at(was), _rows.at(i))))
            changed << key;
        keys << key;
    }
    keys << kMentionsOverlayBottomKey;
    _list->setKeys(keys);
    if (compactBefore != _compact)
        changed << kMentionsOverlayTopKey << kMentionsOverlayBottomKey;
    if (!changed.isEmpty())
        _list->keysChanged(changed);

    const int pad = _compact ? 0 : kMentionsOverlayListPad;
    _contentHeight = 2 * pad + 2;
    for (const MentionRow& row : std::as_const(_rows))
        _contentHeight += row.selectable ? kMentionsOverlayRowHeight : mentionsOverlayHeadingHeight();
    if (toTop)
        _list->verticalScrollBar()->setValue(0);
    place();
}

QWidget* MentionsOverlay::rowWidget(int index) const
{
    return index >= 0 && index < _rowKeys.size() ? _list->rowForKey(_rowKeys.at(index)) : nullptr;
}

void MentionsOverlay::moveSelection(int step)
{
    _highlighted = _selectable == 0 ? 0 : std::clamp(_highlighted + step, 0, _selectable - 1);
    highlightMentionRow(_rows, _highlighted);
    for (const QString& key : _list->liveKeys()) {
        const int at = _rowAt.value(key, -1);
        if (at >= 0)
            static_cast<MentionsOverlayRow*>(_list->rowForKey(key))->setHighlighted(_rows.at(at).highlighted);
    }
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).highlighted) {
            _list->scrollToKey(_rowKeys.at(i), KeyedList::ScrollAlignment::Nearest);
            break;
        }
    }
}

bool MentionsOverlay::confirmSelection()
{
    QList<MentionRow> selectable;
    for (const MentionRow& row : buildMentionRows(_inputs))
        if (row.selectable)
            selectable.append(row);
    if (selectable.isEmpty())
        return false;
    // The row drawn highlighted, also after the list got shorter than the index.
    choose(selectable[std::clamp(_highlighted, 0, int(selectable.size()) - 1)]);
    return true;
}

void MentionsOverlay::choose(const MentionRow& row)
{
    // A copy: the host may delete this picker while it hears the choice.
    const MentionChoice c = row.choice;
    switch (c.kind) {
    case MentionChoice::Kind::participant:
        Q_EMIT participantChosen(c.participant);
        break;
    case MentionChoice::Kind::nonMember:
        Q_EMIT nonMemberChosen(c.participant);
        break;
    case MentionChoice::Kind::entity:
        Q_EMIT entityChosen(c.entity);
        break;
    case MentionChoice::Kind::broadcast:
        Q_EMIT broadcastChosen(c.broadcast);
        break;
    case MentionChoice::Kind::group:
        Q_EMIT groupChosen(c.group);
        break;
    case MentionChoice::Kind::none:
        break;
    }
}

int MentionsOverlay::maxHeight() const
{
    if (_inputs.phoneLayout)
        return _inputs.cardMaxHeight.value_or(kPhoneMaxHeight);
    return _inputs.cardMaxHeight ? std::clamp(*_inputs.cardMaxHeight, 0, kDesktopMaxHeight) : kDesktopMaxHeight;
}

void MentionsOverlay::followField(QWidget* anchor)
{
    if (_anchor)
        _anchor->removeEventFilter(this);
    _anchor = anchor;
    if (!anchor)
        return;
    anchor->installEventFilter(this);
    if (anchor->window() != anchor)
        anchor->window()->installEventFilter(this);
    if (OverlayHost* host = OverlayHost::forWidget(anchor)) {
        host->addOverlay(this, OverlayLayer::Menus);
    } else {
        setParent(anchor->window());
    }
    place();
}

void MentionsOverlay::place()
{
    QWidget* parent = parentWidget();
    if (!_anchor || !parent) {
        setVisible(hasRows() && parent);
        return;
    }
    const QPoint corner = _anchor->mapTo(_anchor->window(), QPoint(0, 0));
    const QPoint anchorTop = parent->mapFrom(_anchor->window(), corner);
    if (_inputs.phoneLayout) {
        // Below the top bar, 4 points over the field, from 8 points in to the field's right edge.
        const std::optional<int> room = phoneMentionCardMaxHeight(kPhoneTopBar, anchorTop.y());
        if (!hasRows() || !room) {
            hide();
            return;
        }
        const int height = std::min({_contentHeight, maxHeight(), *room});
        const int right = anchorTop.x() + _anchor->width();
        setGeometry(8, anchorTop.y() - 4 - height, std::max(0, right - 8), height);
    } else {
        // On the anchor, clear of the window's top edge; under 64 points no card.
        const int room = anchorTop.y() - 4 - 8;
        if (!hasRows() || room < kMinHeight) {
            hide();
            return;
        }
        const int height = std::min({_contentHeight, maxHeight(), room});
        setGeometry(anchorTop.x(), anchorTop.y() - height, kDesktopWidth, height);
    }
    show();
    raise();
}

bool MentionsOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (_anchor && (watched == _anchor || watched == _anchor->window())) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest: {
            QPointer<MentionsOverlay> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->place();
            });
            break;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void MentionsOverlay::paintEvent(QPaintEvent*)
{
    const AppTokens& t = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = t.radii.large;
    QPainterPath path;
    if (_inputs.phoneLayout) {
        path.addRoundedRect(box, r, r);
    } else {
        // The card sits on the field: round on top only.
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
        path.lineTo(box.right() - r, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        path.lineTo(box.bottomRight());
        path.closeSubpath();
    }
    painter.fillPath(path, t.color(ColorRole::Surface));
    painter.setPen(QPen(t.ink(8), 1));
    painter.drawPath(path);
}

bool handleMentionPickerKey(QKeyEvent& key, MentionsOverlay* picker, const std::function<void()>& close)
{
    if (key.type() != QEvent::KeyPress || key.isAutoRepeat())
        return false;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key.modifiers() & Qt::ShiftModifier)
            return false;
        if (picker)
            picker->confirmSelection();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (picker)
            picker->confirmSelection();
        return true;
    case Qt::Key_Escape:
        if (close)
            close();
        return true;
    case Qt::Key_Down:
        if (picker)
            picker->moveSelection(1);
        return true;
    case Qt::Key_Up:
        if (picker)
            picker->moveSelection(-1);
        return true;
    default:
        return false;
    }
}

} // namespace tolvik
