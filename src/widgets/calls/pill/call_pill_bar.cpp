#include "widgets/calls/pill/call_pill_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

namespace {

QFont callPillTitleFont()
{
    QFont font = currentTokens().bodyFont;
    font.setWeight(QFont::Medium);
    return font;
}

QFont callPillFactFont()
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

} // namespace

// ---------------------------------------------------------------- shell

CallPillShell::CallPillShell(QWidget* row, bool tappable, QWidget* parent)
    : QWidget(parent), _row(row), _tappable(tappable)
{
    setObjectName(QStringLiteral("callPillShell"));
    if (_row)
        _row->setParent(this);
    setCursor(_tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize CallPillShell::sizeHint() const
{
    const QSize row = _row ? _row->sizeHint() : QSize();
    return {row.width() + 2 * kPaddingX, row.height() + 2 * kPaddingY};
}

QSize CallPillShell::minimumSizeHint() const
{
    const QSize row = _row ? _row->minimumSizeHint() : QSize();
    return {row.width() + 2 * kPaddingX, row.height() + 2 * kPaddingY};
}

void CallPillShell::resizeEvent(QResizeEvent*)
{
    if (_row)
        _row->setGeometry(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY));
}

void CallPillShell::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double thin = tokens.spacing.borderWidthThin;
    const QRectF box = QRectF(rect()).adjusted(thin / 2, thin / 2, -thin / 2, -thin / 2);
    const double radius = box.height() / 2;
    paintBoxShadows(painter, box, radius, GlassTheme::heavyShadow(), 3);
    painter.setBrush(tokens.glassFill());
    painter.setPen(QPen(tokens.ink(10), thin));
    painter.drawRoundedRect(box, radius, radius);
    if (_tappable && _pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        painter.drawRoundedRect(box, radius, radius);
    }
}

void CallPillShell::mousePressEvent(QMouseEvent* event)
{
    if (!_tappable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    update();
}

void CallPillShell::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed) {
        event->ignore();
        return;
    }
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

// ---------------------------------------------------------------- bar

class CallPillBar::Row : public QWidget
{
public:
    Row(QWidget* dot, QString title, QStringList facts, QList<QWidget*> trailing)
        : _dot(dot), _title(std::move(title)), _facts(std::move(facts)), _trailing(std::move(trailing))
    {
        setObjectName(QStringLiteral("callPillBarRow"));
        // The row's texts are no target of their own: presses reach the shell.
        if (_dot) {
            _dot->setParent(this);
            _dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        for (QWidget* button : std::as_const(_trailing))
            button->setParent(this);
    }

    QSize widgetSize(const QWidget* w) const { return w->sizeHint().expandedTo(w->minimumSize()); }

    int fixedWidth() const
    {
        int width = 0;
        if (_dot)
            width += widgetSize(_dot).width() + kGap;
        for (const QWidget* button : _trailing)
            width += kGap + widgetSize(button).width();
        return width;
    }

    int textHeight() const
    {
        return static_cast<int>(std::ceil(QFontMetricsF(callPillTitleFont()).height()
                                          + QFontMetricsF(callPillFactFont()).height()));
    }

    QSize sizeHint() const override
    {
        const double title = QFontMetricsF(callPillTitleFont()).horizontalAdvance(_title);
        double facts = 0;
        for (const QString& fact : _facts)
            facts += QFontMetricsF(callPillFactFont()).horizontalAdvance(fact) + kGap;
        int height = textHeight();
        for (const QWidget* button : _trailing)
            height = std::max(height, widgetSize(button).height());
        return {fixedWidth() + static_cast<int>(std::ceil(std::max(title, facts))), height};
    }

    QSize minimumSizeHint() const override { return {fixedWidth(), sizeHint().height()}; }

    QRectF textBox() const
    {
        const int left = _dot ? widgetSize(_dot).width() + kGap : 0;
        int trailing = 0;
        for (const QWidget* button : _trailing)
            trailing += kGap + widgetSize(button).width();
        return {static_cast<double>(left), (height() - textHeight()) / 2.0,
                std::max(0.0, static_cast<double>(width() - left - trailing)), static_cast<double>(textHeight())};
    }

    QString shownTitle() const
    {
        return QFontMetricsF(callPillTitleFont()).elidedText(_title, Qt::ElideRight, textBox().width());
    }

    QStringList shownFacts() const
    {
        QStringList shown;
        double room = textBox().width();
        const QFontMetricsF metrics(callPillFactFont());
        for (const QString& fact : _facts) {
            const QString text = metrics.elidedText(fact, Qt::ElideRight, std::max(0.0, room));
            shown.append(text);
            room -= metrics.horizontalAdvance(text) + kGap;
        }
        return shown;
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (_dot) {
            const QSize size = widgetSize(_dot);
            _dot->setGeometry(0, (height() - size.height()) / 2, size.width(), size.height());
        }
        int right = width();
        for (auto it = _trailing.crbegin(); it != _trailing.crend(); ++it) {
            const QSize size = widgetSize(*it);
            right -= size.width();
            (*it)->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
            right -= kGap;
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        const QRectF box = textBox();
        const double titleHeight = QFontMetricsF(callPillTitleFont()).height();
        painter.setFont(callPillTitleFont());
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(QRectF(box.left(), box.top(), box.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         shownTitle());
        painter.setFont(callPillFactFont());
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        double x = box.left();
        const QFontMetricsF metrics(callPillFactFont());
        for (const QString& fact : shownFacts()) {
            const double w = metrics.horizontalAdvance(fact);
            painter.drawText(QRectF(x, box.top() + titleHeight, w + 1, box.height() - titleHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, fact);
            x += w + kGap;
        }
    }

    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }

private:
    QWidget* _dot;
    QString _title;
    QStringList _facts;
    QList<QWidget*> _trailing;
};

CallPillBar::CallPillBar(QWidget* dot, QString title, QStringList facts, QList<QWidget*> trailing, bool tappable,
                         QWidget* parent)
    : QWidget(parent), _row(new Row(dot, std::move(title), std::move(facts), std::move(trailing))),
      _shell(new CallPillShell(_row, tappable, this))
{
    setObjectName(QStringLiteral("callPillBar"));
    connect(_shell, &CallPillShell::tapped, this, &CallPillBar::tapped);
}

QString CallPillBar::shownTitle() const
{
    return _row->shownTitle();
}

QStringList CallPillBar::shownFacts() const
{
    return _row->shownFacts();
}

QSize CallPillBar::sizeHint() const
{
    return _shell->sizeHint();
}

void CallPillBar::resizeEvent(QResizeEvent*)
{
    _shell->setGeometry(rect());
}

} // namespace tolvik
