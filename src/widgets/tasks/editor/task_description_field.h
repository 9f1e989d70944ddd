#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QFont;
class QLabel;
class QPlainTextEdit;

namespace tolvik {

class AppButton;
class InternalLinkCards;

// The body of the task page: its Markdown in a plain multi-line field ("Add a description"),
// folded to a two-line preview when long, with the read-only introduction above it. It keeps
// no copy of the text: every edit is told by changed() and the page feeds the text back.
class TaskDescriptionField : public QWidget
{
    Q_OBJECT

public:
    TaskDescriptionField(QString taskId, QString body, bool editable, QString intro, QWidget* parent = nullptr);

    // Replaces the field's text when it differs (a restore, a draft switch).
    void setBody(const QString& body);
    QString body() const;
    bool overflows() const { return _overflows.value_or(false); }
    bool expanded() const { return _expanded; }
    QPlainTextEdit* editor() const { return _editor; }
    QLabel* preview() const { return _preview; }
    QWidget* introView() const { return _intro; }

    void expand();
    // Hands the current text over (changed) before folding.
    void collapse();
    void expandIntro();
    // Cards for the in-app links of the introduction, shown under it once it is
    // expanded; the field takes them over. Without an introduction they are dropped.
    void setIntroLinkCards(InternalLinkCards* cards);
    InternalLinkCards* introLinkCards() const { return _introCards; }

    // More than two non-blank lines, or a preview that needs more than two lines at `width`.
    static bool bodyOverflows(const QString& body, int width, const QFont& font);

Q_SIGNALS:
    void changed(const QString& body);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void decideOverflow();
    void apply();

    QString _taskId;
    QString _introText;
    std::optional<bool> _overflows;
    bool _expanded = false;
    bool _introExpanded = false;
    QPlainTextEdit* _editor = nullptr;
    QLabel* _preview = nullptr;
    AppButton* _fold = nullptr;
    QWidget* _intro = nullptr;
    QLabel* _introLabel = nullptr;
    AppButton* _introMore = nullptr;
    InternalLinkCards* _introCards = nullptr;
};

} // namespace tolvik
