#include "widgets/assistant/assistant_avatar.h"

#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/app_glyph.h"

#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kAssistantAvatarSparkles = 0xE412;

} // namespace

AssistantAvatar::AssistantAvatar(int diameter, std::optional<QString> seatId, std::optional<QString> avatarUrl,
                                 QWidget* parent)
    : QWidget(parent), _diameter(diameter), _seatId(std::move(seatId)), _avatarUrl(std::move(avatarUrl))
{
    setObjectName(QStringLiteral("assistantAvatar"));
    setFixedSize(_diameter, _diameter);
    if (_avatarUrl && !_avatarUrl->isEmpty()) {
        PersonAvatarConfig config;
        config.name = QStringLiteral("Agent");
        config.avatarUrl = *_avatarUrl;
        config.diameter = _diameter;
        _picture = new PersonAvatar(config, this);
        _picture->setGeometry(0, 0, _diameter, _diameter);
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
}

void AssistantAvatar::paintEvent(QPaintEvent*)
{
    if (_picture)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.colors.accentPurple, 0.18));
    const QRectF box(0, 0, _diameter, _diameter);
    painter.drawEllipse(box);
    paintAppGlyph(painter, box, kAssistantAvatarSparkles, _diameter * 0.5, tokens.colors.accentPurple);
}

} // namespace tolvik
