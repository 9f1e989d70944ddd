#include "screens/tasks/tasks_list_cells.h"

#include "core/theme/apple_typography.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/state/listen.h"
#include "widgets/document_editor/doc_child_rows.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kTlcChatGlyph = 0xE116;     // message-circle
constexpr char32_t kTlcDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kTlcCaretRight = 0xE06F;    // chevron-right
constexpr char32_t kTlcCaretDown = 0xE06D;     // chevron-down
constexpr char32_t kTlcAlertGlyph = 0xE077;    // alert-circle

} // namespace

TlvCell::TlvCell(QWidget* parent) : QWidget(parent)
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void TlvCell::setContent(QWidget* content)
{
    if (_content == content)
        return;
    delete _content;
    _content = content;
    if (content)
        _layout->addWidget(content);
}

void TlvCell::setSeparated(bool separated)
{
    if (_separated == separated)
        return;
    _separated = separated;
    _layout->setContentsMargins(0, separated ? 1 : 0, 0, 0);
    update();
}

void TlvCell::paintEvent(QPaintEvent*)
{
    if (!_separated)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), currentTokens().ink(InkStep::ink05));
}

void TlvListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), currentTokens().colors.systemBackground);
}

TlvSpacer::TlvSpacer(int height, QWidget* parent) : QWidget(parent), _height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TlvSatelliteRow::TlvSatelliteRow(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void TlvSatelliteRow::bind(const TaskSatellite& satellite, int depth, bool selectionMode, bool hasChildren, bool expanded)
{
    _satellite = satellite;
    _depth = depth;
    _selectionMode = selectionMode;
    _hasChildren = hasChildren;
    _expanded = expanded;
    setAccessibleName(satellite.title);
    update();
}

QRect TlvSatelliteRow::caretBox() const
{
    int x = rowPaddingLeft(_depth) + (_selectionMode ? 28 : 0);
    return {x, 4, 28, 28};
}

void TlvSatelliteRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont icons(ThemeFonts::iconFamily());
    const QRect caret = caretBox();
    if (_hasChildren) {
        icons.setPixelSize(16);
        p.setFont(icons);
        p.setPen(_hoverCaret ? tokens.ink(InkStep::ink60) : tokens.ink(InkStep::ink30));
        p.drawText(caret, Qt::AlignCenter, QString::fromUcs4(_expanded ? &kTlcCaretDown : &kTlcCaretRight, 1));
    }
    const QRect icon(caret.right() + 1 + 8, 4, 28, 28);
    icons.setPixelSize(14);
    p.setFont(icons);
    p.setPen(tokens.ink(InkStep::ink30));
    const char32_t glyph = _satellite.kind == TaskSatelliteKind::chat ? kTlcChatGlyph : kTlcDocumentGlyph;
    p.drawText(icon, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    const int textX = icon.right() + 1 + 8 + 28 + 8;
    QFont title = AppleTypography::role(AppleTypography::regular(), 14).toFont();
    title.setWeight(QFont::Medium);
    p.setFont(title);
    p.setPen(tokens.ink(InkStep::ink60));
    const QRect textBox(textX, 4, qMax(0, width() - textX - 16), 28);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(title).elidedText(_satellite.title, Qt::ElideRight, textBox.width()));
}

void TlvSatelliteRow::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = _hasChildren && caretBox().contains(event->position().toPoint());
    if (over != _hoverCaret) {
        _hoverCaret = over;
        update();
    }
}

void TlvSatelliteRow::leaveEvent(QEvent*)
{
    _hoverCaret = false;
    update();
}

void TlvSatelliteRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (_hasChildren && caretBox().contains(event->position().toPoint())) {
        if (onToggle)
            onToggle();
    } else if (onOpen) {
        onOpen();
    }
}

TlvDocChildren::TlvDocChildren(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    _rows = new DocChildRows({}, false, DocChildVariant::list, 0, this);
    column->addWidget(_rows);
    QObject::connect(_rows, &DocChildRows::childChosen, this, [this](const DocChild&) {
        if (onOpen)
            onOpen();
    });
}

TlvDocChildren::~TlvDocChildren()
{
    QObject::disconnect(_comments);
}

void TlvDocChildren::bind(const QString& documentId, DocCommentsNotifier& comments, double indent,
                          std::function<void()> refresh)
{
    _refresh = std::move(refresh);
    if (documentId != _documentId || !_comments) {
        QObject::disconnect(_comments);
        _documentId = documentId;
        _comments = listen(comments, this, [this](const DocCommentsState&) {
            if (_refresh)
                _refresh();
        });
    }
    _rows->setIndent(indent);
    if (_refresh)
        _refresh();
}

TlvStatusRow::TlvStatusRow(QWidget* parent) : QWidget(parent)
{
    auto* line = new QHBoxLayout(this);
    _line = line;
    line->setSpacing(8);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    _error = new GlyphLabel(kTlcAlertGlyph, 12, [] { return currentTokens().colors.destructive; }, this);
    _text = new QLabel(this);
    _text->setTextFormat(Qt::PlainText);
    _retry = new AppButton(QStringLiteral("Retry"), this);
    _retry->setVariant(AppButtonVariant::outline);
    _retry->setSize(AppButtonSize::xs);
    line->addWidget(_spinner);
    line->addWidget(_error);
    line->addWidget(_text);
    line->addWidget(_retry);
    line->addStretch(1);
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (onRetry)
            onRetry();
    });
}

void TlvStatusRow::bind(int depth, bool loading, const QString& title)
{
    _line->setContentsMargins(rowPaddingLeft(depth), 8, 16, 8);
    _spinner->setVisible(loading);
    _error->setVisible(!loading);
    _retry->setVisible(!loading);
    _retry->setAccessibleName(QStringLiteral("Retry loading subtasks of ") + title);
    _text->setText(loading ? QStringLiteral("Loading subtasks…") : QStringLiteral("Couldn't load subtasks"));
    QFont f = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    _text->setFont(f);
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, loading ? currentTokens().ink(InkStep::ink30) : currentTokens().colors.destructive);
    _text->setPalette(pal);
}

QString TlvStatusRow::text() const
{
    return _text->text();
}

TlvComposerCell::TlvComposerCell(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
}

void TlvComposerCell::setContent(const QString& key, QWidget* content)
{
    delete _content;
    _key = key;
    _content = content;
    if (content)
        _layout->addWidget(content);
    updateGeometry();
}

QSize TlvComposerCell::sizeHint() const
{
    return _content && !_content->isHidden() ? _content->sizeHint() : QSize(0, 0);
}

TlvDropOverlay::TlvDropOverlay(QWidget* viewport) : QWidget(viewport)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void TlvDropOverlay::showMarks(std::optional<QRectF> line, std::optional<QRectF> fill)
{
    _line = line;
    _fill = fill;
    if (!_line && !_fill) {
        hide();
        return;
    }
    setGeometry(parentWidget()->rect());
    raise();
    QWidget::show();
    update();
}

void TlvDropOverlay::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (_fill) {
        QColor tint = tokens.color(ColorRole::Accent);
        tint.setAlphaF(0.08);
        p.setBrush(tint);
        const double radius = AppRadii(tokens).base();
        p.drawRoundedRect(*_fill, radius, radius);
    }
    if (_line) {
        p.setBrush(tokens.color(ColorRole::Accent));
        p.drawRoundedRect(*_line, 1, 1);
    }
}

} // namespace tolvik
