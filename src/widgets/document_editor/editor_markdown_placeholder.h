#pragma once

#include "utils/async/next_turn_call.h"

#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QTimer;
class QVBoxLayout;

namespace tolvik {

class ChatMarkdownBody;

// Markdown shown read-only where the editor page is not (yet) running: laid over the web view
// until the page is ready, alone where the web editor is unsupported, and for bodies nobody
// edits. Raw HTML in the text stays text. A tapped link is told with its target; the screen
// hands it on to the app's link opening.
// Splits `markdown` into parts of at least `partChars` characters, each cut just before a heading that
// follows a blank line outside a fenced block, or, once a part reaches twice that length, before a
// plain paragraph that does, so every part renders as it would in the whole. The parts joined give
// `markdown` back; a text with link definitions is cut at headings only.
QStringList markdownRenderParts(const QString& markdown, int partChars);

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
    // A long body shows its first part at once and the rest one part a turn, so the first paint
    // never waits for the whole text's layout.
    static constexpr int kPartChars = 4 * 1024;
    // How many parts are laid out so far (for tests and measuring).
    int shownParts() const { return static_cast<int>(_bodies.size()); }
    const std::vector<ChatMarkdownBody*>& bodies() const { return _bodies; }
    int partCount() const { return static_cast<int>(_parts.size()); }

Q_SIGNALS:
    void linkTapped(const QString& target);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    ChatMarkdownBody* makeBody(const QString& part);
    void showNextPart();

    QString _markdown;
    bool _scrollable;
    QMargins _padding;
    bool _opaque;
    QVBoxLayout* _column = nullptr;
    ChatMarkdownBody* _body = nullptr;
    std::vector<ChatMarkdownBody*> _bodies;
    QStringList _parts;
    QTimer* _more = nullptr;
    // A palette change arrives while Qt restyles the whole window, walking a list of widgets
    // that holds the parts: they are replaced on the next turn, never under that walk.
    NextTurnCall _restyleLater{this, [this] { rebuild(); }};
};

} // namespace tolvik
