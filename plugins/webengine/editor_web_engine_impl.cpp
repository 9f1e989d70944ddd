// The web engine behind the document editor: the editor's own profile, its page with the
// navigation policy, the inbound channel and the hidden warm page. Built as a library of its own
// so that only a process that opens an editor maps QtWebEngine.

#include "widgets/web/editor_web_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#if TOLVIK_WEBENGINE_HAS_QUICK
#include <QQuickWindow>
#include <QSGRendererInterface>
#endif
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tolvik {
namespace {

const QString kPagePath = QStringLiteral(":/assets/doc_editor/index.html");

QUrl pageUrl()
{
    return QUrl(QStringLiteral("qrc:/assets/doc_editor/index.html"));
}

QString resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The page's only way out: a frozen tolvikEditorHost.postMessage(text) over the channel. Posts
// made before the channel is up wait in order.
QString channelShim()
{
    return QStringLiteral(R"JS(
(function () {
  var queue = [];
  var host = null;
  var post = function (text) {
    text = String(text);
    if (host) host.post(text); else queue.push(text);
  };
  Object.defineProperty(window, 'tolvikEditorHost', {
    value: Object.freeze({ postMessage: post }), writable: false, configurable: false
  });
  if (typeof QWebChannel === 'undefined') return;
  // The transport can arrive after this script has run (a fresh render process): wait for it.
  var tries = 0;
  var connect = function () {
    if (!window.qt || !qt.webChannelTransport) {
      if (++tries < 1000) setTimeout(connect, 10);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.tolvikEditorHost;
      var waiting = queue; queue = [];
      for (var i = 0; i < waiting.length; ++i) host.post(waiting[i]);
    });
  };
  connect();
})();
)JS");
}

// The object the page's posts arrive at.
class HostChannelObject : public QObject
{
    Q_OBJECT

public:
    explicit HostChannelObject(EditorWebHostEvents& events, QObject* parent)
        : QObject(parent)
        , _events(events)
    {
    }

public Q_SLOTS:
    void post(const QString& text) { _events.hostPosted(text); }

private:
    EditorWebHostEvents& _events;
};

void applyEditorSettings(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, true);
}

class EditorPage : public QWebEnginePage
{
public:
    EditorPage(QWebEngineProfile* profile, EditorWebHostEvents* events, QObject* parent)
        : QWebEnginePage(profile, parent)
        , _events(events)
    {
        setBackgroundColor(Qt::transparent);
        applyEditorSettings(settings());
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame)
            return url.scheme() == QLatin1String("about");
        if (url == pageUrl())
            return true;
        const QString scheme = url.scheme();
        if (_events && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            _events->hostExternalLink(url);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    EditorWebHostEvents* _events;
};

class Host final : public EditorWebHost
{
public:
    Host(QWebEngineProfile* profile, QWidget* parent, bool autoHeight, EditorWebHostEvents& events)
        : _view(new QWebEngineView(parent))
        , _page(new EditorPage(profile, &events, _view))
        , _channel(new QWebChannel(_page))
    {
        _view->setContextMenuPolicy(Qt::NoContextMenu);
        _channel->registerObject(QStringLiteral("tolvikEditorHost"), new HostChannelObject(events, _channel));
        _page->setWebChannel(_channel, QWebEngineScript::MainWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("tolvik-editor-host"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        const QString hostScript = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + channelShim();
        script.setSourceCode(hostScript);
        _page->scripts().insert(script);
        QObject::connect(_page, &QWebEnginePage::loadFinished, _view,
                         [this, &events, hostScript](bool ok) {
                             // Zoom stays at 1 whatever keys the page was given.
                             _page->setZoomFactor(1.0);
                             // A page that got a fresh render process sometimes misses the
                             // injected script: it is run here then, before the app's own.
                             if (ok)
                                 _page->runJavaScript(QStringLiteral("if (!window.tolvikEditorHost) {\n") + hostScript
                                                          + QStringLiteral("\n}"),
                                                      QWebEngineScript::MainWorld);
                             events.hostLoadFinished(_page->url(), ok);
                         });
        QObject::connect(_page, &QWebEnginePage::renderProcessTerminated, _view,
                         [&events](QWebEnginePage::RenderProcessTerminationStatus, int) {
                             events.hostRenderProcessGone();
                         });
        _view->setPage(_page);
        setAutoHeight(autoHeight);
    }

    ~Host() override { delete _view; }

    QWidget* widget() override { return _view; }
    void loadEditorPage() override { _page->load(pageUrl()); }
    void reload() override { _page->triggerAction(QWebEnginePage::Reload); }
    void runScript(const QString& script) override { _page->runJavaScript(script, QWebEngineScript::MainWorld); }
    void setAutoHeight(bool autoHeight) override
    {
        _page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !autoHeight);
    }
    qint64 renderProcessId() const override { return _page->renderProcessPid(); }
    void setGround(const QColor& color) override
    {
        if (color.isValid() && color.alpha() == 255 && color != _page->backgroundColor())
            _page->setBackgroundColor(color);
    }

private:
    QWebEngineView* _view;
    EditorPage* _page;
    QWebChannel* _channel;
};

class WarmPage final : public EditorWarmPage
{
public:
    explicit WarmPage(QWebEngineProfile* profile)
        : _page(new EditorPage(profile, nullptr, nullptr))
    {
        // The page must end before its profile, which goes with the application.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                         [page = _page] { delete page.data(); });
        _page->load(pageUrl());
    }
    ~WarmPage() override { delete _page.data(); }

private:
    QPointer<EditorPage> _page;
};

class Engine final : public EditorWebEngine
{
public:
    bool hasEditorPage() const override { return QFile::exists(kPagePath); }
    QUrl editorPageUrl() const override { return pageUrl(); }

    std::unique_ptr<EditorWebHost> createHost(QWidget* parent, bool autoHeight, EditorWebHostEvents& events) override
    {
        return std::make_unique<Host>(profile(), parent, autoHeight, events);
    }
    std::unique_ptr<EditorWarmPage> createWarmPage() override { return std::make_unique<WarmPage>(profile()); }

private:
    // The editor's own profile, made on first use; it ends with the application, after the pages.
    QWebEngineProfile* profile()
    {
        if (!_profile) {
            _profile = new QWebEngineProfile(QStringLiteral("tolvik-editor"), QCoreApplication::instance());
            const QString root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                + QStringLiteral("/editor-web");
            _profile->setPersistentStoragePath(root + QStringLiteral("/storage"));
            _profile->setCachePath(root + QStringLiteral("/cache"));
            _profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
            _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
            applyEditorSettings(_profile->settings());
        }
        return _profile;
    }

    QWebEngineProfile* _profile = nullptr;
};

} // namespace
} // namespace tolvik

// Qt WebEngine composites in software (it adds --disable-gpu itself) when the scene graph's
// API is not a GPU one, so this one setting keeps GL out of both.
extern "C" Q_DECL_EXPORT void tolvik_web_engine_software_scene()
{
#if TOLVIK_WEBENGINE_HAS_QUICK
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
}

extern "C" Q_DECL_EXPORT tolvik::EditorWebEngine* tolvik_editor_web_engine(int abi)
{
    if (abi != tolvik::kEditorWebEngineAbi)
        return nullptr;
    // One engine for the process; the library stays loaded until the process ends.
    static tolvik::Engine engine;
    return &engine;
}

#include "editor_web_engine_impl.moc"
