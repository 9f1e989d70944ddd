#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppInput;
class AppButton;
class AppIconButton;
class RoomSends;
class SettingsSwitchRow;

// A valid poll the create page hands over once.
struct CreatePollRequest
{
    bool allowMultiple = false;
    QStringList options; // trimmed, none empty, in the fields' order
    std::optional<QStringList> privateTo;
    QString question; // trimmed
    QString roomId;
};

// The page that writes a poll: a question, up to 12 option fields (a new
// empty one appears while the last has text), reordered by their handles,
// emoji for any field, and "Allow multiple answers". A valid submit hands the
// poll over once and closes the page.
class CreatePollScreen : public QWidget
{
    Q_OBJECT

public:
    using Create = std::function<void(const CreatePollRequest&)>;

    CreatePollScreen(QString roomId, std::optional<QStringList> privateRecipients, Create create,
                     QWidget* parent = nullptr);
    ~CreatePollScreen() override;

    AppInput* questionField() const { return _question; }
    const QList<AppInput*>& optionFields() const { return _options; }
    SettingsSwitchRow* multipleSwitch() const { return _multiple; }
    AppButton* submitButton() const { return _submitButton; }
    bool questionError() const { return _questionError; }
    bool optionsError() const { return _optionsError; }
    bool isSubmitting() const { return _submitting; }
    bool allowMultiple() const { return _allowMultiple; }

    // The option texts, trimmed, without the empty ones.
    QStringList filledOptions() const;
    // Moves the option field at `oldIndex` to where a drop at `newIndex` lands.
    void moveOption(int oldIndex, int newIndex);
    // Puts `emoji` over the field's selection (at the end without one) and
    // clears both error texts.
    void insertEmoji(AppInput* field, const QString& emoji);
    // Asks the emoji sheet for one and inserts it.
    QCoro::Task<void> pickEmojiFor(AppInput* field);
    void submit();

Q_SIGNALS:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CreatePollOptionHandle;
    AppInput* addOptionField();
    void onOptionChanged();
    void closePage();
    void relayOptions();
    void setErrors(bool question, bool options);
    AppIconButton* emojiButtonFor(AppInput* field);
    int optionIndexAt(int globalY) const;

    QString _roomId;
    std::optional<QStringList> _privateTo;
    Create _create;
    AppInput* _question = nullptr;
    QList<AppInput*> _options;
    QList<QWidget*> _optionRows;
    QVBoxLayout* _optionColumn = nullptr;
    QWidget* _optionsErrorLine = nullptr;
    SettingsSwitchRow* _multiple = nullptr;
    AppButton* _submitButton = nullptr;
    QWidget* _body = nullptr;
    bool _allowMultiple = false;
    bool _submitting = false;
    bool _questionError = false;
    bool _optionsError = false;
};

// Opens the create page over `context` (wrapped for the window buttons); a
// valid poll goes to `sends` as an optimistic poll message.
void openCreatePollScreen(QWidget* context, const QString& roomId, const std::optional<QStringList>& privateRecipients,
                          RoomSends& sends);

} // namespace tolvik
