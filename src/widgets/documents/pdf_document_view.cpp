#include "widgets/documents/pdf_document_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document_file_error.h"
#include "models/documents/pdf_file_source.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kPdfSearchGlyph = 0xE151;  // search
constexpr char32_t kPdfUpGlyph = 0xE070;      // chevron-up
constexpr char32_t kPdfAlertGlyph = 0xE077;   // circle-alert
constexpr char32_t kPdfOfflineGlyph = 0xE1AF; // wifi-off
constexpr char32_t kPdfRetryGlyph = 0xE145;   // refresh-cw
constexpr const char* kPdfGenericFailure = "The PDF could not be opened.";
constexpr int kPdfRenderedKept = 6;
constexpr double kPdfMaxPagePixels = 16'000'000.0;

void pdfInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The bars' common box: raised surface, medium radius, an ink-10 hairline, the small shadow.
void paintPdfRaised(QPainter& painter, const QRectF& box)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 1), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(shadow, QColor(0, 0, 0, 20));
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tokens.colors.surfaceRaised);
    painter.setPen(QPen(tokens.ink(10), 1));
    painter.drawPath(path);
}

class PdfControlBar : public QWidget
{
public:
    PdfControlBar()
    {
        setMinimumHeight(32);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(4);
    }
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintPdfRaised(painter, QRectF(rect()).adjusted(0, 0, 0, -1));
    }
};

// The current page's number on the right edge; a tap opens go-to-page.
class PdfPageThumb : public QWidget
{
public:
    explicit PdfPageThumb(std::function<void()> tapped) : _tapped(std::move(tapped))
    {
        setFixedSize(48, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Go to page"));
    }
    void setPage(int number)
    {
        _number = number;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        paintPdfRaised(painter, QRectF(rect()).adjusted(0, 0, 0, -1));
        QFont font = AppleTypography::role(AppleTypography::bodyStyle().weight, 14).toFont();
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(rect(), Qt::AlignCenter, _number > 0 ? QString::number(_number) : QString());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && _tapped)
            _tapped();
    }

private:
    std::function<void()> _tapped;
    int _number = 0;
};

} // namespace

// ---- pages ----

PdfPagesView::PdfPagesView(QWidget* parent)
    : QWidget(parent), _bar(new QScrollBar(Qt::Vertical, this)), _across(new QScrollBar(Qt::Horizontal, this))
{
    _across->hide();
    connect(_across, &QScrollBar::valueChanged, this, [this] { update(); });
    setObjectName(QStringLiteral("pdfPages"));
    setFocusPolicy(Qt::StrongFocus);
    connect(_bar, &QScrollBar::valueChanged, this, [this] {
        update();
        const int page = currentPage();
        if (page != _lastPage) {
            _lastPage = page;
            Q_EMIT currentPageChanged(page);
        }
    });
}

PdfPagesView::~PdfPagesView() = default;

void PdfPagesView::setDocument(QPdfDocument* document)
{
    _document = document;
    _rendered.clear();
    layoutPages();
}

void PdfPagesView::setMatches(QList<PdfTextMatch> matches, int current)
{
    _matches = std::move(matches);
    _current = current;
    update();
}

int PdfPagesView::pageCount() const
{
    return _document ? _document->pageCount() : 0;
}

int PdfPagesView::currentPage() const
{
    // The counter names what the reader looks at: a sliver of the page before at the top is not it.
    const int across = _across->isVisible() ? _across->height() : 0;
    return pdfPageMostInView(_pages, _bar->value(), height() - across);
}

void PdfPagesView::goToPage(int page)
{
    if (_pages.isEmpty())
        return;
    page = std::clamp(page, 0, static_cast<int>(_pages.size()) - 1);
    _bar->setValue(static_cast<int>(_pages[page].top()) - kPageMargin);
    _lastPage = -1;
    Q_EMIT currentPageChanged(currentPage());
}

void PdfPagesView::reveal(const PdfTextMatch& match)
{
    if (match.page < 0 || match.page >= _pages.size())
        return;
    const QRectF page = _pages[match.page];
    const double scale = page.width() / std::max(1.0, _document->pagePointSize(match.page).width());
    const double y = match.boxes.isEmpty() ? 0 : match.boxes.first().top() * scale;
    const double at = page.top() + y;
    if (at < _bar->value() || at > _bar->value() + height() - 40)
        _bar->setValue(static_cast<int>(at - height() / 3.0));
    update();
}

void PdfPagesView::layoutPages()
{
    const int viewWidth = this->width() - _bar->sizeHint().width();
    const double width = std::max(40, viewWidth - 2 * kPageMargin) * _zoom;
    _pages = _document ? pdfPageRects(*_document, width, kPageMargin) : QList<QRectF>();
    // Zoomed past the width, the pages pan sideways.
    const int overflow = static_cast<int>(std::ceil(width + 2 * kPageMargin)) - viewWidth;
    _across->setRange(0, std::max(0, overflow));
    _across->setPageStep(std::max(1, viewWidth));
    _across->setSingleStep(40);
    _across->setVisible(overflow > 0);
    _across->setGeometry(0, height() - _across->sizeHint().height(), std::max(0, viewWidth), _across->sizeHint().height());
    const double bottom = _pages.isEmpty() ? kPageMargin : _pages.last().bottom() + kPageMargin;
    const int total = static_cast<int>(std::ceil(bottom));
    _bar->setRange(0, std::max(0, total - this->height()));
    _bar->setPageStep(std::max(1, this->height()));
    _bar->setSingleStep(40);
    _rendered.clear();
    update();
}

QImage PdfPagesView::pageImage(int page, QSize size)
{
    for (const auto& [index, image] : std::as_const(_rendered))
        if (index == page && image.size() == size)
            return image;
    const QImage image = _document->render(page, size);
    _rendered.prepend({page, image});
    while (_rendered.size() > kPdfRenderedKept)
        _rendered.removeLast();
    return image;
}

void PdfPagesView::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.fillRect(rect(), tokens.color(ColorRole::Surface));
    if (!_document)
        return;
    const double offset = _bar->value();
    const double sideways = _across->isVisible() ? _across->value() : 0;
    const qreal dpr = devicePixelRatioF();
    QColor match = tokens.colors.warning;
    for (qsizetype i = 0; i < _pages.size(); ++i) {
        const QRectF box = _pages[i].translated(-sideways, -offset);
        if (box.bottom() < 0 || box.top() > height())
            continue;
        // The page's drop shadow: black at 54 %, 2 by 2, blurred 4 and spread 2 (a few soft rings).
        painter.setPen(Qt::NoPen);
        for (int ring = 4; ring >= 1; --ring) {
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.54 * 255 / 5)));
            painter.drawRoundedRect(box.translated(2, 2).adjusted(-ring / 2.0 - 1, -ring / 2.0 - 1, ring / 2.0 + 1, ring / 2.0 + 1),
                                    ring, ring);
        }
        // A very tall page is rendered at fewer pixels and scaled, never as an image of any size.
        QSizeF target = box.size() * dpr;
        const double area = target.width() * target.height();
        if (area > kPdfMaxPagePixels)
            target *= std::sqrt(kPdfMaxPagePixels / area);
        const QImage image = pageImage(static_cast<int>(i), target.toSize());
        painter.fillRect(box, Qt::white);
        painter.drawImage(box, image);
        const double scale = box.width() / std::max(1.0, _document->pagePointSize(static_cast<int>(i)).width());
        for (qsizetype m = 0; m < _matches.size(); ++m) {
            if (_matches[m].page != i)
                continue;
            // One united shape per match, so overlapping glyph boxes are not painted twice.
            QPainterPath shape;
            for (const QRectF& r : _matches[m].boxes)
                shape.addRect(QRectF(box.left() + r.left() * scale, box.top() + r.top() * scale, r.width() * scale,
                                     r.height() * scale));
            match.setAlphaF(m == _current ? 0.70 : 0.35);
            painter.fillPath(shape.simplified(), match);
        }
    }
}

void PdfPagesView::resizeEvent(QResizeEvent*)
{
    const int barWidth = _bar->sizeHint().width();
    _bar->setGeometry(width() - barWidth, 0, barWidth, height());
    const int page = currentPage();
    layoutPages();
    if (page > 0)
        goToPage(page);
    // The overlays placed over the pages follow the new bar.
    Q_EMIT currentPageChanged(currentPage());
}

void PdfPagesView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - _zoom) < 1e-6)
        return;
    const int page = currentPage();
    _zoom = zoom;
    layoutPages();
    if (page >= 0)
        goToPage(page);
}

void PdfPagesView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        setZoom(_zoom * std::pow(1.1, event->angleDelta().y() / 120.0));
    } else {
        _bar->setValue(_bar->value() - event->angleDelta().y() / 2);
        _across->setValue(_across->value() - event->angleDelta().x() / 2);
    }
    event->accept();
}

void PdfPagesView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down: _bar->setValue(_bar->value() + _bar->singleStep()); break;
    case Qt::Key_Up: _bar->setValue(_bar->value() - _bar->singleStep()); break;
    case Qt::Key_PageDown: _bar->setValue(_bar->value() + _bar->pageStep()); break;
    case Qt::Key_PageUp: _bar->setValue(_bar->value() - _bar->pageStep()); break;
    case Qt::Key_Home: _bar->setValue(0); break;
    case Qt::Key_End: _bar->setValue(_bar->maximum()); break;
    case Qt::Key_Left: _across->setValue(_across->value() - _across->singleStep()); break;
    case Qt::Key_Right: _across->setValue(_across->value() + _across->singleStep()); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (!(event->modifiers() & Qt::ControlModifier))
            return QWidget::keyPressEvent(event);
        setZoom(_zoom * 1.25);
        break;
    case Qt::Key_Minus:
        if (!(event->modifiers() & Qt::ControlModifier))
            return QWidget::keyPressEvent(event);
        setZoom(_zoom / 1.25);
        break;
    case Qt::Key_0:
        if (!(event->modifiers() & Qt::ControlModifier))
            return QWidget::keyPressEvent(event);
        setZoom(1.0);
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// ---- the view ----

PdfDocumentView::PdfDocumentView(std::shared_ptr<PdfFileSource> source, QWidget* parent)
    : QWidget(parent), _source(std::move(source))
{
    setObjectName(QStringLiteral("pdfDocumentView"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    load(false);
}

PdfDocumentView::~PdfDocumentView() = default;

void PdfDocumentView::load(bool renew)
{
    const quint64 generation = ++_generation;
    _loading = true;
    _error.reset();
    _errorOffline = false;
    rebuild();
    QPointer<PdfDocumentView> self(this);
    const std::shared_ptr<PdfFileSource> source = _source;
    auto run = [](QPointer<PdfDocumentView> view, std::shared_ptr<PdfFileSource> held, bool fresh,
                  quint64 at) -> QCoro::Task<void> {
        std::optional<PdfFile> file;
        QString message = QString::fromLatin1(kPdfGenericFailure);
        bool offline = false;
        try {
            auto loading = held->load(fresh);
            file = co_await std::move(loading);
        } catch (const DocumentFileException& failure) {
            message = failure.message();
            offline = failure.offline();
        } catch (const std::exception&) {
            message = QString::fromLatin1(kPdfGenericFailure);
        }
        // A closed view, or one that started another load, takes nothing from this one.
        if (!view || view->_generation != at)
            co_return;
        if (file)
            view->showFile(*file);
        else
            view->fail(message, offline);
    };
    spawn(run(self, source, renew, generation), "load a PDF");
}

void PdfDocumentView::showFile(const PdfFile& file)
{
    _document = std::make_unique<QPdfDocument>();
    if (!file.localPath.isEmpty()) {
        _document->load(file.localPath);
    } else {
        _bytes = std::make_unique<QByteArray>(file.bytes);
        auto* buffer = new QBuffer(_bytes.get(), _document.get());
        buffer->open(QIODevice::ReadOnly);
        _document->load(buffer);
    }
    if (_document->status() != QPdfDocument::Status::Ready || _document->pageCount() <= 0) {
        _document.reset();
        fail(QString::fromLatin1(kPdfGenericFailure), false);
        return;
    }
    _loading = false;
    rebuild();
    Q_EMIT loaded();
}

void PdfDocumentView::fail(const QString& message, bool offline)
{
    _loading = false;
    _error = message;
    _errorOffline = offline;
    rebuild();
    Q_EMIT failed();
}

bool PdfDocumentView::showsPages() const
{
    return _pages && _document;
}

int PdfDocumentView::pageCount() const
{
    return _document ? _document->pageCount() : 0;
}

int PdfDocumentView::currentPageNumber() const
{
    return _pages ? _pages->currentPage() + 1 : 0;
}

QWidget* PdfDocumentView::pagesView() const
{
    return _pages;
}

void PdfDocumentView::rebuild()
{
    // A press inside the old body (Retry) may be what rebuilds it: it goes once that press is over.
    if (_body) {
        layout()->removeWidget(_body);
        _body->removeEventFilter(this);
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget(this);
    _pages = nullptr;
    _findButton = nullptr;
    _findHolder = nullptr;
    _findBar = nullptr;
    _findField = nullptr;
    _findStatusLabel = nullptr;
    _previous = nullptr;
    _next = nullptr;
    _goToBar = nullptr;
    _pageField = nullptr;
    _pageOf = nullptr;
    _thumb = nullptr;
    layout()->addWidget(_body);
    _body->installEventFilter(this);
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    if (_error) {
        column->addStretch(1);
        auto* icon = new QLabel;
        icon->setFixedSize(32, 32);
        QPixmap glyph(QSize(32, 32) * devicePixelRatioF());
        glyph.setDevicePixelRatio(devicePixelRatioF());
        glyph.fill(Qt::transparent);
        {
            QPainter painter(&glyph);
            paintAppGlyph(painter, QRectF(0, 0, 32, 32), _errorOffline ? kPdfOfflineGlyph : kPdfAlertGlyph, 32,
                          _errorOffline ? tokens.color(ColorRole::TextSecondary) : tokens.color(ColorRole::Error));
        }
        icon->setPixmap(glyph);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto* title = new QLabel(_errorOffline ? QStringLiteral("You're offline") : QStringLiteral("Could not load PDF"));
        title->setObjectName(QStringLiteral("pdfErrorTitle"));
        title->setFont(AppleTypography::titleStyle().toFont());
        pdfInk(title, tokens.color(ColorRole::TextPrimary));
        auto* message = new QLabel(*_error);
        message->setObjectName(QStringLiteral("pdfErrorMessage"));
        message->setFont(AppleTypography::captionStyle().toFont());
        message->setWordWrap(true);
        // Counted at its width, so a wrapped sentence is never cut.
        message->setFixedWidth(std::min(360, std::max(160, width() - 48)));
        message->setMinimumHeight(message->heightForWidth(message->width()));
        pdfInk(message, tokens.color(ColorRole::TextSecondary));
        for (QLabel* label : {title, message}) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignHCenter);
        }
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        column->addWidget(message, 0, Qt::AlignHCenter);
        column->addSpacing(24);
        auto* retry = new AppButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("pdfRetry"));
        retry->setVariant(AppButtonVariant::secondary);
        retry->setIcon(kPdfRetryGlyph);
        connect(retry, &AppInteraction::tapped, this, [this] { load(true); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        _body->show();
        return;
    }
    if (_loading || !_document) {
        column->addStretch(1);
        auto* spinner = new AppButton;
        spinner->setVariant(AppButtonVariant::ghost);
        spinner->setSize(AppButtonSize::icon);
        spinner->setLoading(true);
        spinner->setObjectName(QStringLiteral("pdfSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
        _body->show();
        return;
    }
    _pages = new PdfPagesView(_body);
    _pages->setDocument(_document.get());
    column->addWidget(_pages);

    // The ghost button sits on the raised surface, so it reads over any page.
    auto* findHolder = new PdfControlBar;
    findHolder->setParent(_body);
    findHolder->row()->setContentsMargins(0, 0, 0, 0);
    _findHolder = findHolder;
    _findButton = new AppButton(QStringLiteral("Find"));
    findHolder->row()->addWidget(_findButton);
    _findButton->setObjectName(QStringLiteral("pdfFind"));
    _findButton->setVariant(AppButtonVariant::ghost);
    _findButton->setSize(AppButtonSize::sm);
    _findButton->setIcon(kPdfSearchGlyph);
    connect(_findButton, &AppInteraction::tapped, this, &PdfDocumentView::openSearch);

    auto* findBar = new PdfControlBar;
    findBar->setParent(_body);
    _findBar = findBar;
    _findField = new AppSearchField;
    _findField->setHintText(QStringLiteral("Find in document"));
    _findField->setMaximumWidth(220);
    _findField->setMinimumWidth(160);
    connect(_findField, &AppSearchField::changed, this, &PdfDocumentView::search);
    connect(_findField, &AppSearchField::submitted, this, [this] { nextMatch(); });
    _findStatusLabel = new QLabel;
    _findStatusLabel->setObjectName(QStringLiteral("pdfFindStatus"));
    _findStatusLabel->setFont(AppleTypography::captionStyle().toFont());
    pdfInk(_findStatusLabel, tokens.ink(60));
    _previous = new AppIconButton(kPdfUpGlyph, QStringLiteral("Previous match"));
    _next = new AppIconButton(glyphs::kChevronDown, QStringLiteral("Next match"));
    auto* closeFind = new AppIconButton(glyphs::kX, QStringLiteral("Close find"));
    connect(_previous, &AppInteraction::tapped, this, &PdfDocumentView::previousMatch);
    connect(_next, &AppInteraction::tapped, this, &PdfDocumentView::nextMatch);
    connect(closeFind, &AppInteraction::tapped, this, &PdfDocumentView::closeSearch);
    findBar->row()->addWidget(_findField);
    findBar->row()->addWidget(_findStatusLabel);
    findBar->row()->addWidget(_previous);
    findBar->row()->addWidget(_next);
    findBar->row()->addWidget(closeFind);

    auto* goToBar = new PdfControlBar;
    goToBar->setParent(_body);
    _goToBar = goToBar;
    auto* pageLabel = new QLabel(QStringLiteral("Page"));
    pageLabel->setFont(AppleTypography::captionStyle().toFont());
    pdfInk(pageLabel, tokens.color(ColorRole::TextPrimary));
    _pageField = new QLineEdit;
    _pageField->setObjectName(QStringLiteral("pdfPageField"));
    _pageField->setFixedWidth(64);
    _pageField->setInputMethodHints(Qt::ImhDigitsOnly);
    _pageField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _pageField));
    connect(_pageField, &QLineEdit::returnPressed, this, [this] { goToTypedPage(_pageField->text()); });
    _pageOf = new QLabel(QStringLiteral("of %1").arg(pageCount()));
    _pageOf->setFont(AppleTypography::captionStyle().toFont());
    pdfInk(_pageOf, tokens.ink(60));
    auto* closeGoTo = new AppIconButton(glyphs::kX, QStringLiteral("Close go to page"));
    connect(closeGoTo, &AppInteraction::tapped, this, &PdfDocumentView::closeGoTo);
    goToBar->row()->addWidget(pageLabel);
    goToBar->row()->addWidget(_pageField);
    goToBar->row()->addWidget(_pageOf);
    goToBar->row()->addWidget(closeGoTo);

    auto* thumb = new PdfPageThumb([this] { openGoTo(); });
    thumb->setParent(_body);
    thumb->setObjectName(QStringLiteral("pdfPageThumb"));
    _thumb = thumb;
    connect(_pages, &PdfPagesView::currentPageChanged, this, [this, thumb](int page) {
        thumb->setPage(page + 1);
        placeOverlays();
    });
    connect(_pages->scrollBar(), &QScrollBar::valueChanged, this, [this] { placeOverlays(); });
    thumb->setPage(1);
    _findOpen = false;
    _goToOpen = false;
    _body->show();
    updateFindBar();
    placeOverlays();
}

void PdfDocumentView::placeOverlays()
{
    if (!_pages)
        return;
    const int right = 60;
    _findHolder->setVisible(!_findOpen && !_goToOpen);
    _findBar->setVisible(_findOpen && !_goToOpen);
    _goToBar->setVisible(_goToOpen);
    for (QWidget* top : {_findHolder, _findBar, _goToBar}) {
        const QSize size = top->sizeHint();
        const int width = std::min(size.width(), std::max(0, _body->width() - 8 - right));
        top->setGeometry(_body->width() - right - width, 8, width, size.height());
        top->raise();
    }
    // The thumb rides the scroll position down the right edge.
    QScrollBar* bar = _pages->scrollBar();
    const int span = std::max(0, _body->height() - _thumb->height() - 16);
    const double at = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0;
    _thumb->move(bar->geometry().left() - _thumb->width() - 4, 8 + static_cast<int>(span * at));
    _thumb->raise();
}

bool PdfDocumentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _body && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void PdfDocumentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    placeOverlays();
}

void PdfDocumentView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)
        || (event->key() == Qt::Key_F && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))) {
        openSearch();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && (_findOpen || _goToOpen)) {
        if (_findOpen)
            closeSearch();
        else
            closeGoTo();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PdfDocumentView::openSearch()
{
    if (!_pages)
        return;
    _goToOpen = false;
    _findOpen = true;
    placeOverlays();
    _findField->editor()->setFocus(Qt::ShortcutFocusReason);
}

void PdfDocumentView::closeSearch()
{
    search(QString());
    if (_findField)
        _findField->setValue(QString());
    _findOpen = false;
    placeOverlays();
}

void PdfDocumentView::search(const QString& text)
{
    if (_findField && _findField->text() != text)
        _findField->setValue(text);
    _query = text;
    ++_searchGeneration;
    _matches.clear();
    _currentMatch = -1;
    _searching = false;
    if (!text.trimmed().isEmpty() && _document) {
        _searching = true;
        _searchPage = 0;
        // Pages are searched from the next turn on, so typing is never held up.
        QPointer<PdfDocumentView> self(this);
        const int generation = _searchGeneration;
        QTimer::singleShot(0, this, [self, generation] {
            if (self)
                self->searchStep(generation);
        });
    }
    currentMatchChanged();
}

// One page per turn, so a long document never holds the window.
void PdfDocumentView::searchStep(int generation)
{
    if (generation != _searchGeneration || !_document)
        return;
    if (_searchPage >= _document->pageCount()) {
        _searching = false;
        currentMatchChanged();
        return;
    }
    const int page = _searchPage++;
    const bool hadNone = _matches.isEmpty();
    _matches.append(pdfPageMatches(*_document, page, _query));
    if (hadNone && !_matches.isEmpty()) {
        _currentMatch = 0;
        if (_pages)
            _pages->reveal(_matches.first());
    }
    currentMatchChanged();
    QPointer<PdfDocumentView> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self)
            self->searchStep(generation);
    });
}

void PdfDocumentView::nextMatch()
{
    if (_matches.isEmpty())
        return;
    _currentMatch = (_currentMatch + 1) % static_cast<int>(_matches.size());
    if (_pages)
        _pages->reveal(_matches[_currentMatch]);
    currentMatchChanged();
}

void PdfDocumentView::previousMatch()
{
    if (_matches.isEmpty())
        return;
    const int count = static_cast<int>(_matches.size());
    _currentMatch = (_currentMatch - 1 + count) % count;
    if (_pages)
        _pages->reveal(_matches[_currentMatch]);
    currentMatchChanged();
}

QString PdfDocumentView::findStatus() const
{
    if (_query.trimmed().isEmpty())
        return {};
    if (_matches.isEmpty())
        return _searching ? QStringLiteral("Searching…") : QStringLiteral("No matches");
    return QStringLiteral("%1 of %2").arg(std::max(0, _currentMatch) + 1).arg(_matches.size());
}

void PdfDocumentView::currentMatchChanged()
{
    if (_pages)
        _pages->setMatches(_matches, _currentMatch);
    updateFindBar();
}

void PdfDocumentView::updateFindBar()
{
    if (!_findStatusLabel)
        return;
    const QString status = findStatus();
    _findStatusLabel->setText(status);
    _findStatusLabel->setVisible(!status.isEmpty());
    _previous->setInteractionEnabled(!_matches.isEmpty());
    _next->setInteractionEnabled(!_matches.isEmpty());
    placeOverlays();
}

void PdfDocumentView::openGoTo()
{
    if (!_pages)
        return;
    if (_findOpen)
        closeSearch();
    const int current = std::max(1, currentPageNumber());
    _pageField->setText(QString::number(current));
    _pageField->selectAll();
    _goToOpen = true;
    placeOverlays();
    _pageField->setFocus(Qt::ShortcutFocusReason);
}

void PdfDocumentView::closeGoTo()
{
    _goToOpen = false;
    placeOverlays();
    if (_pages)
        _pages->setFocus(Qt::OtherFocusReason);
}

void PdfDocumentView::goToTypedPage(const QString& text)
{
    bool ok = false;
    const long long typed = text.trimmed().toLongLong(&ok);
    if (!ok || !_pages)
        return;
    const int page = static_cast<int>(std::clamp<long long>(typed, 1, std::max(1, pageCount())));
    _pages->goToPage(page - 1);
    closeGoTo();
}

QString PdfDocumentView::pageFieldText() const
{
    return _pageField ? _pageField->text() : QString();
}

} // namespace tolvik
