#pragma once

#include "models/chat/messages/message_text_spans.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPointF;
class QTextCharFormat;
class QTextDocument;
class QTextLayout;
class QThread;

namespace tolvik {

struct MessageTextLook;

// A message text laid out at one width, in the document's positions (one
// paragraph separator between blocks). Most texts are runs of one font: those are
// shaped and broken into lines by one QTextLayout per paragraph, placed as a
// QTextDocument would place them (proportional line height, top margins), which
// costs far less than a document. Texts with colour emoji objects, runs in more
// than one font within a paragraph, an empty paragraph, a bidi control or a line
// narrower than a letter, and unwrapped texts, take a document.
class MessageTextPartLayout
{
public:
    enum class Engine { automatic, document };

    // Where one line sits, in the text's coordinates.
    struct Line
    {
        double top = 0;
        double height = 0;
        double right = 0; // x + natural text width
    };

    // `width` <= 0: not wrapped.
    static std::shared_ptr<MessageTextPartLayout> build(const MessageSpans& spans, const MessageTextLook& look,
                                                        int width, Engine engine = Engine::automatic);
    ~MessageTextPartLayout();
    MessageTextPartLayout(const MessageTextPartLayout&) = delete;
    // Characters held by every layout alive now, on any thread: what laid-out text costs in
    // memory, for tests and benches.
    static qint64 liveCharacters();
    // A layout made on a pool thread hands its document to the thread that will draw it; called
    // on the thread that built it.
    void moveToThread(QThread* thread);
    MessageTextPartLayout& operator=(const MessageTextPartLayout&) = delete;

    bool usesDocument() const { return _document != nullptr; }
    int width() const { return _width; }
    // A paragraph that reads right to left: it is drawn against the layout's right edge, so a
    // part narrower than the layout must lay it out again at its own width to show it.
    bool hasRightToLeft() const { return _rightToLeft; }
    double height() const;
    double idealWidth() const;
    int lineCount() const;
    // Line `index` counted over all paragraphs; 0 <= index < lineCount().
    Line lineAt(int index) const;
    // Characters with one separator a paragraph, as QTextDocument::characterCount.
    int characterCount() const;
    // The anchor right under `point`, or empty.
    QString anchorAt(QPointF point) const;
    // The nearest position to `point`.
    int hitTest(QPointF point) const;
    // The characters in [from, to), paragraphs joined by '\n', emoji written out.
    QString textBetween(int from, int to) const;
    // Draws what lies in `rect` (and clips to it); [selectionFrom, selectionTo) on `selection` when not empty.
    void draw(QPainter& painter, const QRectF& rect, int selectionFrom = -1, int selectionTo = -1,
              const QColor& selection = {}) const;

private:
    struct Anchor
    {
        int start = 0;
        int length = 0;
        QString key;
    };
    struct Paragraph
    {
        std::unique_ptr<QTextLayout> layout;
        int position = 0;
        int length = 0;
        double topMargin = 0;
        std::vector<Anchor> anchors;
        QString separatorKey; // the anchor of the run the paragraph's separator ended
        QColor pen;           // valid: one look without a format, drawn in this colour
    };

    MessageTextPartLayout() = default;
    static std::shared_ptr<MessageTextPartLayout> buildUncounted(const MessageSpans& spans, const MessageTextLook& look,
                                                                 int width, Engine engine);
    bool layOutParagraphs(const MessageTextLook& look, int width);
    void buildDocument(const MessageSpans& spans, const QList<QTextCharFormat>& formats, const MessageTextLook& look,
                       int width, bool emoji);

    int _width = -1;
    std::unique_ptr<QTextDocument> _document;
    std::vector<Paragraph> _paragraphs;
    double _height = 0;
    double _idealWidth = 0;
    int _lineCount = 0;
    bool _rightToLeft = false;
    qint64 _counted = 0;
};

} // namespace tolvik
