#include "widgets/web/untrusted_web_view.h"

#include "core/links/desktop_links.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

// Shows HTML as inert rich text: no resource is ever fetched, local or remote.
class InertTextEdit final : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

class UntrustedWebView::Events final : public UntrustedWebPageEvents
{
public:
    explicit Events(UntrustedWebView& view) : _view(view) {}

    void pageStarted() override
    {
        _view._loading = true;
        Q_EMIT _view.pageStarted();
    }
    void pageFinished(bool ok) override
    {
        _view._loading = false;
        Q_EMIT _view.pageFinished(ok);
    }
    void pageNavigationRefused(const QUrl& url) override { _view.refused(url); }
    void pageProgress(int percent) override { Q_EMIT _view.loadProgress(std::clamp(percent, 0, 100)); }
    void pageAddressChanged(const QUrl& url) override { Q_EMIT _view.addressChanged(url); }
    void pageTitleChanged(const QString& title) override { Q_EMIT _view.titleChanged(title); }

private:
    UntrustedWebView& _view;
};

UntrustedWebView::UntrustedWebView(UntrustedWebEngine* engine, UntrustedWebPageOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(options)
    , _events(std::make_unique<Events>(*this))
{
    setObjectName(QStringLiteral("untrustedWebView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (engine)
        _page = engine->createPage(this, options, *_events);
    if (_page && _page->widget())
        layout->addWidget(_page->widget());
}

UntrustedWebView::~UntrustedWebView()
{
    // The page goes first: it must not report into a half-destroyed view.
    _page.reset();
}

void UntrustedWebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followLayers();
}

void UntrustedWebView::followLayers()
{
    // The region's own layers, else the window's: where menus and panels register.
    LayerController* layers = LayerScope::maybeOf(this);
    if (!layers)
        if (OverlayHost* host = OverlayHost::forWidget(this))
            layers = host->layers();
    if (!layers || layers == _layers)
        return;
    if (_layers)
        disconnect(_layers, nullptr, this, nullptr);
    _layers = layers;
    const auto apply = [this, layers] {
        // A web page may draw above the app's own layers: it hides while one is open.
        _covered = layers->hasLayers();
        if (_page && _page->widget())
            _page->widget()->setVisible(!_covered);
    };
    connect(layers, &LayerController::layersChanged, this, apply);
    apply();
}

bool UntrustedWebView::load(const QUrl& url)
{
    if (!isWebAddress(url))
        return false;
    _address = url;
    if (_page) {
        _page->load(url);
        return true;
    }
    showFallbackNotice();
    return true;
}

QString UntrustedWebView::pageTitle() const
{
    return _page ? _page->title() : QString();
}

void UntrustedWebView::showHtml(const QString& html)
{
    _address = QUrl();
    if (_page) {
        _page->setHtml(html, QUrl());
        return;
    }
    if (!_fallbackText) {
        _fallbackText = new InertTextEdit(this);
        _fallbackText->setObjectName(QStringLiteral("untrustedWebViewText"));
        _fallbackText->setReadOnly(true);
        _fallbackText->setFrameShape(QFrame::NoFrame);
        layout()->addWidget(_fallbackText);
    }
    if (_fallbackNotice)
        _fallbackNotice->hide();
    _fallbackText->setHtml(html);
    _fallbackText->show();
    // Shown at once: nothing is fetched.
    _loading = false;
    Q_EMIT pageStarted();
    Q_EMIT pageFinished(true);
}

void UntrustedWebView::showFallbackNotice()
{
    if (!_fallbackNotice) {
        _fallbackNotice = new QLabel(kNoEngineText, this);
        _fallbackNotice->setObjectName(QStringLiteral("untrustedWebViewNotice"));
        _fallbackNotice->setAlignment(Qt::AlignCenter);
        _fallbackNotice->setWordWrap(true);
        layout()->addWidget(_fallbackNotice);
    }
    if (_fallbackText)
        _fallbackText->hide();
    _fallbackNotice->show();
    // The notice stands for the page: the host offers its way out (the system app, the browser).
    _loading = false;
    Q_EMIT pageStarted();
    Q_EMIT pageFinished(true);
}

void UntrustedWebView::refused(const QUrl& url)
{
    if (!isWebAddress(url))
        return;
    Q_EMIT externalLinkRequested(url);
    openWebLink(url.toString());
}

} // namespace tolvik
