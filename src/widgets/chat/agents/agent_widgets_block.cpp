#include "widgets/chat/agents/agent_widgets_block.h"

#include "core/chat/hosted_tool_labels.h"
#include "core/theme/theme_controller.h"
#include "models/agent_turns/agent_rendered_widgets.h"
#include "widgets/charts/live_chart.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/chat/agents/agent_outside_image.h"
#include "widgets/chat/agents/browser_task_card.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kWidgetsChartGlyph = 0xE068;     // bar-chart-2
constexpr char32_t kWidgetsPrototypeGlyph = 0xE11D; // monitor
constexpr char32_t kWidgetsCardGlyph = 0xE0CC;      // file-text
constexpr char32_t kWidgetsActionGlyph = 0xE16A;    // check-square
constexpr char32_t kWidgetsFileGlyph = 0xE0C0;      // file
constexpr char32_t kWidgetsTooLargeGlyph = 0xE193;  // alert-triangle
constexpr char32_t kWidgetsAddGlyph = 0xE13D;       // plus
constexpr char32_t kWidgetsChevronDown = 0xE06D;
constexpr char32_t kWidgetsChevronRight = 0xE06F;

char32_t widgetsKindGlyph(const QString& kind)
{
    if (kind == QLatin1String("chart"))
        return kWidgetsChartGlyph;
    if (kind == QLatin1String("card"))
        return kWidgetsCardGlyph;
    if (kind == QLatin1String("ui_action"))
        return kWidgetsActionGlyph;
    if (kind == QLatin1String("browser_task"))
        return glyphs::kGlobe;
    if (kind == QLatin1String("file"))
        return kWidgetsFileGlyph;
    return kWidgetsPrototypeGlyph;
}

QColor widgetsMuted(double opacity)
{
    return withOpacity(currentTokens().colors.secondaryLabel, opacity);
}

// An icon and up to two lines of text on a faint fill.
class AgentWidgetTile final : public QWidget
{
public:
    AgentWidgetTile(char32_t glyph, const QString& text)
    {
        setObjectName(QStringLiteral("agent-widget-tile"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto* icon = new GlyphLabel(glyph, 14, [] { return widgetsMuted(0.8); });
        icon->setBoxSize(QSize(14, 14));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel* label = agentBlockText(text, 12, widgetsMuted(0.8));
        // Two lines at most: the label is held to two line heights.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2);
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, currentTokens().ink(3));
    }
};

} // namespace

Json agentChartNodes(const Json& spec)
{
    return Json::array({Json{{"type", "liveChart"}, {"attrs", Json{{"data", spec}}}}, Json{{"type", "paragraph"}}});
}

Json agentImageNodes(const QString& uri, const QString& alt)
{
    return Json::array({Json{{"type", "image"}, {"attrs", Json{{"src", uri.toStdString()}, {"alt", alt.toStdString()}}}},
                        Json{{"type", "paragraph"}}});
}

AgentAddToDocumentChip::AgentAddToDocumentChip(Json nodes, QString label, AgentAddToDocument onAdd, QWidget* parent)
    : QWidget(parent), _nodes(std::move(nodes)), _label(std::move(label)), _button(new Pressable)
{
    setObjectName(QStringLiteral("agent-add-to-document"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _button->setObjectName(QStringLiteral("agent-add-to-document-button"));
    _button->setAccessibleName(QStringLiteral("Add to document"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    auto* icon = new GlyphLabel(kWidgetsAddGlyph, 12, [] { return widgetsMuted(0.8); });
    icon->setBoxSize(QSize(12, 12));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(agentBlockText(QStringLiteral("Add to document"), 12, widgetsMuted(0.8), 400, false));
    _button->setContent(content);
    _button->setPaint([](QPainter& p, const QRectF& box, const AppInteractionState&) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(currentTokens().ink(15), 1));
        p.setBrush(Qt::NoBrush);
        const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    });
    outer->addWidget(_button, 0, Qt::AlignLeft);
    outer->addStretch(1);
    QPointer<AgentAddToDocumentChip> self(this);
    connect(_button, &Pressable::tapped, this, [self, onAdd] {
        if (self && onAdd)
            onAdd(self, self->_nodes, self->_label);
    });
}

QWidget* agentMarkdownImage(const QString& uri, const QString& title, const QString& alt,
                            const ChatMediaServices& media, AgentAddToDocument onAdd, QWidget* parent)
{
    (void)title; // the picture is named by its alt text alone
    if (!agentOutsideImageAllowed(uri)) {
        QLabel* text = agentBlockText(alt, 14, currentTokens().colors.label);
        text->setParent(parent);
        text->setObjectName(QStringLiteral("agent-image-alt"));
        return text;
    }
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("agent-markdown-image"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* image = new AgentOutsideImage(uri, AgentOutsideImage::Fit::natural, 200, 8, true, media);
    image->setAccessibleName(alt);
    layout->addWidget(image);
    // Offered only where a document can take it.
    if (onAdd)
        layout->addWidget(new AgentAddToDocumentChip(agentImageNodes(uri, alt), QStringLiteral("Image"), std::move(onAdd)));
    return column;
}

AgentWidgetsBlock::AgentWidgetsBlock(const QList<AgentWidget>& blocks, const ChatMediaServices& media,
                                     AgentOpenDocument onOpenDocument, AgentAddToDocument onAddToDocument,
                                     QWidget* parent)
    : QWidget(parent), _media(media), _onOpenDocument(std::move(onOpenDocument)),
      _onAddToDocument(std::move(onAddToDocument))
{
    setObjectName(QStringLiteral("agent-widgets"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const AgentWidget& widget : blocks) {
        QWidget* drawn = block(widget);
        if (!drawn)
            continue; // a file block without its document leaves no gap either
        column->addWidget(drawn);
        column->addSpacing(4);
    }
    if (_forms.isEmpty())
        hide();
}

QWidget* AgentWidgetsBlock::block(const AgentWidget& widget)
{
    const QString kindLabel = agentWidgetKindLabel(widget.kind).value_or(widget.kind);
    if (widget.truncated) {
        const QString text = kindLabel + QStringLiteral(" too large to display");
        _forms.append(QStringLiteral("too_large"));
        _tiles.append(text);
        return new AgentWidgetTile(kWidgetsTooLargeGlyph, text);
    }
    if (widget.kind == QLatin1String("browser_task") && widget.payload && widget.payload->is_object()) {
        _forms.append(QStringLiteral("browser_task"));
        BrowserTaskCardContext context;
        context.media = _media;
        auto* card = new BrowserTaskCard(*widget.payload, context);
        if (const AgentOpenDocument open = _onOpenDocument)
            QObject::connect(card, &BrowserTaskCard::documentOpenRequested, card, open);
        return card;
    }
    if (widget.kind == QLatin1String("file")) {
        const std::optional<AgentFile> file = agentFileOf(widget);
        if (!file)
            return nullptr;
        _forms.append(QStringLiteral("file"));
        FileCardInput input;
        input.fileName = file->fileName;
        input.size = file->fileSize;
        if (file->replaced)
            input.note = QStringLiteral("Updated");
        const AgentOpenDocument open = _onOpenDocument;
        const QString id = file->documentId;
        input.tapOffered = bool(open);
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto* card = new FileCard(std::move(input));
        if (open)
            QObject::connect(card, &FileCard::tapped, card, [open, id] { open(id); });
        row->addWidget(card);
        row->addStretch(1);
        return holder;
    }
    if (widget.kind == QLatin1String("chart")) {
        if (const std::optional<Json> spec = agentChartSpec(widget.payload)) {
            _forms.append(QStringLiteral("chart"));
            auto* holder = new QWidget;
            auto* col = new QVBoxLayout(holder);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(4);
            col->addWidget(new LiveChart(*spec, LiveChart::kPlotHeight));
            if (_onAddToDocument)
                col->addWidget(new AgentAddToDocumentChip(agentChartNodes(*spec), QStringLiteral("Chart"), _onAddToDocument));
            return holder;
        }
    }
    const QString title = agentWidgetTitle(widget);
    _forms.append(QStringLiteral("tile"));
    _tiles.append(title);
    return new AgentWidgetTile(widgetsKindGlyph(widget.kind), title);
}

AgentToolCallsSummary::AgentToolCallsSummary(const std::vector<Json>& toolCalls, QWidget* parent)
    : QWidget(parent), _names(wendoToolCallNames(toolCalls))
{
    setObjectName(QStringLiteral("agent-tool-calls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(2);
    if (_names.isEmpty()) {
        hide();
        return;
    }
    const QColor muted = widgetsMuted(0.7);
    _header = new Pressable;
    _header->setObjectName(QStringLiteral("agent-tool-calls-header"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* chevron = new GlyphLabel(kWidgetsChevronRight, 14, [muted] { return muted; });
    chevron->setObjectName(QStringLiteral("agent-tool-calls-chevron"));
    chevron->setBoxSize(QSize(14, 14));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    const qsizetype n = _names.size();
    QLabel* title = agentBlockText(QStringLiteral("Used ") + QString::number(n)
                                       + (n == 1 ? QStringLiteral(" tool") : QStringLiteral(" tools")),
                                   12, muted, 400, false);
    title->setObjectName(QStringLiteral("agent-tool-calls-title"));
    row->addWidget(title);
    row->addStretch(1);
    _header->setContent(content);
    _header->setAccessibleName(title->text());
    column->addWidget(_header);

    _lines = new QWidget;
    auto* lines = new QVBoxLayout(_lines);
    lines->setContentsMargins(18, 0, 0, 0);
    lines->setSpacing(2);
    for (const QString& name : _names)
        lines->addWidget(agentBlockText(hostedToolLabel(name, true).value_or(name), 12, muted));
    _lines->hide();
    column->addWidget(_lines);
    connect(_header, &Pressable::tapped, this, [this] { setExpanded(!_expanded); });
}

QString AgentToolCallsSummary::headerText() const
{
    return _header ? _header->accessibleName() : QString();
}

void AgentToolCallsSummary::setExpanded(bool expanded)
{
    if (!_lines)
        return;
    _expanded = expanded;
    _lines->setVisible(expanded);
    if (auto* chevron = findChild<GlyphLabel*>(QStringLiteral("agent-tool-calls-chevron")))
        chevron->setGlyph(expanded ? kWidgetsChevronDown : kWidgetsChevronRight);
    updateGeometry();
}

QStringList AgentToolCallsSummary::lineTexts() const
{
    QStringList texts;
    if (!_lines || !_expanded)
        return texts;
    for (const QLabel* label : _lines->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        texts.append(label->text());
    return texts;
}

} // namespace tolvik
