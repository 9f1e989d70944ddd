#include "widgets/knowledge/interactive_flashcard.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

QStringList flashcardAnswers(const KnowledgeItem& item)
{
    QStringList answers;
    if (item.correctAnswer)
        answers.append(*item.correctAnswer);
    if (item.incorrectAnswers)
        answers.append(*item.incorrectAnswers);
    const quint32 idHash = knowledgeTextHash(item.id);
    std::stable_sort(answers.begin(), answers.end(), [idHash](const QString& a, const QString& b) {
        return (knowledgeTextHash(a) ^ idHash) < (knowledgeTextHash(b) ^ idHash);
    });
    return answers;
}

namespace {

constexpr int kRowHeight = 40;

QLabel* flashcardText(const QString& text, double size, int weight, std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, [size, weight] { return AppleTypography::role(weight, size).toFont(); },
                                  std::move(color));
    label->setWordWrap(true);
    return label;
}

} // namespace

InteractiveFlashcard::InteractiveFlashcard(KnowledgeItem item, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _answers(flashcardAnswers(_item))
{
    setObjectName(QStringLiteral("interactiveFlashcard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const auto primary = [] { return currentTokens().colors.mePrimary; };
    header->addWidget(flashcardText(QStringLiteral("\U0001F0CF ") + _item.category.value_or(QStringLiteral("Trivia")),
                                    AppFontSizes::caption(), AppleTypography::semibold(), primary),
                      1);
    if (!_item.tags.isEmpty()) {
        QLabel* chip = flashcardText(_item.tags.first(), 10, AppleTypography::medium(), primary);
        chip->setObjectName(QStringLiteral("flashcardTag"));
        chip->setWordWrap(false);
        chip->setContentsMargins(8, 2, 8, 2);
        header->addWidget(chip);
    }
    column->addLayout(header);
    column->addSpacing(16);
    column->addWidget(flashcardText(_item.title, AppFontSizes::subhead(), AppleTypography::semibold(),
                                    [] { return currentTokens().colors.label; }));
    column->addSpacing(16);

    if (hasChoices()) {
        for (int i = 0; i < _answers.size(); ++i) {
            auto* row = new Pressable;
            row->setFillWidth(true);
            row->setMinimumHeight(kRowHeight);
            row->setAccessibleName(_answers.at(i));
            // A paint-only pressable gets an empty content box: draw over the whole row.
            row->setPaint([this, i, row](QPainter& painter, const QRectF&, const AppInteractionState&) {
                const QRectF box(row->rect());
                const AppTokens& tokens = currentTokens();
                const RowLook look = rowLook(i);
                QColor fill = tokens.colors.popover;
                QColor border = tokens.colors.separator;
                QColor ink = tokens.colors.label;
                bool strong = false;
                std::optional<char32_t> mark;
                switch (look) {
                case RowLook::open: break;
                case RowLook::chosenRight:
                case RowLook::right:
                    fill = withOpacity(tokens.colors.success, 0.10);
                    border = ink = tokens.colors.success;
                    strong = true;
                    mark = knowledge_glyphs::kCheck;
                    break;
                case RowLook::chosenWrong:
                    fill = withOpacity(tokens.colors.destructive, 0.10);
                    border = ink = tokens.colors.destructive;
                    strong = true;
                    mark = knowledge_glyphs::kCross;
                    break;
                case RowLook::dimmed:
                    fill = withOpacity(tokens.colors.popover, 0.5);
                    border = withOpacity(tokens.colors.separator, 0.3);
                    ink = tokens.colors.secondaryLabel;
                    break;
                }
                painter.setRenderHint(QPainter::Antialiasing);
                const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
                QPainterPath path;
                path.addRoundedRect(shape, tokens.radii.medium, tokens.radii.medium);
                painter.fillPath(path, fill);
                painter.setPen(QPen(border, 1));
                painter.drawPath(path);
                painter.setFont(AppleTypography::role(strong ? AppleTypography::semibold() : AppleTypography::regular(),
                                                      AppFontSizes::body())
                                    .toFont());
                painter.setPen(ink);
                const QRectF text = box.adjusted(16, 0, mark ? -40 : -16, 0);
                painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, _answers.at(i));
                if (mark)
                    paintAppGlyph(painter, QRectF(box.right() - 36, box.top(), 24, box.height()), *mark, 18, ink);
            });
            connect(row, &AppInteraction::tapped, this, [this, i] { choose(i); });
            column->addWidget(row);
            column->addSpacing(8);
            _rows.append(row);
        }
    } else {
        _hint = flashcardText(QStringLiteral("Tap to reveal answer"), AppFontSizes::caption(),
                              AppleTypography::regular(), [] { return currentTokens().colors.secondaryLabel; });
        column->addWidget(_hint);
        if (_item.correctAnswer) {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("flashcardAnswer"));
            auto* inner = new QVBoxLayout(box);
            inner->setContentsMargins(16, 16, 16, 16);
            inner->addWidget(flashcardText(*_item.correctAnswer, AppFontSizes::body(), AppleTypography::semibold(),
                                           [] { return currentTokens().colors.success; }));
            box->hide();
            column->addWidget(box);
            _answerBox = box;
        }
    }
    refresh();
}

InteractiveFlashcard::RowLook InteractiveFlashcard::rowLook(int index) const
{
    const bool right = _item.correctAnswer && _answers.value(index) == *_item.correctAnswer;
    if (!_selected)
        return RowLook::open;
    if (*_selected == index)
        return right ? RowLook::chosenRight : RowLook::chosenWrong;
    return right ? RowLook::right : RowLook::dimmed;
}

void InteractiveFlashcard::choose(int index)
{
    if (_selected || index < 0 || index >= _rows.size())
        return;
    _selected = index;
    refresh();
}

void InteractiveFlashcard::tapCard()
{
    if (_revealed || _selected)
        return;
    _revealed = true;
    refresh();
}

bool InteractiveFlashcard::showsHint() const
{
    return _hint && !_hint->isHidden();
}

bool InteractiveFlashcard::showsAnswer() const
{
    return _answerBox && !_answerBox->isHidden();
}

void InteractiveFlashcard::refresh()
{
    const bool settled = _revealed || _selected;
    setCursor(settled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    for (Pressable* row : std::as_const(_rows)) {
        row->setInteractionEnabled(!_selected);
        row->setCursor(_selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
        row->update();
    }
    if (_hint) {
        const bool answerShown = _revealed && _answerBox;
        _hint->setVisible(!answerShown);
        if (_answerBox)
            _answerBox->setVisible(answerShown);
    }
}

void InteractiveFlashcard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tapCard();
    QWidget::mouseReleaseEvent(event);
}

void InteractiveFlashcard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
    painter.fillPath(card, withOpacity(tokens.colors.mePrimary, 0.30));
    if (QWidget* tag = findChild<QWidget*>(QStringLiteral("flashcardTag"))) {
        QPainterPath chip;
        chip.addRoundedRect(QRectF(tag->geometry()), 8, 8);
        painter.fillPath(chip, withOpacity(tokens.colors.mePrimary, 0.10));
    }
    if (_answerBox && !_answerBox->isHidden()) {
        QPainterPath box;
        const QRectF shape = QRectF(_answerBox->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        box.addRoundedRect(shape, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(box, withOpacity(tokens.colors.success, 0.10));
        painter.setPen(QPen(withOpacity(tokens.colors.success, 0.30), 1));
        painter.drawPath(box);
    }
}

} // namespace tolvik
