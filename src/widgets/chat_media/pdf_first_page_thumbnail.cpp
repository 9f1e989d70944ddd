#include "widgets/chat_media/pdf_first_page_thumbnail.h"

#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

#ifdef TOLVIK_HAS_PDF
#include <QPdfDocument>
#endif

namespace tolvik {

namespace {

// Address -> PNG bytes of its first page, for the run.
QHash<QString, QByteArray>& pdfThumbnailCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

// The page's PNG and its picture, read on the CPU pool: a render, its PNG and the PNG read
// again took a room's main thread tens of milliseconds at each first show.
struct PdfThumbnailPage
{
    QByteArray png;
    QImage image;
};

PdfThumbnailPage pdfThumbnailDecoded(QByteArray png)
{
    QImage image;
    if (!png.isEmpty())
        image.loadFromData(png, "PNG");
    return {std::move(png), std::move(image)};
}

bool pdfThumbnailIsRemote(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

// The render runs detached from the view; it lands only while the view lives.
struct PdfFirstPageRender
{
    static QCoro::Task<void> run(QPointer<PdfFirstPageThumbnail> view, QString address,
                                 std::optional<QString> mediaId, MediaBytesFetch fetch)
    {
        PdfThumbnailPage page;
        try {
            if (pdfThumbnailIsRemote(address)) {
                if (fetch) {
                    QByteArray pdf = co_await fetch(address, std::move(mediaId));
                    auto rendering = runOnPool([pdf = std::move(pdf)] {
                        return pdfThumbnailDecoded(PdfFirstPageThumbnail::renderFirstPage(pdf));
                    });
                    page = co_await std::move(rendering);
                }
            } else {
                const QUrl url(address);
                const QString path = url.scheme() == QLatin1String("file") ? url.toLocalFile() : address;
                auto rendering = runOnPool(
                    [path] { return pdfThumbnailDecoded(PdfFirstPageThumbnail::renderFirstPageOfFile(path)); });
                page = co_await std::move(rendering);
            }
        } catch (const std::exception&) {
            page = {}; // a failed download or render leaves the coloured header
        }
        if (!view)
            co_return;
        if (!page.image.isNull())
            pdfThumbnailCache().insert(address, page.png);
        view->land(page.png, page.image);
    }

    // A page rendered earlier in the run, read again off the main thread.
    static QCoro::Task<void> reread(QPointer<PdfFirstPageThumbnail> view, QByteArray png)
    {
        auto reading = runOnPool([png = std::move(png)] { return pdfThumbnailDecoded(png); });
        const PdfThumbnailPage page = co_await std::move(reading);
        if (view)
            view->land(page.png, page.image);
    }
};

PdfFirstPageThumbnail::PdfFirstPageThumbnail(QString address, int height, std::optional<QString> mediaId,
                                             MediaBytesFetch fetch, QWidget* fallback, QWidget* parent)
    : QWidget(parent), _address(std::move(address)), _mediaId(std::move(mediaId)), _fetch(std::move(fetch)),
      _fallback(fallback)
{
    setObjectName(QStringLiteral("pdfFirstPageThumbnail"));
    setFixedHeight(height);
    if (_fallback) {
        _fallback->setParent(this);
        _fallback->hide();
    }
}

PdfFirstPageThumbnail::~PdfFirstPageThumbnail() = default;

std::optional<QByteArray> PdfFirstPageThumbnail::cachedPage(const QString& address)
{
    const auto it = pdfThumbnailCache().constFind(address);
    if (it == pdfThumbnailCache().constEnd())
        return std::nullopt;
    return *it;
}

bool PdfFirstPageThumbnail::renderingAvailable()
{
#ifdef TOLVIK_HAS_PDF
    return true;
#else
    return false;
#endif
}

QByteArray PdfFirstPageThumbnail::renderFirstPageOfFile(const QString& path)
{
#ifdef TOLVIK_HAS_PDF
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    const QSize size(qRound(points.width() * 2), qRound(points.height() * 2));
    if (size.isEmpty())
        return {};
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        const QImage rendered = document.render(0, size);
        if (rendered.isNull())
            return {};
        QPainter painter(&page);
        painter.drawImage(0, 0, rendered);
    }
    document.close();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!page.save(&buffer, "PNG"))
        return {};
    return png;
#else
    Q_UNUSED(path)
    return {};
#endif
}

QByteArray PdfFirstPageThumbnail::renderFirstPage(const QByteArray& pdf)
{
    if (pdf.isEmpty())
        return {};
    // A file keeps loading synchronous; the buffer path of the PDF module loads in steps.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    return renderFirstPageOfFile(file.fileName());
}

void PdfFirstPageThumbnail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    if (const std::optional<QByteArray> cached = cachedPage(_address)) {
        spawn(PdfFirstPageRender::reread(QPointer<PdfFirstPageThumbnail>(this), *cached), "pdf.thumbnail");
        return;
    }
    spawn(PdfFirstPageRender::run(QPointer<PdfFirstPageThumbnail>(this), _address, _mediaId, _fetch), "pdf.thumbnail");
}

void PdfFirstPageThumbnail::land(const QByteArray& png, const QImage& page)
{
    if (page.isNull()) {
        _failed = true;
        if (_fallback) {
            _fallback->setGeometry(rect());
            _fallback->show();
        }
    } else {
        _pagePng = png;
        _page = page;
    }
    update();
    Q_EMIT settled();
}

void PdfFirstPageThumbnail::setTopCornerRadius(double radius)
{
    _topRadius = radius;
    update();
}

void PdfFirstPageThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_fallback)
        _fallback->setGeometry(rect());
}

void PdfFirstPageThumbnail::paintEvent(QPaintEvent*)
{
    if (_failed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_topRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, _topRadius), _topRadius, _topRadius);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), Qt::white);
    if (_page.isNull())
        return;
    // Cover the strip, anchored at the page's top centre.
    const double scale = std::max(double(width()) / _page.width(), double(height()) / _page.height());
    const QSizeF drawn(_page.width() * scale, _page.height() * scale);
    const QRectF target((width() - drawn.width()) / 2, 0, drawn.width(), drawn.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, _page);
}

} // namespace tolvik
