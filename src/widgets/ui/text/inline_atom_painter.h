#pragma once

#include <QObject>
#include <QSizeF>
#include <QTextObjectInterface>

#include <limits>

class QPainter;
class QRectF;
class QTextDocument;
class QTextFormat;

namespace tolvik {

// Lays out and draws the atoms LinkSpecialTextSpanBuilder writes into a
// document: a mention or entity label in a tinted chip (cut at the maximum
// width, with an ellipsis when asked), or an underlined link label.
class InlineAtomPainter final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // Mention and entity labels wider than this are cut (infinity: never).
    void setLimits(qreal maxAtomWidth, bool ellipsize);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    qreal _maxAtomWidth = std::numeric_limits<qreal>::infinity();
    bool _ellipsize = false;
};

} // namespace tolvik
