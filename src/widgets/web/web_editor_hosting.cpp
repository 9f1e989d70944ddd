#include "widgets/web/web_editor_hosting.h"

#include "widgets/web/editor_web_engine.h"
#include "widgets/web/untrusted_web_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QtDebug>

#include <memory>
#include <utility>

// Qt's setter of the process's GL share context (exported by QtGui, declared only in its private
// headers); Qt WebEngine declares it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tolvik {

namespace {

const char* const kLibraryName = "libtolvik_webengine.so";
// Qt's check of threaded GL makes a throwaway context, and so maps the GL driver, when the engine
// asks whether its GPU thread may render; set, Qt skips it.
const char* const kWebEditorHostingNoGlCheck = "QT_OPENGL_NO_SANITY_CHECK";

QtMessageHandler webEditorHostingOuterHandler = nullptr;

// Qt warns whenever the attribute is set after the application exists; here that is the point.
void webEditorHostingQuietLateAttribute(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("AA_ShareOpenGLContexts")))
        return;
    if (webEditorHostingOuterHandler)
        webEditorHostingOuterHandler(type, context, message);
}

void webEditorHostingDropShareContext()
{
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

} // namespace

void prepareWebLayerGl(WebLayerGl gl)
{
    // The web engine's compositor and its views share GL contexts. Set before the application
    // exists, the attribute makes that share context (and maps the GL driver) at start; made here,
    // just before the engine's library loads, a window without web views maps no GL at all.
    webEditorHostingOuterHandler = qInstallMessageHandler(webEditorHostingQuietLateAttribute);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(webEditorHostingOuterHandler);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QOpenGLContext::globalShareContext())
        return;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Kept even when it cannot be made (offscreen, no driver), as Qt keeps its own: the engine
    // reads its format, and composits in software then. Over software GL it is not even tried:
    // the driver (Mesa's LLVM among it) draws nothing faster than the software renderer and
    // would add about 90 MB to the first document.
    if (gl == WebLayerGl::gpu)
        context->create();
    qt_gl_set_global_share_context(context.release());
    // Ended with the application's post routines, before the platform goes, as Qt's own was.
    qAddPostRoutine(webEditorHostingDropShareContext);
}

void addWebEngineProcessFlags()
{
    // Reserved empty (Qt reads empty as unset) so that the web layer can later give it a value
    // in place, without adding to the environment while other threads may read it.
    if (!qEnvironmentVariableIsSet(kWebEditorHostingNoGlCheck))
        qputenv(kWebEditorHostingNoGlCheck, QByteArray());
    static constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(kFlagsVariable);
    for (const QByteArray& flag : {QByteArrayLiteral("--no-unsandboxed-zygote")}) {
        if (flags.split(' ').contains(flag))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
    qputenv(kFlagsVariable, flags);
}

WebEditorHosting::WebEditorHosting(Scheduler& scheduler)
    : _scheduler(scheduler)
    , _warmup(std::make_unique<WebEditorWarmup>(*this))
{
}

WebEditorHosting::WebEditorHosting(Scheduler& scheduler, EditorWebEngine* engine)
    : _scheduler(scheduler)
    , _engine(engine)
    , _warmup(std::make_unique<WebEditorWarmup>(*this))
{
}

// The library stays mapped: pages of its engine may still be torn down at exit.
WebEditorHosting::~WebEditorHosting()
{
    _warmup.reset();
    if (_library)
        _library->setLoadHints(QLibrary::PreventUnloadHint);
}

QString WebEditorHosting::findLibrary(const QString& programDir)
{
    const QString name = QString::fromLatin1(kLibraryName);
    for (const QString& dir : {QStringLiteral("plugins"), QStringLiteral("../plugins"),
                               QStringLiteral("../../plugins"), QStringLiteral("../lib/tolvik")}) {
        const QFileInfo file(QDir(programDir).filePath(dir + QLatin1Char('/') + name));
        if (file.isFile())
            return file.canonicalFilePath();
    }
    return {};
}

QString WebEditorHosting::libraryPath()
{
    const QString path = qEnvironmentVariable("TOLVIK_WEBENGINE_PLUGIN");
    return path.isEmpty() ? findLibrary(QCoreApplication::applicationDirPath()) : path;
}

bool WebEditorHosting::mayHaveEngine() const
{
    if (_engine)
        return *_engine && (*_engine)->hasEditorPage();
    return !libraryPath().isEmpty();
}

EditorWebEngine* WebEditorHosting::engine()
{
    if (_engine)
        return *_engine;
    _engine = nullptr;
    const QString path = libraryPath();
    if (path.isEmpty())
        return nullptr;
    const WebLayerGl gl = _displayGl ? _displayGl() : WebLayerGl::gpu;
    prepareWebLayerGl(gl);
    _library = std::make_unique<QLibrary>(path);
    _library->setLoadHints(QLibrary::PreventUnloadHint);
    if (gl == WebLayerGl::software) {
        // Only a value reserved at start is changed (in place): see addWebEngineProcessFlags.
        if (qEnvironmentVariableIsSet(kWebEditorHostingNoGlCheck) && qEnvironmentVariableIsEmpty(kWebEditorHostingNoGlCheck))
            qputenv(kWebEditorHostingNoGlCheck, "1");
        if (const auto software = reinterpret_cast<WebEngineSoftwareSceneEntry>(_library->resolve(kWebEngineSoftwareSceneEntry)))
            software();
    }
    const auto entry = reinterpret_cast<EditorWebEngineEntry>(_library->resolve(kEditorWebEngineEntry));
    if (!entry) {
        qWarning().noquote() << "[WebEditor] engine library unusable:" << _library->errorString();
        return nullptr;
    }
    _engine = entry(kEditorWebEngineAbi);
    return *_engine;
}

UntrustedWebEngine* WebEditorHosting::untrustedEngine()
{
    if (_untrusted)
        return *_untrusted;
    _untrusted = nullptr;
    // A hosting made over a test's editor engine has no library: no untrusted engine either.
    if (!_library && _engine)
        return nullptr;
    if (!engine() || !_library)
        return nullptr;
    const auto entry = reinterpret_cast<UntrustedWebEngineEntry>(_library->resolve(kUntrustedWebEngineEntry));
    if (!entry)
        return nullptr;
    _untrusted = entry(kUntrustedWebEngineAbi);
    return *_untrusted;
}

namespace {

bool webEngineSwitchedOff()
{
    return qEnvironmentVariable("TOLVIK_WEB_EDITOR").compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

} // namespace

UntrustedWebEngine* untrustedWebEngineFor(WebEditorHosting* hosting)
{
    if (!hosting || webEngineSwitchedOff())
        return nullptr;
    return hosting->untrustedEngine();
}

bool webEditorMaySupport(const WebEditorHosting* hosting)
{
    if (qEnvironmentVariable("TOLVIK_WEB_EDITOR").compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return false;
    return hosting && hosting->mayHaveEngine();
}

bool webEditorSupportedFor(WebEditorHosting* hosting)
{
    if (qEnvironmentVariable("TOLVIK_WEB_EDITOR").compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return false;
    if (!hosting)
        return false;
    EditorWebEngine* engine = hosting->engine();
    return engine && engine->hasEditorPage();
}

WebEditorWarmup::WebEditorWarmup(WebEditorHosting& hosting)
    : _hosting(hosting)
{
}

WebEditorWarmup::~WebEditorWarmup()
{
    release();
}

void WebEditorWarmup::forUser(const std::optional<QString>& userId)
{
    if (_haveUser && _userId == userId)
        return;
    _haveUser = true;
    _userId = userId;
    _editorOpened = false;
    release();
    if (_documentsShown)
        documentsShown(true);
}

bool WebEditorWarmup::wanted() const
{
    return _haveUser && _userId && !_page && !_editorOpened;
}

void WebEditorWarmup::documentsShown(bool shown)
{
    _documentsShown = shown;
    if (!shown) {
        _timer.cancel();
        return;
    }
    // Asked only once the delay has passed: the engine's library is not opened on the way here.
    if (wanted() && !_timer.isActive())
        _timer = _hosting.scheduler().singleShot(kStartDelayMs, [this] { start(); });
}

void WebEditorWarmup::documentAboutToOpen()
{
    if (!wanted())
        return;
    _timer.cancel();
    start();
}

void WebEditorWarmup::editorOpened()
{
    _editorOpened = true;
    release();
}

void WebEditorWarmup::release()
{
    _timer.cancel();
    _page.reset();
}

void WebEditorWarmup::start()
{
    _timer = TimerHandle();
    if (!webEditorSupportedFor(&_hosting))
        return;
    _page = _hosting.engine()->createWarmPage();
}

} // namespace tolvik
