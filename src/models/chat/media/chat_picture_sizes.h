#pragma once

#include <QSizeF>
#include <QString>

#include <algorithm>
#include <optional>

namespace tolvik {

// The natural sizes of chat pictures the account has measured, by address, so a picture's row
// has its final proportions before the picture arrives.
class ChatPictureSizes
{
public:
    virtual ~ChatPictureSizes() = default;

    virtual std::optional<QSizeF> find(const QString& url) const = 0;
    // A measured size: kept (a size at or below zero is ignored).
    virtual void remember(const QString& url, QSizeF natural) = 0;
    // Reads the kept sizes once; later calls do nothing.
    virtual void ensureLoaded() = 0;

    // Shrinks to fit the box keeping proportions; never enlarges.
    static QSizeF scaleToFit(QSizeF natural, qreal maxWidth, qreal maxHeight)
    {
        if (natural.width() <= maxWidth && natural.height() <= maxHeight)
            return natural;
        const qreal factor = std::min(maxWidth / natural.width(), maxHeight / natural.height());
        return natural * factor;
    }
    // The box while nothing is known: maxWidth wide, 3/4 of it high within 150-360.
    static QSizeF placeholderSize(qreal maxWidth) { return {maxWidth, std::clamp<qreal>(maxWidth * 0.75, 150, 360)}; }
};

} // namespace tolvik
