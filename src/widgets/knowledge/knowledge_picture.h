#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// Fetches a picture of the web decoded at `decodeWidth`; throws when it cannot.
using KnowledgeImageLoader = std::function<QCoro::Task<QImage>(QString url, int decodeWidth)>;

// A picture of a knowledge item (a cover, an article's image, artwork, a poster) filling its box
// (cover fit) with rounded corners; the placeholder (a fill and a centred glyph) stands where the
// item has none, where no loader is given, and where the fetch fails. It loads once, when first
// shown.
class KnowledgePicture final : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        char32_t glyph = 0;
        double glyphSize = 32;
        double radius = 10;
        std::optional<QColor> fill;      // none: the surface's highest container colour
        std::optional<QColor> glyphInk;  // none: the muted text colour
    };

    KnowledgePicture(std::optional<QString> url, KnowledgeImageLoader loader, Look look, QWidget* parent = nullptr);
    ~KnowledgePicture() override;

    // A fixed box, or (aspect > 0) the full width at that aspect.
    void setBox(QSize fixed);
    void setAspect(double widthOverHeight);

    bool hasImage() const { return !_image.isNull(); }
    bool isPlaceholder() const { return _image.isNull(); }
    bool hasFailed() const { return _failed; }
    // Starts the fetch now (it also starts on the first show).
    void load();

    bool hasHeightForWidth() const override { return _aspect > 0; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void settled();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> fetch(QString url, int width);

    std::optional<QString> _url;
    KnowledgeImageLoader _loader;
    Look _look;
    QImage _image;
    double _aspect = 0;
    bool _started = false;
    bool _failed = false;
};

} // namespace tolvik
