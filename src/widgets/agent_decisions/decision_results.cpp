#include "widgets/agent_decisions/decision_results.h"

#include "core/theme/theme_controller.h"
#include "models/linked_work/question_answer_draft.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A bordered, lightly filled box; the outcome line's is fainter.
class DecisionResultBox final : public QWidget
{
public:
    DecisionResultBox(bool faint, bool spaced, QWidget* parent) : QWidget(parent), _faint(faint), _spaced(spaced) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.ink(_faint ? 10 : 15), 1));
        p.setBrush(t.ink(_faint ? 3 : 5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, (_spaced ? 8 : 0) + 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool _faint;
    bool _spaced;
};

QLabel* decisionCaption(const QString& text, const QColor& ink, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(12);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

QHBoxLayout* decisionBoxRow(DecisionResultBox* box, bool spaced)
{
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, (spaced ? 8 : 0) + 6, 10, 6);
    row->setSpacing(8);
    return row;
}

} // namespace

QList<AnswerLine> decisionAnswerLines(const DecisionItem& item, const ItemDecision& decision,
                                      const QList<WaitAnswer>& storedAnswers)
{
    QList<AnswerLine> lines;
    const auto* question = std::get_if<QuestionItem>(&item);
    if (!question)
        return lines;
    if (const auto* answered = std::get_if<ItemAnswered>(&decision)) {
        const QList<QuestionCardQuestion>& questions = question->preview.questions;
        const bool labelled = questions.size() >= 2;
        for (qsizetype i = 0; i < questions.size() && i < answered->answers.size(); ++i) {
            AnswerLine line{std::nullopt, describeAnswer(questions[i], &answered->answers[i])};
            if (labelled)
                line.label = questions[i].header.value_or(questions[i].question);
            lines.append(line);
        }
    } else if (std::holds_alternative<ItemClosed>(decision)) {
        const bool labelled = storedAnswers.size() >= 2;
        for (const WaitAnswer& pair : storedAnswers)
            lines.append({labelled ? std::optional<QString>(pair.question) : std::nullopt, pair.answer});
    }
    return lines;
}

ItemResult::ItemResult(const DecisionItem& item, const ItemDecision& decision, const QList<WaitAnswer>& storedAnswers,
                       std::function<void(const QString&)> onOpen, bool inPage, QWidget* parent)
    : QWidget(parent)
{
    const AppTokens& t = currentTokens();
    const bool spaced = !inPage;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (const auto* outcome = std::get_if<ApprovalOutcome>(&decision)) {
        setObjectName(QStringLiteral("outcome-line"));
        auto* box = new DecisionResultBox(true, spaced, this);
        QHBoxLayout* row = decisionBoxRow(box, spaced);
        QLabel* mark = decisionCaption(outcome->failed ? QStringLiteral("!") : QStringLiteral("\u2713"),
                                       outcome->failed ? t.color(ColorRole::Error) : t.colors.success, 700, box);
        mark->setObjectName(outcome->failed ? QStringLiteral("outcome-alert") : QStringLiteral("outcome-success"));
        row->addWidget(mark, 0, Qt::AlignTop);
        QLabel* label = decisionCaption(outcome->label, t.color(ColorRole::TextPrimary), 400, box);
        label->setObjectName(QStringLiteral("outcome-label"));
        row->addWidget(label, 1);
        if (outcome->route) {
            auto* open = new AppButton(QStringLiteral("Open \u2197"), box);
            open->setObjectName(QStringLiteral("outcome-open"));
            open->setVariant(AppButtonVariant::link);
            open->setSize(AppButtonSize::xs);
            const QString route = *outcome->route;
            QObject::connect(open, &AppInteraction::tapped, this, [onOpen, route] {
                if (onOpen)
                    onOpen(route);
            });
            row->addWidget(open, 0, Qt::AlignTop);
        }
        column->addWidget(box);
        return;
    }
    setObjectName(QStringLiteral("answer-block"));
    const QList<AnswerLine> lines = decisionAnswerLines(item, decision, storedAnswers);
    auto* box = new DecisionResultBox(false, spaced, this);
    QHBoxLayout* row = decisionBoxRow(box, spaced);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    if (!lines.isEmpty()) {
        row->addWidget(decisionCaption(QStringLiteral("\u2713"), t.colors.success, 700, box), 0, Qt::AlignTop);
        text->addWidget(decisionCaption(QStringLiteral("Answered"), t.color(ColorRole::TextPrimary), 500, box));
        for (const AnswerLine& line : lines) {
            QLabel* label = decisionCaption(
                line.label ? *line.label + QStringLiteral(": ") + line.text : line.text, t.color(ColorRole::TextPrimary),
                400, box);
            label->setObjectName(QStringLiteral("answer-line"));
            text->addWidget(label);
        }
    } else {
        row->addWidget(decisionCaption(QStringLiteral("\u2022"), t.ink(50), 700, box), 0, Qt::AlignTop);
        const auto* closed = std::get_if<ItemClosed>(&decision);
        QLabel* note = decisionCaption(closed ? closed->note : QString(), t.ink(70), 400, box);
        note->setObjectName(QStringLiteral("answer-note"));
        text->addWidget(note);
    }
    row->addLayout(text, 1);
    column->addWidget(box);
}

} // namespace tolvik
