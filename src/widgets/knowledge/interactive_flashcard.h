#pragma once

#include "models/knowledge/knowledge_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class Pressable;

// The right answer and the wrong ones, ordered by each answer's text hash xor the id's: the same
// order on every showing of one item, another from item to item.
QStringList flashcardAnswers(const KnowledgeItem& item);

// A quiz card: four or more answers are choices (one pick, then the right one shows a check and
// a wrong pick a cross); fewer reveal the answer on a tap. Nothing is stored or sent.
class InteractiveFlashcard final : public QWidget
{
    Q_OBJECT

public:
    explicit InteractiveFlashcard(KnowledgeItem item, QWidget* parent = nullptr);

    const QStringList& answers() const { return _answers; }
    bool hasChoices() const { return _answers.size() >= 4; }
    bool revealed() const { return _revealed; }
    std::optional<int> selectedIndex() const { return _selected; }

    // A tap on a choice row (ignored once one is chosen) and on the card outside the rows.
    void choose(int index);
    void tapCard();

    // How the row at `index` shows now.
    enum class RowLook { open, chosenRight, chosenWrong, right, dimmed };
    RowLook rowLook(int index) const;
    Pressable* row(int index) const { return _rows.value(index); }
    // "Tap to reveal answer" or the answer box is shown.
    bool showsHint() const;
    bool showsAnswer() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    KnowledgeItem _item;
    QStringList _answers;
    bool _revealed = false;
    std::optional<int> _selected;
    QList<Pressable*> _rows;
    QWidget* _hint = nullptr;
    QWidget* _answerBox = nullptr;
};

} // namespace tolvik
