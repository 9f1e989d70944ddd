#include "widgets/knowledge/in_app_content_viewer.h"

#include "core/links/desktop_links.h"
#include "core/text/inline_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/web_link.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/web/untrusted_web_view.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The 2-pixel line under the header: the progress once above 0, a running stripe before that.
// The stripe runs only while the line is shown.
class ViewerProgressLine final : public QWidget
{
public:
    ViewerProgressLine()
    {
        setObjectName(QStringLiteral("contentViewerProgress"));
        setFixedHeight(2);
        _tick.setInterval(16);
        connect(&_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    void setProgress(double progress)
    {
        _progress = progress;
        follow();
        update();
    }

protected:
    void showEvent(QShowEvent*) override
    {
        _clock.start();
        follow();
    }
    void hideEvent(QHideEvent*) override { _tick.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.fillRect(rect(), tokens.colors.surfaceHighest);
        if (_progress > 0) {
            painter.fillRect(QRectF(0, 0, width() * std::min(1.0, _progress), height()), tokens.colors.mePrimary);
            return;
        }
        const double phase = double(_clock.isValid() ? _clock.elapsed() % 1500 : 0) / 1500.0;
        const double stripe = width() * 0.3;
        painter.fillRect(QRectF(-stripe + (width() + stripe) * phase, 0, stripe, height()), tokens.colors.mePrimary);
    }

private:
    void follow()
    {
        if (_progress <= 0 && isVisible())
            _tick.start();
        else
            _tick.stop();
    }

    QTimer _tick;
    QElapsedTimer _clock;
    double _progress = 0;
};

// The header's hairline: the outline colour at 30 %.
class ViewerHairline final : public QWidget
{
public:
    ViewerHairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(currentTokens().colors.separator, 0.3));
    }
};

class ViewerGlyph final : public QWidget
{
public:
    explicit ViewerGlyph(char32_t glyph) : _glyph(glyph) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), _glyph, 32, withOpacity(currentTokens().colors.secondaryLabel, 0.5));
    }

private:
    char32_t _glyph;
};

std::function<QFont()> viewerFont(double size, int weight)
{
    return [size, weight] { return AppleTypography::role(weight, size).toFont(); };
}

std::function<QColor()> viewerInk(bool muted, double opacity = 1.0)
{
    return [muted, opacity] {
        const AppTokens& tokens = currentTokens();
        return withOpacity(muted ? tokens.colors.secondaryLabel : tokens.colors.label, opacity);
    };
}

} // namespace

InAppContentViewer::InAppContentViewer(KnowledgeItem item, UntrustedWebEngine* engine, QWidget* host, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _host(host ? host : parent), _title(_item.title)
{
    setObjectName(QStringLiteral("inAppContentViewer"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 8, 8);
    header->setSpacing(4);
    auto* close = new AppIconButton(knowledge_glyphs::kCross, QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("contentViewerClose"));
    close->setBoxSize(40);
    connect(close, &AppInteraction::tapped, this, &InAppContentViewer::closeRequested);
    header->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    _titleText = new ClampedText(_title, viewerFont(AppFontSizes::subhead(), AppleTypography::semibold()),
                                 viewerInk(false), 1, this);
    _titleText->setObjectName(QStringLiteral("contentViewerTitle"));
    titles->addWidget(_titleText);
    if (_item.sourceName && !_item.sourceName->isEmpty()) {
        auto* source = new ClampedText(*_item.sourceName,
                                       viewerFont(AppFontSizes::caption(), AppleTypography::regular()), viewerInk(true),
                                       1, this);
        source->setObjectName(QStringLiteral("contentViewerSource"));
        titles->addWidget(source);
    }
    header->addLayout(titles, 1);
    auto* outside = new AppIconButton(knowledge_glyphs::kOpenOut, QStringLiteral("Open in browser"), this);
    outside->setObjectName(QStringLiteral("contentViewerOpenOutside"));
    outside->setBoxSize(40);
    connect(outside, &AppInteraction::tapped, this, &InAppContentViewer::openInBrowser);
    header->addWidget(outside);
    column->addLayout(header);
    column->addWidget(new ViewerHairline);

    auto* line = new ViewerProgressLine;
    _progressLine = line;
    column->addWidget(line);

    auto* bodyBox = new QWidget(this);
    _body = new QStackedLayout(bodyBox);
    column->addWidget(bodyBox, 1);

    _errorView = new QWidget(bodyBox);
    _errorView->setObjectName(QStringLiteral("contentViewerError"));
    auto* error = new QVBoxLayout(_errorView);
    error->setContentsMargins(32, 32, 32, 32);
    error->setSpacing(0);
    error->addStretch(1);
    error->addWidget(new ViewerGlyph(knowledge_glyphs::kWarning), 0, Qt::AlignHCenter);
    error->addSpacing(16);
    auto* heading = new ThemedLabel(QStringLiteral("Unable to load content"),
                                    viewerFont(AppFontSizes::heading(), AppleTypography::semibold()), viewerInk(false));
    heading->setAlignment(Qt::AlignCenter);
    error->addWidget(heading);
    error->addSpacing(8);
    auto* why = new ThemedLabel(QStringLiteral("This page couldn't be loaded in the app"),
                                viewerFont(AppFontSizes::bodySm(), AppleTypography::regular()), viewerInk(false, 0.7));
    why->setAlignment(Qt::AlignCenter);
    why->setWordWrap(true);
    error->addWidget(why);
    error->addSpacing(20);
    auto* button = new AppButton(QStringLiteral("Open in browser"), _errorView);
    button->setObjectName(QStringLiteral("contentViewerErrorOpen"));
    button->setIcon(knowledge_glyphs::kLink);
    connect(button, &AppInteraction::tapped, this, &InAppContentViewer::openInBrowserAndClose);
    error->addWidget(button, 0, Qt::AlignHCenter);
    error->addStretch(1);
    _body->addWidget(_errorView);

    // Only a web address with a host is ever loaded: anything else opens on the error view.
    if (!_item.url || !isHttpUrl(*_item.url)) {
        showError();
        return;
    }
    UntrustedWebPageOptions options;
    options.javaScript = true;
    options.browse = true;
    options.userAgent = kUserAgent;
    _web = new UntrustedWebView(engine, options, bodyBox);
    _body->addWidget(_web);
    _body->setCurrentWidget(_web);
    connect(_web, &UntrustedWebView::pageFinished, this, [this](bool ok) {
        // Loading ends once, with the first page; links followed later never bring it back.
        _loading = false;
        _progressLine->hide();
        if (!ok)
            showError();
    });
    connect(_web, &UntrustedWebView::loadProgress, this, [this, line](int percent) {
        _progress = percent / 100.0;
        line->setProgress(_progress);
    });
    connect(_web, &UntrustedWebView::addressChanged, this, [this](const QUrl&) {
        _addressChanged = true;
        setTitle(_web->pageTitle());
    });
    connect(_web, &UntrustedWebView::titleChanged, this, [this](const QString& title) {
        if (_addressChanged)
            setTitle(title);
    });
    _web->load(QUrl(*_item.url));
}

InAppContentViewer::~InAppContentViewer() = default;

PanelRoute* InAppContentViewer::present(QWidget* context, KnowledgeItem item, UntrustedWebEngine* engine)
{
    auto* viewer = new InAppContentViewer(std::move(item), engine, context);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.sheetMinFraction = 0.92;
    options.sheetMaxFraction = 0.92;
    options.title = viewer->title();
    PanelRoute* route = PanelRoute::open(context, viewer, options);
    if (!route)
        return nullptr;
    QPointer<PanelRoute> open(route);
    connect(viewer, &InAppContentViewer::closeRequested, route, [open] {
        if (open && !open->isFinished())
            open->dismiss();
    });
    return route;
}

void InAppContentViewer::showError()
{
    if (_error)
        return;
    _error = true;
    _loading = false;
    _progressLine->hide();
    _body->setCurrentWidget(_errorView);
    if (_web) {
        // The failed page goes: nothing of it runs behind the error view.
        UntrustedWebView* web = std::exchange(_web, nullptr);
        _body->removeWidget(web);
        web->disconnect(this);
        web->deleteLater();
    }
}

void InAppContentViewer::setTitle(const QString& title)
{
    if (title.trimmed().isEmpty() || title == _title)
        return;
    _title = title;
    _titleText->setText(title);
}

bool InAppContentViewer::openOutside()
{
    return openWebLink(*_item.url);
}

void InAppContentViewer::openInBrowser()
{
    if (!_item.url)
        return;
    sayIfNotOpened(_host ? _host.data() : this, openOutside());
}

void InAppContentViewer::openInBrowserAndClose()
{
    const QPointer<QWidget> host = _host;
    const std::optional<QString> url = _item.url;
    Q_EMIT closeRequested();
    if (!url)
        return;
    const bool opened = openWebLink(*url);
    if (host)
        sayIfNotOpened(host, opened);
}

void InAppContentViewer::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    const QRectF box(rect());
    panel.addRoundedRect(box.adjusted(0, 0, 0, 20), 20, 20); // only the top corners show rounded
    painter.fillPath(panel, tokens.colors.modalBackground);
}

} // namespace tolvik
