#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class ComposerCommandsNotifier;
class MessageInputState;

// The composer's link dialog (empty and with its error), the agent stop keys
// in the composer row, and the command picker, with fixture data.
class ComposerKeysGallery : public QWidget
{
public:
    enum class Shows { linkDialog, linkDialogError, stopKeys, commandPicker };

    explicit ComposerKeysGallery(Shows shows, QWidget* parent = nullptr);
    ~ComposerKeysGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<MessageInputState>> _states;
    std::unique_ptr<ComposerCommandsNotifier> _commands;
};

} // namespace tolvik
