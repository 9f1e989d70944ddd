#include "services/media/image_dimension_cache.h"

#include "utils/prefs/preferences.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

QString imageDimensionNumber(qreal value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

ImageDimensionCache::ImageDimensionCache(Preferences* prefs, Scheduler scheduler)
    : _prefs(prefs), _scheduler(std::move(scheduler))
{
    if (!_scheduler) {
        _scheduler = [](int delayMs, std::function<void()> fire) {
            QTimer::singleShot(delayMs, std::move(fire));
        };
    }
}

Preferences& ImageDimensionCache::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

std::optional<QSizeF> ImageDimensionCache::find(const QString& url) const
{
    const auto it = _sizes.constFind(url);
    if (it == _sizes.constEnd())
        return std::nullopt;
    return *it;
}

void ImageDimensionCache::put(const QString& url, QSizeF size)
{
    if (!_sizes.contains(url))
        _order.append(url);
    _sizes.insert(url, size);
}

void ImageDimensionCache::remember(const QString& url, QSizeF natural)
{
    if (url.isEmpty() || !(natural.width() > 0) || !(natural.height() > 0))
        return;
    put(url, natural);
    schedulePersist();
}

void ImageDimensionCache::ensureLoaded()
{
    if (_loaded)
        return;
    _loaded = true;
    const std::optional<QString> stored = prefs().getString(kPreferenceKey);
    if (!stored)
        return;
    const QStringList lines = stored->split(u'\n');
    for (const QString& line : lines) {
        const qsizetype eq = line.lastIndexOf(u'=');
        if (eq < 0)
            continue;
        const QStringList parts = line.mid(eq + 1).split(u',');
        if (parts.size() != 2)
            continue;
        bool okW = false;
        bool okH = false;
        const double w = parts[0].toDouble(&okW);
        const double h = parts[1].toDouble(&okH);
        if (!okW || !okH || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
            continue;
        put(line.left(eq), QSizeF(w, h));
    }
}

QString ImageDimensionCache::serialized() const
{
    QString text;
    const qsizetype first = std::max<qsizetype>(0, _order.size() - kMaxPersisted);
    for (qsizetype i = first; i < _order.size(); ++i) {
        const QSizeF size = _sizes.value(_order[i]);
        text += _order[i] + u'=' + imageDimensionNumber(size.width()) + u',' + imageDimensionNumber(size.height())
                + u'\n';
    }
    return text;
}

void ImageDimensionCache::schedulePersist()
{
    const quint64 token = ++_token;
    // The timer is not the cache's: it can fire after the session and its cache are gone.
    _scheduler(kPersistDelayMs, [this, alive = _alive.guard(), token] {
        if (alive && token == _token)
            persist();
    });
}

void ImageDimensionCache::persist()
{
    prefs().setString(kPreferenceKey, serialized());
}

void ImageDimensionCache::clear()
{
    _sizes.clear();
    _order.clear();
    ++_token; // a write still waiting would store the old account's addresses
    _loaded = false;
    prefs().remove(kPreferenceKey);
}

int ImageDimensionCache::decodeWidth(qreal displayWidth, qreal devicePixelRatio)
{
    return std::clamp(static_cast<int>(std::lround(displayWidth * devicePixelRatio * 2)), 64, 4096);
}

} // namespace tolvik
