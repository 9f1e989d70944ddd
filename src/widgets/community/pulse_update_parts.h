#pragma once

#include "models/community/pulse_entry.h"
#include "utils/time/instant.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;

// The byline of an update entry: its source, " · " and the room when it has one, then " · " and
// the entry's age ("Digest · Product · 2h ago").
QString pulseUpdateByline(const PulseEntry& entry, Instant now);

// A reply icon and the count in the caption style, both at ink 40.
class PulseReplies : public QWidget
{
public:
    explicit PulseReplies(qint64 count, QWidget* parent = nullptr);
    qint64 count() const { return _count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 _count;
};

// A circle of ink 8 with the source icon at ink 50 in its centre.
class PulseSourceMark : public QWidget
{
public:
    explicit PulseSourceMark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The two asks for the assistant: "Add a source" and "Manage sources". The host sends the text a
// button asks for and tells, by setSending, which text is on its way: that button shows its
// loading state and both are disabled until the host clears it. Side by side where they fit,
// else one under the other.
class PulseSourcesButtons : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kAddText = "Add a source to Pulse";
    static constexpr const char* kManageText = "Manage my Pulse sources";

    explicit PulseSourcesButtons(Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    void setSending(const std::optional<QString>& text);
    const std::optional<QString>& sending() const { return _sending; }
    AppButton* addButton() const { return _add; }
    AppButton* manageButton() const { return _manage; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Only while nothing is being sent.
    void askRequested(const QString& text);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kGap = 8;

    void ask(const QString& text);
    int oneLineWidth() const;
    void placeButtons();

    bool _centred = false;
    std::optional<QString> _sending;
    AppButton* _add = nullptr;
    AppButton* _manage = nullptr;
};

// The block at the end of the stream that invites asking the assistant for other sources.
class PulseSourcesAsk : public QWidget
{
public:
    explicit PulseSourcesAsk(QWidget* parent = nullptr);
    PulseSourcesButtons* buttons() const { return _buttons; }

private:
    PulseSourcesButtons* _buttons = nullptr;
};

} // namespace tolvik
