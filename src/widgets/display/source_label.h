#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

namespace tolvik {

enum class SourceLabelVariant { compact, mark, bar };

// "Google Drive" for the known keys, else the key's words capitalised.
QString sourceProductName(const QString& vendor);
// "Open in Google" for "google_drive", else "Open in " + the product name.
QString sourceOpenLabel(const QString& vendor);
// The product name, then " · " and the reference when there is one.
QString sourceHeading(const QString& vendor, const QString& reference);
// "Mirrors <reference> in <product>", or "Mirrored from <product>".
QString sourceTooltip(const QString& vendor, const QString& reference);
// Whether the vendor key is one of the known products (which have a mark).
bool isKnownSource(const QString& vendor);

// Paints the known vendor's mark into `box` (false, painting nothing, for an unknown one).
bool paintSourceMark(QPainter& painter, const QRectF& box, const QString& vendor, double glyphShare);

// Says that an item mirrors or comes from an outside product.
class SourceLabel : public QWidget
{
public:
    // Takes over `trailing`.
    SourceLabel(const QString& vendor, const QString& reference, const QString& url, SourceLabelVariant variant,
                const QString& note = {}, QList<QWidget*> trailing = {}, bool hideOpen = false,
                QWidget* parent = nullptr);

    // The look drawn (a mark for an unknown vendor falls back to compact).
    SourceLabelVariant shownVariant() const { return _shown; }
    QWidget* openButton() const { return _open; }
    QWidget* noteWidget() const { return _note; }
    // 4 lines below 768 points of window width, else 2.
    int noteMaxLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildCompact(const QString& vendor, const QString& reference);
    void buildBar(const QString& vendor, const QString& reference, const QString& url, const QString& note,
                  const QList<QWidget*>& trailing, bool hideOpen);
    void applyNoteLines();

    SourceLabelVariant _shown;
    QWidget* _open = nullptr;
    QWidget* _note = nullptr;
    QString _noteText;
};

} // namespace tolvik
