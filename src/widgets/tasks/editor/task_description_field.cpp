#include "widgets/tasks/editor/task_description_field.h"

#include "widgets/link_cards/internal_link_cards.h"

#include "core/chat/chat_preview_text.h"
#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kFoldedGlyph = 0xE06D;   // chevron down
constexpr char32_t kExpandedGlyph = 0xE070; // chevron up

QFont bodyFont()
{
    return AppleTypography::role(AppleTypography::regular(), 14).toFont();
}

int wrappedLines(const QString& text, int width, const QFont& font)
{
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

AppButton* foldButton(QWidget* parent)
{
    auto* button = new AppButton(QString(), parent);
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    return button;
}

} // namespace

TaskDescriptionField::TaskDescriptionField(QString taskId, QString body, bool editable, QString intro,
                                           QWidget* parent)
    : QWidget(parent), _taskId(std::move(taskId)), _introText(std::move(intro))
{
    setObjectName(QStringLiteral("task-body-") + _taskId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    if (!_introText.trimmed().isEmpty()) {
        _intro = new QWidget(this);
        _intro->setObjectName(QStringLiteral("task-description-intro"));
        auto* introColumn = new QVBoxLayout(_intro);
        introColumn->setContentsMargins(0, 0, 0, 0);
        introColumn->setSpacing(4);
        _introLabel = new ThemedLabel(QString(), bodyFont, [] { return currentTokens().ink(60); }, _intro);
        _introLabel->setWordWrap(true);
        introColumn->addWidget(_introLabel);
        _introMore = foldButton(_intro);
        _introMore->setLabel(QStringLiteral("Read more"));
        connect(_introMore, &AppInteraction::tapped, this, [this] { expandIntro(); });
        introColumn->addWidget(_introMore, 0, Qt::AlignLeft);
        column->addWidget(_intro);
    }

    _editor = new QPlainTextEdit(this);
    _editor->setTabChangesFocus(true);
    _editor->setObjectName(QStringLiteral("task-description-field-") + _taskId);
    _editor->setFrameShape(QFrame::NoFrame);
    _editor->setPlaceholderText(QStringLiteral("Add a description"));
    _editor->setFont(bodyFont());
    _editor->setReadOnly(!editable);
    _editor->setPlainText(body);
    _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Borderless and as tall as its text: the page scrolls, not the field.
    _editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    _editor->viewport()->setAutoFillBackground(false);
    _editor->setBackgroundVisible(false);
    _editor->document()->setDocumentMargin(0);
    _editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto fitHeight = [this] {
        const int lines = std::max(2, int(_editor->document()->size().height()));
        _editor->setFixedHeight(lines * QFontMetrics(bodyFont()).lineSpacing() + 8);
    };
    connect(_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, fitHeight);
    fitHeight();
    connect(_editor, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT changed(_editor->toPlainText()); });
    column->addWidget(_editor);

    _preview = new ThemedLabel(QString(), bodyFont, [] { return currentTokens().ink(70); }, this);
    _preview->setObjectName(QStringLiteral("task-description-preview"));
    _preview->setWordWrap(true);
    _preview->setCursor(Qt::PointingHandCursor);
    _preview->installEventFilter(this);
    column->addWidget(_preview);

    _fold = foldButton(this);
    _fold->setObjectName(QStringLiteral("task-description-fold"));
    connect(_fold, &AppInteraction::tapped, this, [this] { _expanded ? collapse() : expand(); });
    column->addWidget(_fold, 0, Qt::AlignLeft);
    apply();
}

void TaskDescriptionField::setBody(const QString& body)
{
    if (_editor->toPlainText() != body)
        _editor->setPlainText(body);
    apply();
}

QString TaskDescriptionField::body() const
{
    return _editor->toPlainText();
}

bool TaskDescriptionField::bodyOverflows(const QString& body, int width, const QFont& font)
{
    int nonBlank = 0;
    for (const QString& line : body.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            ++nonBlank;
    if (nonBlank > 2)
        return true;
    return wrappedLines(markdownToPreview(body), std::max(width, 1), font) > 2;
}

void TaskDescriptionField::decideOverflow()
{
    // Decided once, at the first layout with a width; later edits do not refold the body.
    if (_overflows || width() <= 0 || !isVisible())
        return;
    _overflows = bodyOverflows(_editor->toPlainText(), width(), bodyFont());
    apply();
}

void TaskDescriptionField::expand()
{
    _expanded = true;
    apply();
}

void TaskDescriptionField::collapse()
{
    Q_EMIT changed(_editor->toPlainText());
    _expanded = false;
    apply();
}

void TaskDescriptionField::setIntroLinkCards(InternalLinkCards* cards)
{
    if (!_intro || !cards) {
        delete cards;
        return;
    }
    delete _introCards;
    _introCards = cards;
    auto* column = static_cast<QVBoxLayout*>(_intro->layout());
    column->insertWidget(column->indexOf(_introLabel) + 1, cards);
    apply();
}

void TaskDescriptionField::expandIntro()
{
    _introExpanded = true;
    apply();
}

void TaskDescriptionField::apply()
{
    const bool folded = overflows() && !_expanded;
    QPalette palette = _editor->palette();
    palette.setColor(QPalette::Text, currentTokens().ink(70));
    palette.setColor(QPalette::PlaceholderText, currentTokens().ink(25));
    _editor->setPalette(palette);
    _editor->setVisible(!folded);
    _preview->setVisible(folded);
    _fold->setVisible(overflows());
    if (folded) {
        const QString preview = markdownToPreview(_editor->toPlainText());
        const QFontMetrics metrics(bodyFont());
        // Two lines at most, cut with an ellipsis.
        const int room = std::max(width(), 1) * 2 - metrics.horizontalAdvance(QStringLiteral("…")) * 2;
        _preview->setText(metrics.elidedText(preview.simplified(), Qt::ElideRight, room));
    }
    _fold->setLabel(_expanded ? QStringLiteral("Show less") : QStringLiteral("Read more"));
    _fold->setIcon(_expanded ? kExpandedGlyph : kFoldedGlyph);
    if (_intro) {
        _introLabel->setTextFormat(_introExpanded ? Qt::MarkdownText : Qt::PlainText);
        _introLabel->setOpenExternalLinks(_introExpanded);
        _introLabel->setTextInteractionFlags(_introExpanded ? Qt::TextBrowserInteraction : Qt::NoTextInteraction);
        if (_introExpanded) {
            _introLabel->setText(_introText);
        } else {
            const QFontMetrics metrics(bodyFont());
            _introLabel->setText(metrics.elidedText(markdownToPreview(_introText).simplified(), Qt::ElideRight,
                                                    std::max(width(), 1) * 2 - metrics.averageCharWidth() * 2));
        }
        _introMore->setVisible(!_introExpanded);
        if (_introCards) {
            if (_introExpanded)
                _introCards->setText(_introText);
            else
                _introCards->hide();
        }
    }
    // The desktop inset of the whole field.
    const bool desktop = window() && isDesktopWidth(window()->width());
    layout()->setContentsMargins(desktop ? 4 : 0, desktop ? 8 : 0, 0, desktop ? 8 : 0);
}

void TaskDescriptionField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        apply();
}

void TaskDescriptionField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    decideOverflow();
    apply();
}

void TaskDescriptionField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    decideOverflow();
}

bool TaskDescriptionField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _preview && event->type() == QEvent::MouseButtonRelease)
        expand();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik

#include "moc_task_description_field.cpp"
