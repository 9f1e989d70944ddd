// The web engine behind views of content the app does not trust: one off-the-record profile for
// all of them, no channel and no injected script, local content kept from the network, private
// and loopback hosts refused, and every navigation away from what the app loaded cancelled.

#include "widgets/web/untrusted_web_engine.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace tolvik {
namespace {

// Chromium's net::ERR_ABORTED: a load the page or the app stopped, not a failure.
constexpr int kAbortedError = -3;

bool isPrivateHost(const QString& hostName)
{
    const QString host = hostName.toLower();
    if (host.isEmpty() || host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false; // a name; resolved by the engine
    if (address.isLoopback() || address.isLinkLocal() || address.isNull()
        || address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    if (v4)
        return (ip >> 24) == 10 || (ip >> 20) == (172u << 4 | 1u) || (ip >> 16) == (192u << 8 | 168u)
               || (ip >> 22) == ((100u << 2) | 1u) || (ip >> 24) == 0;
    const Q_IPV6ADDR six = address.toIPv6Address();
    return (six[0] & 0xfe) == 0xfc; // unique local fc00::/7
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

void applySettings(QWebEngineSettings* settings, bool javaScript)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, javaScript);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
}

// Refuses what a page must never reach: other schemes than the web's, and private hosts other
// than the origin the app itself loaded (the loopback stand-in serves files in development).
class Interceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setAllowedOrigin(const QUrl& origin) { _origin = origin; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about"))
            return;
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            info.block(true);
            return;
        }
        if (isPrivateHost(url.host()) && !(_origin.isValid() && sameOrigin(url, _origin)))
            info.block(true);
    }

private:
    QUrl _origin;
};

class Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, UntrustedWebPageOptions options, UntrustedWebPageEvents& events, QObject* parent)
        : QWebEnginePage(profile, parent)
        , _events(events)
        , _interceptor(new Interceptor(this))
        , _browse(options.browse)
    {
        applySettings(settings(), options.javaScript);
        if (_browse) {
            QObject::connect(this, &QWebEnginePage::loadProgress, this, [this](int percent) { _events.pageProgress(percent); });
            QObject::connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { _events.pageAddressChanged(url); });
            QObject::connect(this, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
                // Until a page sets one, the engine reports its address as the title.
                _events.pageTitleChanged(title == url().toString() ? QString() : title);
            });
        }
        setUrlRequestInterceptor(_interceptor);
        QObject::connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            onLoading(info);
        });
        QObject::connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            // Never opened here: the request is dropped once this returns.
            refuse(request.requestedUrl());
        });
    }

    void start(const QUrl& url)
    {
        _requested = url;
        _pending = true;
        _interceptor->setAllowedOrigin(url);
        load(url);
    }

    void startHtml(const QString& html, const QUrl& base)
    {
        _requested = base;
        _pending = true;
        _interceptor->setAllowedOrigin(QUrl());
        setHtml(html, base);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame) {
            const QString scheme = url.scheme();
            return scheme == QLatin1String("http") || scheme == QLatin1String("https")
                   || scheme == QLatin1String("about") || scheme == QLatin1String("data");
        }
        const bool ours = type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted
                          && type != NavigationTypeBackForward && type != NavigationTypeReload
                          && (url == _requested || url.scheme() == QLatin1String("data")
                              || type == NavigationTypeRedirect);
        if (_pending && ours)
            return true;
        // A page the user reads follows its own web links; nothing else leaves the view.
        if (_browse && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            return true;
        refuse(url);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    void refuse(const QUrl& url)
    {
        if (url.isValid())
            _events.pageNavigationRefused(url);
    }

    void onLoading(const QWebEngineLoadingInfo& info)
    {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            if (_pending)
                _events.pageStarted();
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            if (std::exchange(_pending, false))
                _events.pageFinished(true);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (info.errorCode() == kAbortedError)
                return;
            if (std::exchange(_pending, false))
                _events.pageFinished(false);
            return;
        }
    }

    UntrustedWebPageEvents& _events;
    Interceptor* _interceptor;
    QUrl _requested;
    bool _pending = false;
    bool _browse = false;
};

class View final : public UntrustedWebPage
{
public:
    View(QWebEngineProfile* profile, QWidget* parent, UntrustedWebPageOptions options, UntrustedWebPageEvents& events)
        : _view(new QWebEngineView(parent))
        , _page(new Page(profile, options, events, _view))
    {
        _view->setContextMenuPolicy(Qt::NoContextMenu);
        _view->setPage(_page);
    }
    ~View() override { delete _view.data(); }

    QWidget* widget() override { return _view; }
    void load(const QUrl& url) override { _page->start(url); }
    void setHtml(const QString& html, const QUrl& base) override { _page->startHtml(html, base); }
    QString title() const override
    {
        const QString shown = _page->title();
        return shown == _page->url().toString() ? QString() : shown;
    }

private:
    QPointer<QWebEngineView> _view;
    Page* _page;
};

class Engine final : public UntrustedWebEngine
{
public:
    std::unique_ptr<UntrustedWebPage> createPage(QWidget* parent, UntrustedWebPageOptions options,
                                                 UntrustedWebPageEvents& events) override
    {
        return std::make_unique<View>(profile(options.userAgent), parent, options, events);
    }

private:
    // Off the record: nothing of any page is written to disk; it ends with the application. The
    // user agent belongs to a profile, so each one asked for has its own.
    QWebEngineProfile* profile(const QString& userAgent)
    {
        QWebEngineProfile*& made = _profiles[userAgent];
        if (!made) {
            made = new QWebEngineProfile(QCoreApplication::instance());
            made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
            made->setSpellCheckEnabled(false);
            if (!userAgent.isEmpty())
                made->setHttpUserAgent(userAgent);
            applySettings(made->settings(), false);
        }
        return made;
    }

    QHash<QString, QWebEngineProfile*> _profiles;
};

} // namespace
} // namespace tolvik

extern "C" Q_DECL_EXPORT tolvik::UntrustedWebEngine* tolvik_untrusted_web_engine(int abi)
{
    if (abi != tolvik::kUntrustedWebEngineAbi)
        return nullptr;
    static tolvik::Engine engine;
    return &engine;
}
