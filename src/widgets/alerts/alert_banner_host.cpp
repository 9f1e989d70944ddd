#include "widgets/alerts/alert_banner_host.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/alerts/in_app_alerts.h"
#include "widgets/people/alert_picture_avatar.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/menu_surface.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// An upward drag this long counts as a fling away.
constexpr double kAlertBannerFling = 24;

ThemedLabel* alertBannerText(const QString& text, int weight, bool secondary, const QString& name)
{
    auto* label = new ThemedLabel(
        text, [weight] { return AppleTypography::role(weight, 13).toFont(); },
        [secondary] {
            const Brightness brightness = ThemeController::instance().brightness();
            return secondary ? AppleColors::getSecondaryLabel(brightness) : AppleColors::getLabel(brightness);
        });
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AlertBanner::AlertBanner(const AlertFrame& frame, InAppAlerts* alerts, QWidget* parent)
    : QWidget(parent), _id(frame.alertId), _alerts(alerts)
{
    setObjectName(QStringLiteral("alertBanner"));
    setCursor(Qt::PointingHandCursor);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* picture = new AlertPictureAvatar(alertPictureConfigOf(frame));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(alertBannerText(frame.title, AppleTypography::semibold(), false, QStringLiteral("alertTitle")), 1);
    top->addWidget(alertBannerText(QStringLiteral("now"), AppleTypography::regular(), true, QStringLiteral("alertTime")));
    texts->addLayout(top);
    if (!frame.subtitle.isEmpty())
        texts->addWidget(alertBannerText(frame.subtitle, AppleTypography::medium(), false, QStringLiteral("alertSubtitle")));
    if (!frame.body.isEmpty())
        texts->addWidget(alertBannerText(frame.body, AppleTypography::regular(), true, QStringLiteral("alertBody")));
    row->addLayout(texts, 1);
    auto* surface = new MenuSurface(content, std::nullopt, QMargins(12, 12, 12, 12));
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface);
}

void AlertBanner::mousePressEvent(QMouseEvent* event)
{
    _pressY = event->position().y();
    event->accept();
}

void AlertBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_alerts)
        return;
    if (_pressY - event->position().y() > kAlertBannerFling) {
        _alerts->dismiss();
        return;
    }
    if (rect().contains(event->position().toPoint()))
        _alerts->tap();
}

AlertBannerHost::AlertBannerHost(QWidget* child, InAppAlerts* alerts, QWidget* parent)
    : QWidget(parent), _alerts(alerts ? alerts : &InAppAlerts::instance())
{
    setObjectName(QStringLiteral("alertBannerHost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    connect(_alerts, &InAppAlerts::currentChanged, this, &AlertBannerHost::follow);
    follow();
}

void AlertBannerHost::follow()
{
    const std::optional<AlertFrame> frame = _alerts ? _alerts->current() : std::nullopt;
    if (_banner && (!frame || frame->alertId != _banner->frameId())) {
        _banner->hide();
        _banner->deleteLater();
        _banner = nullptr;
    }
    if (frame && !_banner) {
        _banner = new AlertBanner(*frame, _alerts, this);
        _banner->show();
    }
    place();
}

void AlertBannerHost::place()
{
    if (!_banner)
        return;
    const int width = std::max(0, this->width() - 24);
    const int height = _banner->hasHeightForWidth() ? _banner->heightForWidth(width) : _banner->sizeHint().height();
    _banner->setGeometry(12, 12, width, height);
    _banner->raise();
}

void AlertBannerHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace tolvik
