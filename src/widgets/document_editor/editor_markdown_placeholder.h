#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class ChatMarkdownBody;

// Markdown shown read-only where the editor page is not (yet) running: laid over the web view
// until the page is ready, alone where the web editor is unsupported, and for bodies nobody
// edits. Raw HTML in the text stays text. A tapped link is told with its target; the screen
// hands it on to the app's link opening.
class EditorMarkdownPlaceholder : public QWidget
{
    Q_OBJECT

public:
    // `opaque` paints the page ground behind the text so it hides what lies under it.
    EditorMarkdownPlaceholder(QString markdown, bool scrollable, QMargins padding, bool opaque,
                              QWidget* parent = nullptr);

    void setMarkdown(const QString& markdown);
    const QString& markdown() const { return _markdown; }
    bool isScrollable() const { return _scrollable; }
    bool isOpaque() const { return _opaque; }
    // The rendering (for tests and measuring).
    ChatMarkdownBody* body() const { return _body; }

    static constexpr double kLineHeight = 1.6;

Q_SIGNALS:
    void linkTapped(const QString& target);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString _markdown;
    bool _scrollable;
    QMargins _padding;
    bool _opaque;
    QVBoxLayout* _column = nullptr;
    ChatMarkdownBody* _body = nullptr;
};

} // namespace tolvik
