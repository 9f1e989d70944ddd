#include "widgets/assistant/assistant_avatar.h"

#include "core/colors/domain_colors.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/avatar_photo.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

namespace tolvik {

namespace assistant_avatar_detail {

constexpr char32_t kBotGlyph = 0xE1BB;
constexpr QRgb kGeneralAssistantViolet = 0xFF7440C8;

void paintAssistantDisc(QPainter& painter, int diameter, const std::optional<QString>& seed)
{
    const Brightness brightness = currentTokens().brightness;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AssistantAvatar::discFill(seed, brightness));
    const QRectF box(0, 0, diameter, diameter);
    painter.drawEllipse(box);
    paintAppGlyph(painter, box, kBotGlyph, diameter * 0.5, AssistantAvatar::glyphColor(seed, brightness));
}

// The disc behind a photo: shown while it loads and when it cannot.
class AssistantDiscFallback final : public QWidget
{
public:
    AssistantDiscFallback(int diameter, std::optional<QString> seed)
        : _diameter(diameter), _seed(std::move(seed))
    {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAssistantDisc(painter, _diameter, _seed);
    }

private:
    int _diameter;
    std::optional<QString> _seed;
};

} // namespace assistant_avatar_detail

AssistantAvatar::AssistantAvatar(int diameter, std::optional<QString> seatId, std::optional<QString> avatarUrl,
                                 QWidget* parent)
    : QWidget(parent), _diameter(diameter), _seatId(std::move(seatId)), _avatarUrl(std::move(avatarUrl))
{
    setObjectName(QStringLiteral("assistantAvatar"));
    setFixedSize(_diameter, _diameter);
    if (_avatarUrl && !_avatarUrl->isEmpty()) {
        _photo = new AvatarPhoto(*_avatarUrl, _diameter,
                                 new assistant_avatar_detail::AssistantDiscFallback(_diameter, _seatId), this);
        _photo->setGeometry(0, 0, _diameter, _diameter);
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        update();
        if (_photo && _photo->fallback())
            _photo->fallback()->update();
    });
}

QColor AssistantAvatar::discFill(const std::optional<QString>& seed, Brightness brightness)
{
    if (!seed)
        return QColor::fromRgba(assistant_avatar_detail::kGeneralAssistantViolet);
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), brightness);
    return personFill(colorForParticipant(*seed, brightness), scheme.surface);
}

QColor AssistantAvatar::glyphColor(const std::optional<QString>& seed, Brightness brightness)
{
    if (!seed)
        return AppleColors::onAccent(QColor::fromRgba(assistant_avatar_detail::kGeneralAssistantViolet));
    return AppleColors::createColorScheme(QStringLiteral("me"), brightness).onSurface;
}

void AssistantAvatar::paintEvent(QPaintEvent*)
{
    if (_photo)
        return;
    QPainter painter(this);
    assistant_avatar_detail::paintAssistantDisc(painter, _diameter, _seatId);
}

} // namespace tolvik
