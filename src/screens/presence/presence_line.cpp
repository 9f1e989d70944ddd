#include "screens/presence/presence_line.h"

#include "core/theme/theme_controller.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "models/user/chosen_status.h"
#include "models/user/presence_line_text.h"

#include <QFontMetrics>

namespace tolvik {

namespace {

QColor presenceLineSecondaryColor()
{
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

} // namespace

PresenceLine::PresenceLine(StateContainer& state, const QString& userId, std::optional<Instant> fallbackLastSeen,
                           std::function<QFont()> font, Qt::Alignment alignment, QWidget* parent)
    : ThemedLabel(QString(), std::move(font), presenceLineSecondaryColor, parent), _state(state), _userId(userId),
      _fallback(fallbackLastSeen)
{
    setObjectName(QStringLiteral("presence_line"));
    setAlignment(alignment);
    setWordWrap(false);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    const auto rerender = [this](const auto&) { render(); };
    listen(_state.read(userPresenceProvider(_userId)), this, rerender);
    listen(_state.read(ownUserIdProvider), this, rerender);
    listen(_state.read(ownStatusProvider), this, rerender);
    render();
}

void PresenceLine::render()
{
    const PresenceValue& value = _state.read(userPresenceProvider(_userId)).state();
    const bool own = _state.read(ownUserIdProvider).state() == _userId;
    const UserStatus status = own ? _state.read(ownStatusProvider).state()
                                  : (value.presence ? value.presence->status : UserStatus::offline);
    if (status == UserStatus::offline) {
        _full = presenceLine(value.presence, _fallback);
        setColorSource(presenceLineSecondaryColor);
    } else {
        _full = userStatusWording(status);
        setColorSource([status] { return userStatusColor(status); });
    }
    applyText();
    updateGeometry();
}

QSize PresenceLine::sizeHint() const
{
    const QSize shown = ThemedLabel::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    return {shown.width() + metrics.horizontalAdvance(_full) - metrics.horizontalAdvance(text()), shown.height()};
}

QSize PresenceLine::minimumSizeHint() const
{
    return {0, ThemedLabel::minimumSizeHint().height()};
}

void PresenceLine::applyText()
{
    const int width = contentsRect().width();
    setText(width > 0 ? fontMetrics().elidedText(_full, Qt::ElideRight, width) : _full);
    setToolTip(_full);
}

void PresenceLine::resizeEvent(QResizeEvent* event)
{
    ThemedLabel::resizeEvent(event);
    applyText();
}

} // namespace tolvik
