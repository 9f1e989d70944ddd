#include "widgets/chat/agents/agent_outside_image.h"

#include "core/theme/theme_controller.h"
#include "utils/net/public_hosts.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kOutsideImageBrokenGlyph = 0xE0F6; // image

} // namespace

bool agentOutsideImageAllowed(const QString& url)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = address.host();
    return !host.isEmpty() && !net_hosts::isNonPublicHost(host);
}

AgentOutsideImage::AgentOutsideImage(const QString& url, Fit fit, int height, double radius, bool showBroken,
                                     const ChatMediaServices& media, QWidget* parent)
    : QWidget(parent), _url(url), _fit(fit), _height(height), _radius(radius), _showBroken(showBroken)
{
    setObjectName(QStringLiteral("agent-outside-image"));
    QSizePolicy policy(QSizePolicy::Expanding, fit == Fit::cover ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(fit == Fit::natural);
    setSizePolicy(policy);
    if (fit == Fit::cover)
        setFixedHeight(height);
    if (!agentOutsideImageAllowed(url)) {
        changed();
        return;
    }
    ChatImageSource source;
    source.url = url.trimmed();
    source.outsidePicture = true;
    _load = std::make_unique<ChatImageLoad>(source, media);
    connect(_load.get(), &ChatImageLoad::changed, this, [this] { changed(); });
}

AgentOutsideImage::~AgentOutsideImage() = default;

bool AgentOutsideImage::isLoaded() const
{
    return _load && _load->state() == ChatImageLoad::State::loaded;
}

bool AgentOutsideImage::hasFailed() const
{
    return !_load || _load->state() == ChatImageLoad::State::failed;
}

void AgentOutsideImage::changed()
{
    if (hasFailed() && !_showBroken) {
        hide();
        return;
    }
    if (_fit == Fit::cover)
        setFixedHeight(hasFailed() && _showBroken ? 24 : _height);
    updateGeometry();
    update();
}

int AgentOutsideImage::heightForWidth(int width) const
{
    if (hasFailed())
        return _showBroken ? 24 : 0;
    if (!isLoaded())
        return std::min(_height, 120);
    const QImage& image = _load->image();
    const int shown = std::min(width, image.width());
    return std::max(1, int(double(shown) * image.height() / std::max(1, image.width())));
}

QSize AgentOutsideImage::sizeHint() const
{
    if (_fit == Fit::cover)
        return {_height, _height};
    return {320, heightForWidth(320)};
}

void AgentOutsideImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppTokens& tokens = currentTokens();
    if (hasFailed()) {
        if (_showBroken)
            paintAppGlyph(p, QRectF(0, 2, 20, 20), kOutsideImageBrokenGlyph, 20, tokens.colors.secondaryLabel);
        return;
    }
    QRectF box(rect());
    if (!isLoaded()) {
        QPainterPath path;
        path.addRoundedRect(box, _radius, _radius);
        p.fillPath(path, tokens.ink(5));
        return;
    }
    const QImage& image = _load->image();
    QRectF source(image.rect());
    if (_fit == Fit::natural) {
        box.setWidth(std::min<double>(box.width(), image.width()));
    } else {
        // Cover: crop the picture to the box's proportions around its centre.
        const double boxRatio = box.width() / std::max(1.0, box.height());
        const double imageRatio = double(image.width()) / std::max(1, image.height());
        if (imageRatio > boxRatio) {
            const double w = image.height() * boxRatio;
            source = QRectF((image.width() - w) / 2, 0, w, image.height());
        } else {
            const double h = image.width() / std::max(0.0001, boxRatio);
            source = QRectF(0, (image.height() - h) / 2, image.width(), h);
        }
    }
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    p.setClipPath(clip);
    p.drawImage(box, image, source);
}

} // namespace tolvik
