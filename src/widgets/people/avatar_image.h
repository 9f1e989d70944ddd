#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QEvent;
class QPainter;
class QWidget;
class QRectF;

namespace tolvik {

class RowTextLines;
// PersonDirectory::PhotoLoader.
using PhotoLoaderFn = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

// One avatar photo of `owner`, loaded through the photo loader of the window's person directory
// (once `owner` sits in a window that has one). Setting another address drops the old picture at
// once; a load that lands after that is ignored.
class AvatarImageSource : public QObject
{
    Q_OBJECT

public:
    explicit AvatarImageSource(QWidget* owner);
    ~AvatarImageSource() override;

    void setUrl(const QString& url);
    QString url() const { return _url; }
    // True once a picture has loaded for the current address.
    bool hasPhoto() const { return !_pixmap.isNull(); }
    const QPixmap& pixmap() const { return _pixmap; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startFetch();
    [[nodiscard]] QCoro::Task<void> fetch(PhotoLoaderFn load, QString url, quint64 generation);
    QWidget* _owner;
    QString _url;
    QPixmap _pixmap;
    quint64 _generation = 0;
    // An address waiting for its owner to reach a window with a loader.
    bool _waiting = false;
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
// A solid disc filling `rect`, as an antialiased drawEllipse draws it. Discs at whole
// device pixels come from a small cache of drawn discs: avatars repaint the same
// few sizes and colours all the time, and drawing the curve each time showed.
void paintFilledDisc(QPainter& painter, const QRectF& rect, const QColor& fill);
// The photo cover-fitted into the circle of `rect`.
void paintAvatarPhoto(QPainter& painter, const QRectF& rect, const QPixmap& pixmap);

} // namespace tolvik
