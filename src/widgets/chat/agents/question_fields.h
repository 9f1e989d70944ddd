#pragma once

#include "models/linked_work/question_answer_draft.h"
#include "models/linked_work/question_card_preview.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class AppInput;

// One answer choice: label, optional detail line and (with showMark) a radio
// or check mark; the whole row is one tap target. Without onTap the row is
// disabled (forbidden cursor, 60 %); muted rows are drawn at 50 %.
class ChoiceRow : public AppInteraction
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString label;
        std::optional<QString> detail;
        bool selected = false;
        bool multiSelect = false;
        bool showMark = true;
        bool busy = false;
        bool muted = false;
        // A tap is sent as `tapped`; without it the row is inert (and drawn so).
        bool tapOffered = false;
    };

    // A row with showMark off fills the width only below this much room.
    static constexpr int kFillBelowWidth = 448;

    explicit ChoiceRow(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return _in; }
    // For rows kept across a choice (a single choice in a panel).
    void setSelected(bool selected);
    double opacity() const { return paintOpacity(); }
    int minimumRowHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override;
    std::optional<Qt::CursorShape> disabledCursor() const override { return Qt::ForbiddenCursor; }

private:
    QRectF textBox(double width) const;
    double lineHeight() const;

    Inputs _in;
};

// The radio (single) or check box (multiple) mark of a choice.
void paintChoiceMark(QPainter& painter, const QRectF& box, bool selected, bool multiSelect);

// A question's short header as a small muted tag on a light fill.
class CardHeaderTag : public QWidget
{
public:
    explicit CardHeaderTag(const QString& text, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// An icon button of at least 44 by 44; disabled without onPress.
class CardPagerButton : public AppIconButton
{
public:
    CardPagerButton(char32_t icon, const QString& tooltip, std::function<void()> onPress, QWidget* parent = nullptr);
};

// One page of a question card: the question and the field of its kind. It
// keeps no answer: edits go out as signals and come back as a new draft
// (setDraft). A page whose answers are not offered only shows them.
class QuestionPageBody : public QWidget
{
    Q_OBJECT

public:
    QuestionPageBody(QuestionCardQuestion question, QuestionAnswerDraft draft, bool enabled, bool answersOffered,
                     QWidget* parent = nullptr);
    ~QuestionPageBody() override;

    void setDraft(const QuestionAnswerDraft& draft);
    void setAnswerEnabled(bool enabled);

    const QuestionCardQuestion& question() const { return _question; }
    const QuestionAnswerDraft& draft() const { return _draft; }
    QList<ChoiceRow*> choiceRows() const { return _choices; }
    // The shared text editor (the other text or the typed value); nullptr for dates and scales.
    QWidget* textEditor() const;
    AppInput* valueInput() const { return _valueInput; }
    // The counter under a text answer; empty below 1600 code points.
    QString counterText() const;
    // Date and date-time questions: what the picker field shows.
    QString pickerText() const;
    // Scale questions: the steps' numbers and which one is selected.
    QList<int> scaleSteps() const;
    std::optional<int> selectedScaleStep() const;
    void tapScaleStep(int number);
    // Date questions: the first, last and initial days the picker offers.
    struct PickerRange
    {
        QDate first;
        QDate last;
        QDateTime initial;
    };
    PickerRange pickerRange() const;
    // Opens the picker and reports what was picked.
    QCoro::Task<void> pick();
    // The other row: selected while its text is not blank.
    bool otherSelected() const;

Q_SIGNALS:
    void choiceChosen(const QString& label);
    void otherTextChanged(const QString& text);
    void valueChanged(const QString& text);
    // Return in a one-line field.
    void submitRequested();

private:
    void build();
    void refresh();
    void setEditorText(const QString& text);
    QString editorText() const;

    QuestionCardQuestion _question;
    QuestionAnswerDraft _draft;
    bool _enabled;
    bool _answersOffered;
    QList<ChoiceRow*> _choices;
    QWidget* _otherRow = nullptr;
    QWidget* _otherEditor = nullptr;
    AppInput* _valueInput = nullptr;
    QLabel* _counter = nullptr;
    QWidget* _picker = nullptr;
    QLabel* _pickerError = nullptr;
    QList<AppInteraction*> _steps;
    bool _applying = false;
};

} // namespace tolvik
