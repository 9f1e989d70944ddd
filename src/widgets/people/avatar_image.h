#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace tolvik {

class RowTextLines;

// One avatar photo loaded through the profile image cache. Setting another
// address drops the old picture at once; a load that lands after that is ignored.
class AvatarImageSource : public QObject
{
    Q_OBJECT

public:
    explicit AvatarImageSource(QObject* parent = nullptr);
    ~AvatarImageSource() override;

    void setUrl(const QString& url);
    QString url() const { return _url; }
    // True once a picture has loaded for the current address.
    bool hasPhoto() const { return !_pixmap.isNull(); }
    const QPixmap& pixmap() const { return _pixmap; }

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QCoro::Task<void> fetch(QString url, quint64 generation);
    QString _url;
    QPixmap _pixmap;
    quint64 _generation = 0;
};

// A disc of `fill` with `text` centred at fontFactor × diameter, weight 600,
// scaled down to fit inside the disc.
void paintAvatarDisc(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& textColor,
                     const QString& text, double fontFactor);
// The disc's text font before fitting, and `base` scaled down until `text` fits the disc.
QFont avatarDiscBaseFont(const QRectF& rect, double fontFactor);
QFont avatarDiscFont(QFont base, const QRectF& rect, const QString& text);
// The same disc with its font made already; the text drawn through `lines` when given.
void paintAvatarDisc(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& textColor,
                     const QString& text, const QFont& font, RowTextLines* lines);
// The photo cover-fitted into the circle of `rect`.
void paintAvatarPhoto(QPainter& painter, const QRectF& rect, const QPixmap& pixmap);

} // namespace tolvik
