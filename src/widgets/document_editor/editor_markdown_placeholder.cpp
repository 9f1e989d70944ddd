#include "widgets/document_editor/editor_markdown_placeholder.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/chat_markdown_body.h"

#include <QEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace tolvik {

namespace {

// The fence a line opens or closes ("```" or "~~~", up to three spaces in), else empty.
QStringView fenceOf(QStringView line)
{
    int indent = 0;
    while (indent < line.size() && indent < 4 && line[indent] == QLatin1Char(' '))
        ++indent;
    if (indent > 3)
        return {};
    const QStringView rest = line.mid(indent);
    for (const char* fence : {"```", "~~~"})
        if (rest.startsWith(QLatin1String(fence)))
            return rest.first(3);
    return {};
}

bool isHeadingLine(QStringView line)
{
    int indent = 0;
    while (indent < line.size() && indent < 4 && line[indent] == QLatin1Char(' '))
        ++indent;
    return indent <= 3 && indent < line.size() && line[indent] == QLatin1Char('#');
}

// A line that opens a plain paragraph: flush left and not a list item, quote, table row, block
// of HTML or link definition, so nothing before it continues into it.
bool isParagraphStart(QStringView line)
{
    if (line.isEmpty() || line[0].isSpace())
        return false;
    const QChar first = line[0];
    if (first == QLatin1Char('>') || first == QLatin1Char('|') || first == QLatin1Char('<') || first == QLatin1Char('[')
        || first == QLatin1Char('#'))
        return false;
    if ((first == QLatin1Char('-') || first == QLatin1Char('*') || first == QLatin1Char('+'))
        && (line.size() == 1 || line[1].isSpace()))
        return false;
    qsizetype digits = 0;
    while (digits < line.size() && line[digits].isDigit())
        ++digits;
    if (digits > 0 && digits < line.size() && (line[digits] == QLatin1Char('.') || line[digits] == QLatin1Char(')')))
        return false;
    return true;
}

// A link definition ("[name]: target") anywhere: a part cut from its links would not resolve them.
bool hasLinkDefinition(const QString& markdown)
{
    static const QRegularExpression definition(QStringLiteral(R"(^ {0,3}\[[^\]\n]+\]:)"),
                                               QRegularExpression::MultilineOption);
    return definition.match(markdown).hasMatch();
}

// One part's body in the column, its height kept per width. The column asks every part's
// height again each time a part joins it, at the widths with and without the scroll bar, and a
// body lays its whole text out on every ask: kept here, a long text costs a layout or two a part
// instead of some for every part after it.
class PlaceholderPart final : public QWidget
{
public:
    explicit PlaceholderPart(ChatMarkdownBody* body) : _body(body)
    {
        _body->setParent(this);
        setSizePolicy(_body->sizePolicy());
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        for (const Known& known : _known)
            if (known.width == width)
                return known.height;
        // The oldest answer makes room.
        Known& slot = _known[_next];
        _next = (_next + 1) % _known.size();
        slot = {width, _body->heightForWidth(width)};
        return slot.height;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override
    {
        // The body asked for another size (its text or style changed): ask it again.
        if (event->type() == QEvent::LayoutRequest) {
            _known.fill({});
            updateGeometry();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The body is as tall as its text at this width whatever room the column hands out
        // meanwhile, so only another width lays it out again.
        const QSize fitted(width(), heightForWidth(width()));
        if (_body->size() != fitted)
            _body->setGeometry(QRect(QPoint(0, 0), fitted));
    }

private:
    struct Known
    {
        int width = -1;
        int height = 0;
    };

    ChatMarkdownBody* _body;
    mutable std::array<Known, 3> _known;
    mutable size_t _next = 0;
};

} // namespace

QStringList markdownRenderParts(const QString& markdown, int partChars)
{
    QStringList parts;
    if (markdown.size() <= partChars)
        return {markdown};
    // Headings are the cuts of choice; a text of long stretches without one is cut between
    // paragraphs too, at twice the length, so its first part stays small.
    const bool paragraphCuts = !hasLinkDefinition(markdown);
    qsizetype partStart = 0;
    qsizetype lineStart = 0;
    bool previousBlank = false;
    QStringView openFence;
    while (lineStart < markdown.size()) {
        qsizetype lineEnd = markdown.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = markdown.size();
        const QStringView line = QStringView(markdown).sliced(lineStart, lineEnd - lineStart);
        const QStringView fence = fenceOf(line);
        if (!openFence.isEmpty()) {
            if (fence == openFence)
                openFence = {};
            previousBlank = false;
        } else if (!fence.isEmpty()) {
            openFence = fence;
            previousBlank = false;
        } else {
            const qsizetype length = lineStart - partStart;
            const bool cut = previousBlank
                             && ((isHeadingLine(line) && length >= partChars)
                                 || (paragraphCuts && length >= 2 * partChars && isParagraphStart(line)));
            if (cut) {
                parts.append(markdown.sliced(partStart, lineStart - partStart));
                partStart = lineStart;
            }
            previousBlank = line.trimmed().isEmpty();
        }
        lineStart = lineEnd + 1;
    }
    parts.append(markdown.sliced(partStart));
    return parts;
}

EditorMarkdownPlaceholder::EditorMarkdownPlaceholder(QString markdown, bool scrollable, QMargins padding, bool opaque,
                                                     QWidget* parent)
    : QWidget(parent), _markdown(std::move(markdown)), _scrollable(scrollable), _padding(padding), _opaque(opaque)
{
    setObjectName(QStringLiteral("editorMarkdownPlaceholder"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("editorMarkdownPlaceholder.content"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(_padding);
    _column->setSpacing(0);
    if (_scrollable) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("editorMarkdownPlaceholder.scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        // The fill (or what lies below) shows through; setWidget turns the content's fill on.
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        outer->addWidget(scroll);
    } else {
        outer->addWidget(content);
    }
    rebuild();
}

void EditorMarkdownPlaceholder::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new theme reaches every widget as a palette change: the body is styled again from it.
    if (event->type() == QEvent::PaletteChange && _body)
        _restyleLater.request();
}

void EditorMarkdownPlaceholder::setMarkdown(const QString& markdown)
{
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    rebuild();
}

void EditorMarkdownPlaceholder::rebuild()
{
    if (!_more) {
        _more = new QTimer(this);
        _more->setSingleShot(true);
        _more->setInterval(0);
        connect(_more, &QTimer::timeout, this, &EditorMarkdownPlaceholder::showNextPart);
    }
    _more->stop();
    _parts = markdownRenderParts(_markdown, kPartChars);
    ChatMarkdownBody* first = makeBody(_parts.first());
    auto* firstPart = new PlaceholderPart(first);
    if (_body) {
        delete _column->replaceWidget(_body->parentWidget(), firstPart);
        for (ChatMarkdownBody* shown : _bodies)
            delete shown->parentWidget();
    } else {
        _column->addWidget(firstPart);
        _column->addStretch(1);
    }
    _body = first;
    _bodies = {first};
    if (_parts.size() > 1)
        _more->start();
    update();
}

ChatMarkdownBody* EditorMarkdownPlaceholder::makeBody(const QString& part)
{
    const AppTokens& tokens = currentTokens();
    ChatMarkdownStyle style = chatMarkdownStyleSheet(tokens, tokens.colors.mePrimary, tokens.ink(90),
                                                     AppFontSizes::subhead() + 1);
    style.lineHeight = kLineHeight;
    QPointer<EditorMarkdownPlaceholder> self(this);
    auto* body = new ChatMarkdownBody(part, style, [self](const QString& link) {
        if (self && !link.trimmed().isEmpty())
            Q_EMIT self->linkTapped(link);
    });
    body->setObjectName(QStringLiteral("editorMarkdownPlaceholder.body"));
    return body;
}

void EditorMarkdownPlaceholder::showNextPart()
{
    const int next = shownParts();
    // Hidden (the web editor stands over it), the rest waits until it shows again.
    if (next >= partCount() || !isVisible())
        return;
    ChatMarkdownBody* body = makeBody(_parts.at(next));
    // Before the closing stretch.
    _column->insertWidget(_column->count() - 1, new PlaceholderPart(body));
    _bodies.push_back(body);
    if (shownParts() < partCount())
        _more->start();
}

void EditorMarkdownPlaceholder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_more && shownParts() < partCount())
        _more->start();
}

void EditorMarkdownPlaceholder::paintEvent(QPaintEvent*)
{
    if (!_opaque)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
