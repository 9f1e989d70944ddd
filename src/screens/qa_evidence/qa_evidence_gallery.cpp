#include "screens/qa_evidence/qa_evidence_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/qa_evidence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/picture_rect.h"
#include "widgets/ui/motion/skeleton.h"

#include <QBuffer>
#include <QCursor>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace tolvik {

namespace {

TextStyle qaEvidenceCaptionStyle()
{
    return AppleTypography::createTextTheme(currentTokens().brightness).bodySmall;
}

// Plain text in at most `maxLines` lines, the last cut with an ellipsis.
class QaEvidenceText final : public QWidget
{
public:
    QaEvidenceText(QString text, QFont font, QColor color, int maxLines, QWidget* parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color)), _maxLines(maxLines)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setToolTip(_text);
    }

    QString text() const { return _text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(_font);
        return {metrics.horizontalAdvance(_text) + 2, metrics.lineSpacing() * _maxLines};
    }
    QSize minimumSizeHint() const override { return {12, QFontMetrics(_font).lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(_font);
        painter.setPen(_color);
        const QFontMetrics metrics(_font);
        QTextLayout layout(_text, _font);
        layout.beginLayout();
        qreal y = 0;
        for (int line = 0; line < _maxLines; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            textLine.setLineWidth(width());
            const bool last = line == _maxLines - 1;
            if (last && textLine.textStart() + textLine.textLength() < _text.size()) {
                const QString rest = _text.mid(textLine.textStart()).simplified();
                painter.drawText(QPointF(0, y + metrics.ascent()), metrics.elidedText(rest, Qt::ElideRight, width()));
                break;
            }
            textLine.draw(&painter, QPointF(0, y));
            y += metrics.lineSpacing();
        }
        layout.endLayout();
    }

private:
    QString _text;
    QFont _font;
    QColor _color;
    int _maxLines;
};

// A magnifier with a plus: the pointer over a picture that opens larger.
QCursor qaEvidenceZoomCursor()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        painter.drawLine(QPointF(15, 15), QPointF(21, 21));
        painter.drawLine(QPointF(7, 10), QPointF(13, 10));
        painter.drawLine(QPointF(10, 7), QPointF(10, 13));
    }
    painter.end();
    return QCursor(pixmap, 10, 10);
}

// One thumbnail: the picture, 4 points, two lines of caption; a click opens it.
class QaEvidenceThumb final : public QWidget
{
public:
    QaEvidenceThumb(const QaEvidenceScreenshot& shot, const QString& caption, int position,
                    const QaEvidenceImageSource& source, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("qa-evidence-thumb"));
        setProperty("position", position);
        setFixedWidth(QaEvidenceGallery::kThumbWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        const int decodeWidth = int(std::lround(QaEvidenceGallery::kThumbWidth * devicePixelRatioF()));
        _image = new QaEvidenceImage(shot.url, MediaImageFit::cover, 6, decodeWidth, source, {}, this);
        _image->setFixedSize(QaEvidenceGallery::kThumbWidth, QaEvidenceGallery::kThumbHeight);
        _image->setCursor(qaEvidenceZoomCursor());
        column->addWidget(_image);
        const TextStyle style = qaEvidenceCaptionStyle();
        auto* text = new QaEvidenceText(caption, style.toFont(), currentTokens().colors.secondaryLabel, 2, this);
        text->setObjectName(QStringLiteral("qa-evidence-caption"));
        text->setFixedHeight(QaEvidenceGallery::captionHeight());
        column->addWidget(text);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && _image->geometry().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QaEvidenceImage* _image;
    std::function<void()> _onTap;
};

QScrollArea* qaEvidenceStripArea(QWidget* row, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("qa-evidence-strip"));
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(row);
    area->setFixedHeight(QaEvidenceGallery::captionHeight() + QaEvidenceGallery::kThumbHeight + 4
                         + area->horizontalScrollBar()->sizeHint().height());
    return area;
}


} // namespace

QaEvidenceImage::QaEvidenceImage(QString url, MediaImageFit fit, double radius, int decodeWidth,
                                 QaEvidenceImageSource source, std::function<QWidget*(QWidget*)> errorBuilder,
                                 QWidget* parent)
    : QWidget(parent), _url(std::move(url)), _fit(fit), _radius(radius), _errorBuilder(std::move(errorBuilder))
{
    setObjectName(QStringLiteral("qa-evidence-image"));
    spawn(load(source ? std::move(source) : qaEvidenceNetworkImages(), decodeWidth), "qa_evidence.image");
}

QCoro::Task<void> QaEvidenceImage::load(QaEvidenceImageSource source, int decodeWidth)
{
    QPointer<QaEvidenceImage> self(this);
    QImage image;
    try {
        auto fetch = source(_url, decodeWidth);
        image = co_await std::move(fetch);
    } catch (const std::exception&) {
        image = QImage();
    }
    if (!self)
        co_return;
    self->_image = image;
    self->_state = image.isNull() ? State::failed : State::loaded;
    if (self->_state == State::failed && self->_errorBuilder) {
        self->_errorMark = self->_errorBuilder(self);
        self->_errorMark->setGeometry(self->rect());
        self->_errorMark->show();
    }
    self->update();
    Q_EMIT self->changed();
}

void QaEvidenceImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_errorMark)
        _errorMark->setGeometry(rect());
}

void QaEvidenceImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _radius, _radius);
    painter.setClipPath(clip);
    if (_fit == MediaImageFit::cover)
        painter.fillPath(clip, currentTokens().colors.surfaceHighest);
    if (_image.isNull())
        return;
    painter.drawImage(pictureRect(_image.size(), QRectF(rect()),
                                  _fit == MediaImageFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio),
                      _image);
}

QaEvidenceGallery::QaEvidenceGallery(StateContainer& state, QString documentId, QMargins padding, bool groupByTest,
                                     QWidget* parent, QaEvidenceImageSource images)
    : QWidget(parent), _state(&state), _documentId(std::move(documentId)), _groupByTest(groupByTest),
      _images(images ? std::move(images) : qaEvidenceNetworkImages())
{
    setObjectName(QStringLiteral("qa-evidence-gallery"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(padding);
    _layout->setSpacing(0);
    listen(state.read(qaEvidenceVisibleProvider), this, [this](const bool&) { render(); });
    listen(state.read(qaEvidenceProvider(_documentId)), this,
           [this](const TeamLoadState<QList<QaEvidenceScreenshot>>&) { render(); });
    render();
}

QaEvidenceGallery::~QaEvidenceGallery() = default;

void QaEvidenceGallery::setImageSource(QaEvidenceImageSource source)
{
    _images = source ? std::move(source) : qaEvidenceNetworkImages();
    render();
}

int QaEvidenceGallery::captionHeight()
{
    const TextStyle style = qaEvidenceCaptionStyle();
    const double size = style.size > 0 ? style.size : 12;
    const double line = style.lineHeight > 0 ? style.lineHeight : 1.4;
    return int(std::ceil(size * line * 2));
}

ChatMediaIndex QaEvidenceGallery::viewerIndex(const QList<QaEvidenceScreenshot>& screenshots, int position)
{
    ChatMediaIndex index;
    for (const QaEvidenceScreenshot& shot : screenshots) {
        ChatMediaItem item;
        item.messageId = shot.url;
        item.url = shot.url;
        item.type = ChatMediaType::image;
        item.caption = shot.caption();
        item.senderName = shot.testName.value_or(QStringLiteral("Saved QA evidence"));
        index.items.append(std::move(item));
    }
    index.initialIndex = position;
    return index;
}

QList<QWidget*> QaEvidenceGallery::thumbnails() const
{
    QList<QWidget*> found;
    for (QWidget* thumb : findChildren<QWidget*>(QStringLiteral("qa-evidence-thumb")))
        found.append(thumb);
    std::sort(found.begin(), found.end(),
              [](QWidget* a, QWidget* b) { return a->property("position").toInt() < b->property("position").toInt(); });
    return found;
}

QWidget* QaEvidenceGallery::placeholders()
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kGap);
    for (int i = 0; i < 3; ++i) {
        auto* cell = new QWidget(row);
        cell->setObjectName(QStringLiteral("qa-evidence-placeholder"));
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new SkeletonBox(kThumbWidth, kThumbHeight, 6, cell));
        column->addWidget(new SkeletonBox(120, 10, 4, cell));
        column->addStretch();
        line->addWidget(cell);
    }
    line->addStretch();
    row->setFixedHeight(captionHeight() + kThumbHeight + 4);
    return row;
}

QWidget* QaEvidenceGallery::strip(const QList<QaEvidenceScreenshot>& shots, int start, bool stepCaptions)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kGap);
    for (int i = 0; i < shots.size(); ++i) {
        const QaEvidenceScreenshot& shot = shots.at(i);
        const int position = start + i;
        QPointer<QaEvidenceGallery> self(this);
        line->addWidget(new QaEvidenceThumb(shot, stepCaptions ? shot.stepCaption() : shot.caption(), position, _images,
                                            [self, position] {
                                                if (self)
                                                    self->openViewer(position);
                                            },
                                            row));
    }
    row->adjustSize();
    return qaEvidenceStripArea(row, nullptr);
}

void QaEvidenceGallery::render()
{
    if (_body) {
        _layout->removeWidget(_body);
        _body->hide();
        // Out of the tree at once: finders and layouts see only the new body.
        _body->setParent(nullptr);
        _body->deleteLater();
        _body = nullptr;
    }
    const bool visible = _state->read(qaEvidenceVisibleProvider).state();
    const TeamLoadState<QList<QaEvidenceScreenshot>>& load = _state->read(qaEvidenceProvider(_documentId)).state();
    const bool loading = load.isLoading && !load.value;
    _shown = load.value.value_or(QList<QaEvidenceScreenshot>{});
    if (!visible || (!loading && _shown.isEmpty())) {
        hide();
        return;
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const AppTokens tokens = currentTokens();
    const TextStyle caption = qaEvidenceCaptionStyle();
    auto* header = new QWidget(_body);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->setSpacing(8);
    auto* title = new QaEvidenceText(QStringLiteral("Saved QA evidence"), caption.withWeight(600).toFont(),
                                     tokens.colors.label, 1, header);
    title->setObjectName(QStringLiteral("qa-evidence-title"));
    headerLine->addWidget(title);
    headerLine->addWidget(new AlphaTag(true, header));
    headerLine->addStretch();
    column->addWidget(header);

    if (loading) {
        column->addWidget(placeholders());
    } else {
        const QList<QaEvidenceGroup> groups =
            _groupByTest ? groupQaEvidenceByTest(_shown) : QList<QaEvidenceGroup>{};
        if (groups.size() < 2) {
            column->addWidget(strip(_shown, 0, false));
        } else {
            for (int g = 0; g < groups.size(); ++g) {
                const QaEvidenceGroup& group = groups.at(g);
                if (g > 0)
                    column->addSpacing(12 - column->spacing());
                auto* groupHeader = new QWidget(_body);
                groupHeader->setObjectName(QStringLiteral("qa-evidence-group"));
                auto* groupLine = new QHBoxLayout(groupHeader);
                groupLine->setContentsMargins(0, 0, 0, 0);
                groupLine->setSpacing(8);
                groupLine->addWidget(new QaEvidenceText(group.testName.value_or(QStringLiteral("Browser test")),
                                                        caption.withWeight(600).toFont(), tokens.colors.label, 1,
                                                        groupHeader));
                if (const std::optional<QString> outcome = group.outcome()) {
                    auto* verdict = new QaEvidenceText(*outcome, caption.toFont(), tokens.colors.secondaryLabel, 1,
                                                       groupHeader);
                    verdict->setObjectName(QStringLiteral("qa-evidence-outcome"));
                    groupLine->addWidget(verdict);
                }
                groupLine->addStretch();
                column->addWidget(groupHeader);
                column->addWidget(strip(group.screenshots, group.start, true));
            }
        }
    }
    _layout->addWidget(_body);
    show();
}

void QaEvidenceGallery::openViewer(int position)
{
    if (_shown.isEmpty())
        return;
    QWidget* context = window();
    FullscreenMediaViewerOptions options;
    options.index = viewerIndex(_shown, position);
    const QaEvidenceImageSource images = _images;
    options.imageBuilder = [images](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        return new QaEvidenceImage(request.url, request.fit, 0, 0, images, request.errorBuilder, parent);
    };
    options.offered = {MediaViewerAction::share, MediaViewerAction::download};
    _viewer = FullscreenMediaViewer::openOver(context, std::move(options));
    if (!_viewer)
        return;
    QPointer<QWidget> guard(context);
    connect(_viewer, &FullscreenMediaViewer::actionRequested, this,
            [this, guard](MediaViewerAction action, const ChatMediaItem& item) {
                if (!guard)
                    return;
                if (action == MediaViewerAction::share)
                    Q_EMIT shareRequested(item.url, qaEvidenceFileName(item.url).value_or(QString()), guard.data());
                else if (action == MediaViewerAction::download)
                    Q_EMIT downloadRequested(item.url, guard.data());
            });
}

} // namespace tolvik
