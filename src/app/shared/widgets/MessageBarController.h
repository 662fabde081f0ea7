#pragma once
// The transient message bar at the bottom of the window: one short message at
// a time, hidden again after its time is up (4 seconds unless the caller says
// otherwise). A new message replaces the one showing and starts its own time.

#include "core/platform/StateNotifier.h"

#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace corvane {

struct MessageBarState {
    bool visible = false;
    /// The message; kept after it hides so the bar can fade out with it.
    QString text;
    bool isError = false;
    /// Counts the messages shown, so a repeated text is still a new message.
    int serial = 0;

    bool operator==(const MessageBarState &) const = default;
};

class MessageBarController : public StateNotifier<MessageBarState> {
    Q_OBJECT
    QML_ELEMENT
    /// Whether a message is showing.
    Q_PROPERTY(bool visible READ isVisible NOTIFY stateChanged)
    /// The message showing (or the last one, while the bar fades out).
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    /// Whether the message reports an error (drawn in the theme's error colour).
    Q_PROPERTY(bool isError READ isError NOTIFY stateChanged)
    /// Number of messages shown so far.
    Q_PROPERTY(int serial READ serial NOTIFY stateChanged)

public:
    static constexpr int defaultDuration = 4000;

    explicit MessageBarController(QObject *parent = nullptr);

    bool isVisible() const { return state().visible; }
    QString text() const { return state().text; }
    bool isError() const { return state().isError; }
    int serial() const { return state().serial; }
    /// Milliseconds until the message showing hides; -1 when none shows.
    int remainingTime() const;

    /// Shows `text` for `durationMs` (the default time when not positive),
    /// replacing any message showing. An empty text only hides the bar.
    Q_INVOKABLE void show(const QString &text, bool isError = false, int durationMs = defaultDuration);
    /// Hides the message showing at once.
    Q_INVOKABLE void dismiss();

private:
    QTimer m_expiry;
};

} // namespace corvane
