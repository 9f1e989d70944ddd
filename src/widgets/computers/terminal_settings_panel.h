#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class ThemedLabel;

// The terminal's appearance (text size, cursor shape) and the user's snippets. It shows the
// two synced preferences it is given and tells every write as the whole new value.
class TerminalSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalSettingsPanel(QWidget* parent = nullptr);

    void setSettings(const Json& settings);
    void setSnippets(const Json& snippets);
    // Whether a snippet can be typed into the session now ("Type" is enabled).
    void setCanType(bool canType);

    AppIconButton* smallerButton() const { return _smaller; }
    AppIconButton* largerButton() const { return _larger; }
    AppButton* cursorButton(const QString& key) const;
    AppInput* nameInput() const { return _name; }
    AppInput* commandInput() const { return _command; }
    AppButton* addButton() const { return _add; }
    QWidget* snippetRows() const { return _rows; }
    QString sizeText() const;

Q_SIGNALS:
    void settingsWritten(const tolvik::Json& settings);
    void snippetsWritten(const tolvik::Json& snippets);
    // A snippet's command, to be typed at the prompt without Enter.
    void typeRequested(const QString& command);

private:
    void refresh();
    void rebuildRows();
    void addSnippet();

    Json _settings = Json::object();
    Json _snippets = Json::object();
    bool _canType = false;
    AppIconButton* _smaller = nullptr;
    AppIconButton* _larger = nullptr;
    ThemedLabel* _size = nullptr;
    AppButton* _block = nullptr;
    AppButton* _bar = nullptr;
    AppButton* _underline = nullptr;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    AppInput* _name = nullptr;
    AppInput* _command = nullptr;
    AppButton* _add = nullptr;
};

} // namespace tolvik
