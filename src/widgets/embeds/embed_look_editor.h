#pragma once

#include "models/embeds/embed.h"
#include "models/embeds/embed_changes.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AssistantAvatar;
class EmbedTextField;
class SettingsFieldNote;
class SettingsText;
class WrapRow;

// "#" and six hexadecimal digits as an opaque colour; anything else is none.
std::optional<QColor> embedAccentOf(const std::optional<QString>& text);
// Typed accent text as it would be saved: trimmed, lower-cased, "#" in front.
QString embedTypedAccent(const QString& text);
// The first of equal questions, later repeats dropped, order kept.
QStringList embedUniqueQuestions(const QStringList& questions);

// The accent colour: a swatch of the saved colour, the input and, while one
// is saved, "Use default". Malformed text is marked while typed and put back
// when the input is left; emptying never clears the accent.
class EmbedAccentField : public QWidget
{
    Q_OBJECT

public:
    explicit EmbedAccentField(std::optional<QString> accent, QWidget* parent = nullptr);

    // The input follows only while it still shows the old saved accent.
    void setAccent(std::optional<QString> accent);
    // What leaving the input does.
    void commit();

    AppInput* input() const { return _input; }
    AppButton* defaultButton() const { return _default; }
    QColor swatchColor() const;
    bool marked() const;

Q_SIGNALS:
    void changed(const std::optional<QString>& accent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::optional<QString> _accent;
    QWidget* _swatch = nullptr;
    AppInput* _input = nullptr;
    AppButton* _default = nullptr;
};

// Up to four suggested questions, each its own self-saving field; emptying
// one removes it, and a repeat is dropped.
class EmbedQuestionsField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxQuestions = 4;
    static constexpr int kMaxLength = 200;

    explicit EmbedQuestionsField(QStringList questions, QWidget* parent = nullptr);

    void setQuestions(QStringList questions);
    const QStringList& questions() const { return _questions; }
    void startAdding();
    bool adding() const { return _adding; }

    // Position from 0; none removes it.
    void replace(int position, const std::optional<QString>& text);

    QList<EmbedTextField*> questionFields() const { return _fields; }
    EmbedTextField* newField() const { return _newField; }
    AppButton* addButton() const { return _add; }
    SettingsFieldNote* limitNote() const { return _limit; }

Q_SIGNALS:
    void changed(const QStringList& questions);

private:
    void rebuild();

    QStringList _questions;
    bool _adding = false;
    QVBoxLayout* _rows = nullptr;
    QWidget* _rowsBox = nullptr;
    QList<EmbedTextField*> _fields;
    EmbedTextField* _newField = nullptr;
    AppButton* _add = nullptr;
    SettingsFieldNote* _limit = nullptr;
};

// The chat window as people on the site see it, from the saved values only.
class EmbedLookPreview : public QWidget
{
public:
    explicit EmbedLookPreview(const Embed& embed, QWidget* parent = nullptr);

    void setEmbed(const Embed& embed);

    QString shownName() const;
    QString shownTeam() const;   // empty when none
    QString shownWelcome() const; // empty when none
    QStringList shownQuestions() const { return _questions; }
    QColor accent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    Embed _embed;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    QWidget* _body = nullptr;
    QWidget* _footer = nullptr;
    SettingsText* _name = nullptr;
    SettingsText* _team = nullptr;
    QLabel* _welcome = nullptr;
    QStringList _questions;
};

// The "Look" block of an embed: assistant name, picture, accent, welcome
// message, questions, team and product names, beside (from 560 wide) or over
// its preview. Every commit asks for a save of that one setting.
class EmbedLookEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSideBySideFrom = 560;

    EmbedLookEditor(const Embed& embed, bool uploading, QWidget* parent = nullptr);
    ~EmbedLookEditor() override;

    void setEmbed(const Embed& embed, bool uploading);
    bool sideBySide() const;

    EmbedTextField* assistantNameField() const { return _assistantName; }
    EmbedAccentField* accentField() const { return _accent; }
    EmbedTextField* welcomeField() const { return _welcome; }
    EmbedQuestionsField* questionsField() const { return _questions; }
    EmbedTextField* teamLabelField() const { return _teamLabel; }
    EmbedTextField* productNameField() const { return _productName; }
    AppButton* uploadButton() const { return _upload; }
    AppButton* removePictureButton() const { return _removePicture; } // none without a picture
    EmbedLookPreview* preview() const { return _preview; }

Q_SIGNALS:
    void saveRequested(const EmbedChanges& changes);
    void uploadRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void save(const EmbedChangeArgs& args);
    void refreshPicture();

    Embed _embed;
    bool _uploading = false;
    QBoxLayout* _split = nullptr;
    EmbedTextField* _assistantName = nullptr;
    QWidget* _pictureRow = nullptr;
    AssistantAvatar* _avatar = nullptr;
    AppButton* _upload = nullptr;
    AppButton* _removePicture = nullptr;
    EmbedAccentField* _accent = nullptr;
    EmbedTextField* _welcome = nullptr;
    EmbedQuestionsField* _questions = nullptr;
    EmbedTextField* _teamLabel = nullptr;
    EmbedTextField* _productName = nullptr;
    EmbedLookPreview* _preview = nullptr;
};

} // namespace tolvik
