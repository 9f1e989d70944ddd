#include "widgets/assistant/assistant_badged.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/app_glyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kAssistantBadgeGlyph = 0xE1BB; // bot

// The badge itself, a child raised over the avatar.
class AssistantBadgeDot : public QWidget
{
public:
    explicit AssistantBadgeDot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF badge = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(tokens.color(ColorRole::Background), 1.5));
        painter.setBrush(tokens.color(ColorRole::Accent));
        painter.drawEllipse(badge);
        paintAppGlyph(painter, badge, kAssistantBadgeGlyph, badge.width() * 0.6, tokens.color(ColorRole::OnAccent));
    }
};

} // namespace

AssistantBadged::AssistantBadged(QWidget* child, int size, bool badged, QWidget* parent)
    : QWidget(parent), _child(child), _size(size), _badged(badged)
{
    setObjectName(QStringLiteral("assistant-badged"));
    setFixedSize(size, size);
    if (_child) {
        _child->setParent(this);
        _child->move(0, 0);
        _child->show();
    }
    if (_badged) {
        setAccessibleDescription(QStringLiteral("with their Wendo"));
        const int side = static_cast<int>(badgeSize());
        auto* dot = new AssistantBadgeDot(this);
        dot->setGeometry(size - side, size - side, side, side);
        dot->raise();
    }
}

double AssistantBadged::badgeSize() const
{
    return std::clamp(_size * 0.45, 10.0, 16.0);
}

} // namespace tolvik
