// On a real X server (xvfb-run): the first window maps no GL driver and makes no GL share context,
// neither the program's nor a window of this process; the web engine then makes what it needs when
// it first loads (on a display with software GL only, as Xvfb's, no GL at all), and the editor
// (light and dark) and a view of untrusted content work.
#include "app_bootstrap/startup/startup_timing.h"
#include "core/document_editor/web_editor_controller.h"
#include "platform/linux/display_gl.h"
#include "screens/web_editor/web_editor_view.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/web/untrusted_web_view.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace tolvik {
namespace {

// Before the application exists; the GPU is left on, as in the app (only the sandbox goes, as root).
const bool kX11EngineFlags = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TOLVIK_WEB_EDITOR", "on");
    addWebEngineProcessFlags();
    return true;
}();

constexpr int kX11Generous = 60000;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

TEST(FirstWindowGlTest, TheProgramsFirstWindowMapsNoGlDriver)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/" TOLVIK_APP_PROGRAM),
                  {QStringLiteral("--first-frame-probe")});
    ASSERT_TRUE(program.waitForFinished(kX11Generous)) << "no first frame";
    const QString line = QString::fromUtf8(program.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("gl-libraries=(\\d+)")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString() << program.readAllStandardError().toStdString();
    EXPECT_EQ(match.captured(1).toInt(), 0) << line.toStdString();
}

class FirstWindowWebLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kX11EngineFlags);
        if (!onX11())
            GTEST_SKIP() << "needs an X server (xvfb-run)";
        // Answered as the app's process wiring answers.
        softwareGl = displayGlIsSoftwareOnly(currentDisplayGlFacts());
        hosting.setDisplayGl([this] { return softwareGl ? WebLayerGl::software : WebLayerGl::gpu; });
    }

    void openEditor(bool dark)
    {
        WebEditorConfig config;
        config.controller = &controller;
        config.entityId = QStringLiteral("doc-1");
        config.initialMarkdown = QStringLiteral("# Plan\n\nSome **bold** text.");
        config.onSaveNow = [this] { ++saves; };
        WebEditorServices services;
        services.hosting = &hosting;
        services.theme = [dark] { return EditorTheme{QStringLiteral("modern"), dark, 1.0}; };
        services.openUrl = [](const QString&) { return true; };
        view = std::make_unique<WebEditorView>(config, services);
        view->resize(700, 500);
        view->show();
        ASSERT_TRUE(test::pumpUntil([&] { return view->isReady(); }, kX11Generous)) << "no handshake";
    }

    // A save posted by the page only when its brightness is `dark`'s: the theme reached the page.
    void expectBrightness(bool dark)
    {
        const int before = saves;
        view->webHost()->runScript(
            QStringLiteral("if (document.documentElement.classList.contains('dark') === %1)"
                           " tolvikEditorHost.postMessage(JSON.stringify({key: window.tolvikEditorHostKey,"
                           " message: JSON.stringify({v: 1, type: 'saveNow', payload: {}})}));")
                .arg(dark ? QStringLiteral("true") : QStringLiteral("false")));
        ASSERT_TRUE(test::pumpUntil([&] { return saves == before + 1; }, kX11Generous))
            << (dark ? "dark" : "light") << " did not reach the page";
    }

    bool softwareGl = false;
    WebEditorHosting hosting{Scheduler::instance()};
    WebEditorController controller;
    std::unique_ptr<WebEditorView> view;
    int saves = 0;
};

TEST_F(FirstWindowWebLayerTest, AWindowMapsNoGlUntilTheWebLayerAndThenTheEditorAndAWebViewWork)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                                kX11Generous));
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_EQ(startup_timing::mappedGlDriverLibraries(), QStringList());

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        openEditor(dark);
        ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr) << "the web layer made no share context";
        if (softwareGl) {
            // Mesa's llvmpipe would only draw what the software renderer draws, at about 90 MB.
            EXPECT_FALSE(QOpenGLContext::globalShareContext()->isValid()) << "a GL context over software GL";
            EXPECT_EQ(startup_timing::mappedGlDriverLibraries(), QStringList()) << "the web layer mapped software GL";
        } else {
            EXPECT_TRUE(QOpenGLContext::globalShareContext()->isValid());
        }
        expectBrightness(dark);
        const std::optional<QString> markdown = test::waitForTask(controller.flush(), kX11Generous);
        EXPECT_EQ(markdown.value_or(QString()), QStringLiteral("# Plan\n\nSome **bold** text."));
        view.reset();
    }

    // A view of untrusted content, from the same library, over the same share context (or none).
    test::HttpTestServer files;
    files.setHandler([](const test::HttpTestServer::Request&) {
        test::HttpTestServer::Reply reply =
            test::HttpTestServer::Reply::text(200, "<!DOCTYPE html><title>Page</title><p>Shown</p>");
        reply.headers = {{"Content-Type", "text/html"}};
        return reply;
    });
    UntrustedWebView page(untrustedWebEngineFor(&hosting), UntrustedWebPageOptions{false});
    page.resize(500, 300);
    page.show();
    QSignalSpy finished(&page, &UntrustedWebView::pageFinished);
    ASSERT_TRUE(page.load(files.url(QStringLiteral("/page.html"))));
    ASSERT_TRUE(test::pumpUntil([&] { return finished.count() > 0; }, kX11Generous));
    EXPECT_TRUE(finished.last().at(0).toBool());
}

// The window's native window is made anew once, when the first web layer comes into it (it then
// needs GL); later editors, one after another, keep that one window, and it stays where it was put.
TEST_F(FirstWindowWebLayerTest, OnlyTheFirstWebLayerRemakesTheWindowsNativeWindow)
{
    QWidget window;
    window.setGeometry(230, 170, 800, 600);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                                kX11Generous));
    const QRect placed = window.geometry();
    std::optional<WId> first;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WebEditorConfig config;
        config.controller = &controller;
        config.entityId = QStringLiteral("doc-1");
        config.initialMarkdown = QStringLiteral("Text");
        WebEditorServices services;
        services.hosting = &hosting;
        services.theme = [] { return EditorTheme{QStringLiteral("modern"), false, 1.0}; };
        services.openUrl = [](const QString&) { return true; };
        auto editor = std::make_unique<WebEditorView>(config, services, &window);
        editor->resize(700, 500);
        editor->show();
        ASSERT_TRUE(test::pumpUntil([&] { return editor->isReady(); }, kX11Generous)) << "no handshake";
        if (!first)
            first = window.winId();
        EXPECT_EQ(window.winId(), *first);
        EXPECT_TRUE(test::pumpUntil([&] { return window.windowHandle()->geometry() == placed; }, 2000))
            << "the window moved from where it was put";
        EXPECT_TRUE(window.isVisible());
        editor.reset();
        test::drainEvents();
        EXPECT_EQ(window.winId(), *first) << "the last editor's going remade the window";
    }
}

} // namespace
} // namespace tolvik
