#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

class DocumentTextSetting;
struct BriefSaveResult;
class EmbedsNotifier;
struct Embed;

// The hint of an embed's instructions, naming its assistant ("Wendo" when it
// has no name).
QString embedInstructionsHint(const std::optional<QString>& assistantName);

// An embed's instructions page edited in place: the cached copy first, then
// the backend's; a save made from an older text gets the conflict text and
// the newer copy, so saving again replaces it.
class EmbedInstructionsEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLength = 8000;

    EmbedInstructionsEditor(EmbedsNotifier& notifier, const Embed& embed, QWidget* parent = nullptr);
    ~EmbedInstructionsEditor() override;

    DocumentTextSetting* setting() const { return _setting; }

private:
    void follow();
    void build();
    // After a save: a new shape that came while it ran is laid out now.
    void settle();
    static QCoro::Task<BriefSaveResult> saveEmbedInstructions(QPointer<EmbedsNotifier> store, QString id,
                                                              QPointer<EmbedInstructionsEditor> self, QString text);

    QPointer<EmbedsNotifier> _store;
    QString _embedId;
    QString _hint;
    QString _shape;   // what the shown setting was laid out for
    QString _content; // the copy's text it shows as saved
    bool _rebuildPending = false;
    DocumentTextSetting* _setting = nullptr;
};

} // namespace tolvik
