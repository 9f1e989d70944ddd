#include "widgets/dashboard/review_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/row/task_colors.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kReviewAiGlyph = 0xE412;   // sparkles
constexpr char32_t kReviewTaskGlyph = 0xE16A; // check-square
constexpr char32_t kReviewKeepGlyph = 0xE06C; // check
constexpr char32_t kReviewDeleteGlyph = 0xE18D; // trash
constexpr double kReviewChipIcon = 12;
constexpr double kReviewChipGap = 6;
constexpr double kReviewChipLineGap = 4;
constexpr double kReviewBlockGap = 6;

QFont reviewBadgeFont()
{
    TextStyle style = AppleTypography::captionStyle().withWeight(600);
    style.size = 11;
    return style.toFont();
}

QFont reviewTimeFont()
{
    return AppleTypography::captionStyle().toFont();
}

QFont reviewTitleFont()
{
    return AppleTypography::bodyStyle().withWeight(600).toFont();
}

QFont reviewDescriptionFont()
{
    return AppleTypography::bodySmStyle().toFont();
}

QFont reviewChipFont()
{
    TextStyle style = AppleTypography::captionStyle().withWeight(500);
    style.size = 10;
    return style.toFont();
}

// The text wrapped at `width` into at most `maxLines` lines, the last cut with an ellipsis.
QStringList reviewWrappedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QColor reviewChipColor(const ReviewChip& chip, const AppTokens& tokens)
{
    switch (chip.tone) {
    case ReviewChip::Tone::status: return taskStatusColor(chip.status);
    case ReviewChip::Tone::warning: return tokens.colors.warning;
    case ReviewChip::Tone::primary: return tokens.colors.mePrimary;
    case ReviewChip::Tone::knowledge: return CurrencyTheme::get(QStringLiteral("knowledge"), tokens.brightness).color;
    case ReviewChip::Tone::secondaryText: break;
    }
    return tokens.colors.secondaryLabel;
}

double reviewChipWidth(const ReviewChip& chip, const QFontMetricsF& metrics)
{
    return kReviewChipIcon + 3 + metrics.horizontalAdvance(chip.text);
}

} // namespace

struct ReviewCard::Layout
{
    QRectF card;
    QRectF badge;
    QRectF time;
    QList<QRectF> titleLines;
    QStringList title;
    QList<QRectF> descriptionLines;
    QStringList description;
    QList<QRectF> chips;
    int height = 0;
};

ReviewCard::ReviewCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

ReviewCard::~ReviewCard() = default;

void ReviewCard::bind(const ReviewCardView& view)
{
    _offset = 0;
    _wheel = 0;
    _pressed = false;
    _dragging = false;
    if (view == _view) {
        update();
        return;
    }
    _view = view;
    setAccessibleName(_view.title);
    updateGeometry();
    update();
}

ReviewCard::Layout ReviewCard::layoutFor(int width) const
{
    Layout out;
    const double cardWidth = std::max(0, width - 2 * kInset);
    const double inner = std::max(0.0, cardWidth - 2 * kPadding);
    double y = kPadding;
    const double left = kInset + kPadding;

    const QFontMetricsF badgeMetrics(reviewBadgeFont());
    const QString badgeText = _view.assistantMade ? QStringLiteral("AI Task") : QStringLiteral("Task");
    const double badgeWidth = 8 + kReviewChipIcon + 4 + badgeMetrics.horizontalAdvance(badgeText) + 8;
    const double rowHeight = std::max(20.0, badgeMetrics.height() + 6);
    out.badge = QRectF(left, y, badgeWidth, rowHeight);
    const QFontMetricsF timeMetrics(reviewTimeFont());
    const double timeWidth = timeMetrics.horizontalAdvance(_view.timeText);
    out.time = QRectF(left + inner - timeWidth, y, timeWidth, rowHeight);
    y += rowHeight + kReviewBlockGap;

    const QFont titleFont = reviewTitleFont();
    const double titleLine = QFontMetricsF(titleFont).lineSpacing();
    out.title = reviewWrappedLines(_view.title, titleFont, inner, 2);
    for (qsizetype i = 0; i < out.title.size(); ++i) {
        out.titleLines.append(QRectF(left, y, inner, titleLine));
        y += titleLine;
    }
    if (!_view.description.isEmpty()) {
        y += 2;
        const QFont font = reviewDescriptionFont();
        const double line = QFontMetricsF(font).lineSpacing();
        out.description = reviewWrappedLines(_view.description, font, inner, 2);
        for (qsizetype i = 0; i < out.description.size(); ++i) {
            out.descriptionLines.append(QRectF(left, y, inner, line));
            y += line;
        }
    }
    if (!_view.chips.isEmpty()) {
        y += kReviewBlockGap;
        const QFontMetricsF metrics(reviewChipFont());
        const double chipHeight = std::max(kReviewChipIcon, metrics.height());
        double x = left;
        for (const ReviewChip& chip : _view.chips) {
            const double chipWidth = std::min(inner, reviewChipWidth(chip, metrics));
            if (x > left && x + chipWidth > left + inner) {
                x = left;
                y += chipHeight + kReviewChipLineGap;
            }
            out.chips.append(QRectF(x, y, chipWidth, chipHeight));
            x += chipWidth + kReviewChipGap;
        }
        y += chipHeight;
    }
    y += kPadding;
    out.card = QRectF(kInset, 0, cardWidth, y);
    out.height = int(std::ceil(y)) + 8; // the gap below the card
    return out;
}

int ReviewCard::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize ReviewCard::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 480;
    return {width, heightForWidth(width)};
}

void ReviewCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const Layout shape = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = tokens.radii.large;

    // What a swipe uncovers, under the card.
    if (_offset != 0) {
        const bool keep = _offset > 0;
        QPainterPath under;
        under.addRoundedRect(shape.card, radius, radius);
        painter.fillPath(under, keep ? tokens.colors.success : tokens.colors.destructive);
        const QColor ink = tokens.color(ColorRole::OnAccent);
        const QFont font = reviewTitleFont();
        painter.setFont(font);
        painter.setPen(ink);
        const QString label = keep ? QStringLiteral("Keep") : QStringLiteral("Delete");
        const double labelWidth = QFontMetricsF(font).horizontalAdvance(label);
        const double mid = shape.card.center().y();
        if (keep) {
            const double x = shape.card.left() + 20;
            paintAppGlyph(painter, QRectF(x, mid - 10, 20, 20), kReviewKeepGlyph, 18, ink);
            painter.drawText(QRectF(x + 26, mid - 12, labelWidth + 2, 24), Qt::AlignVCenter | Qt::AlignLeft, label);
        } else {
            const double right = shape.card.right() - 20;
            paintAppGlyph(painter, QRectF(right - 20, mid - 10, 20, 20), kReviewDeleteGlyph, 18, ink);
            painter.drawText(QRectF(right - 26 - labelWidth - 2, mid - 12, labelWidth + 2, 24),
                             Qt::AlignVCenter | Qt::AlignRight, label);
        }
    }

    painter.translate(_offset, 0);
    QPainterPath body;
    body.addRoundedRect(shape.card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(body, tokens.colors.popover);
    painter.setPen(QPen(hasFocus() ? tokens.colors.mePrimary : tokens.colors.separator, 1));
    painter.drawPath(body);

    // The type badge.
    const QColor badgeColor = _view.assistantMade ? tokens.colors.mePrimary : tokens.colors.meSecondary;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(badgeColor, 0.10));
    painter.drawRoundedRect(shape.badge, shape.badge.height() / 2, shape.badge.height() / 2);
    paintAppGlyph(painter, QRectF(shape.badge.left() + 8, shape.badge.top(), kReviewChipIcon, shape.badge.height()),
                  _view.assistantMade ? kReviewAiGlyph : kReviewTaskGlyph, kReviewChipIcon, badgeColor);
    painter.setFont(reviewBadgeFont());
    painter.setPen(badgeColor);
    painter.drawText(shape.badge.adjusted(8 + kReviewChipIcon + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     _view.assistantMade ? QStringLiteral("AI Task") : QStringLiteral("Task"));
    painter.setFont(reviewTimeFont());
    painter.setPen(tokens.colors.secondaryLabel);
    painter.drawText(shape.time, Qt::AlignVCenter | Qt::AlignRight, _view.timeText);

    painter.setFont(reviewTitleFont());
    painter.setPen(tokens.colors.label);
    for (qsizetype i = 0; i < shape.title.size(); ++i)
        painter.drawText(shape.titleLines[i], Qt::AlignVCenter | Qt::AlignLeft, shape.title[i]);
    painter.setFont(reviewDescriptionFont());
    painter.setPen(tokens.colors.secondaryLabel);
    for (qsizetype i = 0; i < shape.description.size(); ++i)
        painter.drawText(shape.descriptionLines[i], Qt::AlignVCenter | Qt::AlignLeft, shape.description[i]);

    const QFont chipFont = reviewChipFont();
    const QFontMetricsF chipMetrics(chipFont);
    painter.setFont(chipFont);
    for (qsizetype i = 0; i < _view.chips.size() && i < shape.chips.size(); ++i) {
        const ReviewChip& chip = _view.chips[i];
        const QRectF box = shape.chips[i];
        const QColor color = reviewChipColor(chip, tokens);
        paintAppGlyph(painter, QRectF(box.left(), box.top(), kReviewChipIcon, box.height()), chip.glyph,
                      kReviewChipIcon, color);
        painter.setPen(color);
        const QRectF textBox = box.adjusted(kReviewChipIcon + 3, 0, 0, 0);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         chipMetrics.elidedText(chip.text, Qt::ElideRight, textBox.width()));
    }
}

void ReviewCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressAt = event->position();
    event->accept();
}

void ReviewCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressed)
        return;
    const QPointF moved = event->position() - _pressAt;
    if (!_dragging && std::abs(moved.x()) > 8 && std::abs(moved.x()) > std::abs(moved.y()))
        _dragging = true;
    if (_dragging) {
        _offset = moved.x();
        update();
    }
}

void ReviewCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        release();
        return;
    }
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ReviewCard::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.x() == 0 || std::abs(delta.x()) < std::abs(delta.y())) {
        event->ignore();
        return;
    }
    event->accept();
    // A sideways scroll moves the card as a drag would. A trackpad's gesture ends with its last
    // event; a wheel's notches add up while they come close together.
    if (event->timestamp() - _wheelAt > 400)
        _wheel = 0;
    _wheelAt = event->timestamp();
    _wheel += delta.x() / 2.0;
    const bool gesture = event->phase() != Qt::NoScrollPhase;
    if (std::abs(_wheel) >= kSwipeThreshold || (gesture && event->phase() == Qt::ScrollEnd)) {
        _offset = _wheel;
        _wheel = 0;
        release();
        return;
    }
    _offset = gesture ? _wheel : 0;
    update();
}

void ReviewCard::release()
{
    const double let = _offset;
    _offset = 0;
    update();
    if (let >= kSwipeThreshold)
        Q_EMIT keepRequested();
    else if (let <= -kSwipeThreshold)
        Q_EMIT deleteRequested();
}

void ReviewCard::swipeBy(double distance)
{
    _offset = distance;
    release();
}

void ReviewCard::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (alt && event->key() == Qt::Key_Right) {
        Q_EMIT keepRequested();
    } else if ((alt && event->key() == Qt::Key_Left) || event->key() == Qt::Key_Delete) {
        Q_EMIT deleteRequested();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT tapped();
    } else if (event->key() == Qt::Key_Menu) {
        openActionsMenu();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ReviewCard::ensureMenu()
{
    if (_menu)
        return;
    QPointer<ReviewCard> self(this);
    AnchoredMenuOptions options;
    options.width = 180;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController&) -> QWidget* {
            auto* anchor = new QWidget;
            anchor->setFixedSize(0, 0);
            return anchor;
        },
        [self](AnchoredMenuController& controller) {
            const QList<MenuChoice> choices{{QStringLiteral("keep"), QStringLiteral("Keep")},
                                            {QStringLiteral("delete"), QStringLiteral("Delete"), true}};
            return menuChoiceRows(choices, controller, QStringLiteral("reviewCardMenuItem"), [self](const QString& id) {
                if (!self)
                    return;
                if (id == QLatin1String("keep"))
                    Q_EMIT self->keepRequested();
                else
                    Q_EMIT self->deleteRequested();
            });
        },
        options, this);
    _menu->setObjectName(QStringLiteral("reviewCardMenu"));
    _menu->move(0, 0);
    _menu->show();
}

AnchoredMenu* ReviewCard::actionsMenu() const
{
    return _menu;
}

void ReviewCard::openActionsMenu()
{
    ensureMenu();
    _menu->open(mapTo(window(), rect().center()));
}

void ReviewCard::contextMenuEvent(QContextMenuEvent* event)
{
    ensureMenu();
    _menu->open(mapTo(window(), event->pos()));
    event->accept();
}

ReviewDayHeader::ReviewDayHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewDayHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void ReviewDayHeader::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    update();
}

QSize ReviewDayHeader::sizeHint() const
{
    const QFontMetricsF metrics(AppleTypography::subheadStyle().withWeight(600).toFont());
    return {200, int(std::ceil(metrics.height())) + 20};
}

void ReviewDayHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(AppleTypography::subheadStyle().withWeight(600).toFont());
    painter.setPen(currentTokens().colors.secondaryLabel);
    painter.drawText(rect().adjusted(ReviewCard::kInset + 4, 12, -ReviewCard::kInset, -4),
                     Qt::AlignLeft | Qt::AlignVCenter, _text);
}

} // namespace tolvik
