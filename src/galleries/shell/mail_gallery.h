#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class StateContainer;

// The mail screens with fixture data: "addresses" (the addresses block with
// one address expanded), "hosted" (the hosted mailbox form and the workspace
// pointer) and "gmail" (the Gmail page with two accounts).
class MailGallery : public QWidget
{
public:
    explicit MailGallery(const QString& look, QWidget* parent = nullptr);
    ~MailGallery() override;

private:
    StateContainer* _root = nullptr;
    StateContainer* _scope = nullptr;
};

} // namespace tolvik
