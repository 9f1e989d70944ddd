#pragma once

#include "models/knowledge/knowledge_item.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace tolvik {

class AppIconButton;
class ClampedText;
class PanelRoute;
class UntrustedWebEngine;
class UntrustedWebView;

// The web page behind a knowledge item in a tall sheet over the feed: its title (the page's own
// once it sets one and the address has changed), a progress line until the first page finished,
// and, when the link is no web address or the page fails, the error view with "Open in browser".
// The page runs script as an ordinary browser page; links followed inside it stay, new windows
// go to the system browser.
class InAppContentViewer final : public QWidget
{
    Q_OBJECT

public:
    // A desktop browser's, so sites serve their full pages.
    static inline const QString kUserAgent = QStringLiteral(
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/124.0.0.0 Safari/537.36");

    // `engine` may be null (the web view's plain fallback); `host` hears what opening outside
    // says once the sheet is gone.
    InAppContentViewer(KnowledgeItem item, UntrustedWebEngine* engine, QWidget* host, QWidget* parent = nullptr);
    ~InAppContentViewer() override;

    // Opens the viewer over the window of `context` as a sheet of 92 % of its height.
    static PanelRoute* present(QWidget* context, KnowledgeItem item, UntrustedWebEngine* engine);

    const KnowledgeItem& item() const { return _item; }
    bool isLoading() const { return _loading; }
    bool hasError() const { return _error; }
    double progress() const { return _progress; }
    QString title() const { return _title; }
    // Null once the error view shows (the page is discarded) or when no load was made.
    UntrustedWebView* webView() const { return _web; }
    QWidget* progressLine() const { return _progressLine; }
    QWidget* errorView() const { return _errorView; }

    // The header's button: the link in the system browser; the sheet stays.
    void openInBrowser();
    // The error view's button: the sheet closes first, then the link opens outside.
    void openInBrowserAndClose();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showError();
    void setTitle(const QString& title);
    bool openOutside();

    KnowledgeItem _item;
    QPointer<QWidget> _host;
    UntrustedWebView* _web = nullptr;
    QWidget* _progressLine = nullptr;
    QWidget* _errorView = nullptr;
    QStackedLayout* _body = nullptr;
    ClampedText* _titleText = nullptr;
    QString _title;
    double _progress = 0;
    bool _loading = true;
    bool _error = false;
    bool _addressChanged = false;
};

} // namespace tolvik
