#pragma once

// The seam between the app and the web engine that runs the editor page. The engine lives in a
// library of its own that the app opens on first use (the first window never maps it), so this
// header holds only abstract classes: the library implements them without linking the app.

#include <QColor>
#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace tolvik {

// What one editor web view tells its owner. Posts come from the page's main frame only.
class EditorWebHostEvents
{
public:
    virtual ~EditorWebHostEvents() = default;
    virtual void hostPosted(const QString& text) = 0;
    virtual void hostLoadFinished(const QUrl& url, bool ok) = 0;
    virtual void hostRenderProcessGone() = 0;
    // A main-frame navigation to http or https, cancelled: the app opens it in the browser.
    virtual void hostExternalLink(const QUrl& url) = 0;
};

// One web view showing the editor page, in the editor's own profile.
class EditorWebHost
{
public:
    virtual ~EditorWebHost() = default;
    virtual QWidget* widget() = 0;
    virtual void loadEditorPage() = 0;
    // Loads the same address again in the same view.
    virtual void reload() = 0;
    // Hands the script to the page's main world; nothing is awaited.
    virtual void runScript(const QString& script) = 0;
    // Auto height: the page never scrolls vertically (the owner sizes the view to its content).
    virtual void setAutoHeight(bool autoHeight) = 0;
    // The page's render process (0 while none runs).
    virtual qint64 renderProcessId() const = 0;
    // The opaque colour under the page's text: what the view stands on. A see-through page would
    // be drawn over every widget above the view (menus, dialogs, toasts).
    virtual void setGround(const QColor& color) { (void)color; }
};

// A hidden page of the editor without a window, that keeps the engine warm.
class EditorWarmPage
{
public:
    virtual ~EditorWarmPage() = default;
};

class EditorWebEngine
{
public:
    virtual ~EditorWebEngine() = default;
    // Whether the editor page is built into the engine's library.
    virtual bool hasEditorPage() const = 0;
    // The exact address of the editor page; every other main-frame address is refused.
    virtual QUrl editorPageUrl() const = 0;
    // `events` must outlive the host.
    virtual std::unique_ptr<EditorWebHost> createHost(QWidget* parent, bool autoHeight,
                                                      EditorWebHostEvents& events) = 0;
    virtual std::unique_ptr<EditorWarmPage> createWarmPage() = 0;
};

// The library's one entry point, looked up by this name; nullptr when `abi` is not its own.
inline constexpr int kEditorWebEngineAbi = 2;
inline constexpr const char* kEditorWebEngineEntry = "tolvik_editor_web_engine";
using EditorWebEngineEntry = EditorWebEngine* (*)(int abi);
// Called, when the library has it, before its first entry where GL is software only: the engine
// then draws without GL (its views in Qt Quick's software renderer, its pages composited in
// software), so neither this process nor the engine's maps the GL driver.
inline constexpr const char* kWebEngineSoftwareSceneEntry = "tolvik_web_engine_software_scene";
using WebEngineSoftwareSceneEntry = void (*)();

} // namespace tolvik
