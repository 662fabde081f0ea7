#pragma once
// The active-call screen: the caller, the status line with the elapsed time,
// the control rows, the in-call keypad with its typed-keys line, and hang-up.
// It leaves for the dialer after the current frame once no call is left.

#include "features/call_screens/domain/CallOperations.h"
#include "features/call_screens/domain/CallScreenRules.h"
#include "features/call_screens/presentation/ScreenNavigation.h"
#include "features/call_screens/presentation/SecondCallsController.h"
#include "core/utils/TextUtils.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace corvane {

class ActiveCallController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screens")
    /// "call", "connecting" (progress with "Connecting...") or "progress".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(QString shownNumber READ shownNumber NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    /// The elapsed time, or the status text ("Calling...", "On Hold", ...).
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    /// The background colour of the call's status.
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    /// Whether the conference bar shows (a conference room was joined).
    Q_PROPERTY(bool conferenceBarVisible READ conferenceBarVisible NOTIFY changed)
    /// "Conference (1)".
    Q_PROPERTY(QString conferenceTitle READ conferenceTitle NOTIFY changed)
    /// The progress or failure text of a transfer ("Trying...", "Failed: Busy
    /// Here"); empty when none.
    Q_PROPERTY(QString transferStatus READ transferStatus NOTIFY changed)
    /// A hold or resume of this call that did not take ("Hold failed: Not
    /// Acceptable Here"); empty when none.
    Q_PROPERTY(QString holdFailure READ holdFailure NOTIFY changed)
    /// The transfer text is a failure.
    Q_PROPERTY(bool transferFailed READ transferFailed NOTIFY changed)
    /// Two rows of controls, each a `CallControl` (key, label, icon, highlighted).
    Q_PROPERTY(QVariantList controlRows READ controlRows NOTIFY controlsChanged)
    /// The in-call keypad replaces the control rows.
    Q_PROPERTY(bool keypadVisible READ keypadVisible NOTIFY changed)
    /// The keys typed on the keypad, emptied 3 seconds after the last one.
    Q_PROPERTY(QString typedKeys READ typedKeys NOTIFY changed)
    /// The keypad's keys, row by row.
    Q_PROPERTY(QVariantList keypadRows READ keypadRowsList CONSTANT)
    /// A call waiting beside the current one, and the second (held) call.
    Q_PROPERTY(SecondCallsController *secondCalls READ secondCalls CONSTANT)

public:
    static constexpr int tickInterval = 1000;
    static constexpr int typedKeysTimeout = 3000;
    using Now = std::function<QDateTime()>;

    ActiveCallController(std::shared_ptr<CallOperations> calls, Router *router, Now now = {},
                         QObject *parent = nullptr);

    QString content() const { return toString(m_decision.content); }
    QString shownName() const;
    QString shownNumber() const;
    QString initials() const;
    QString statusLine() const;
    QColor background() const;
    bool conferenceBarVisible() const;
    QString conferenceTitle() const;
    QString transferStatus() const { return m_calls->state().transferStatus.value_or(QString()); }
    QString holdFailure() const;
    bool transferFailed() const { return transferStatus().startsWith(QLatin1String("Failed:")); }
    QVariantList controlRows() const;
    bool keypadVisible() const { return m_keypadVisible; }
    QString typedKeys() const { return m_typedKeys; }
    QVariantList keypadRowsList() const;
    SecondCallsController *secondCalls() const { return m_secondCalls; }

    /// Runs the control with this key ("mute", "keypad", "speaker", "hold",
    /// "transfer", "conference").
    Q_INVOKABLE void activate(const QString &key);
    /// Sends a keypad key as DTMF and adds it to the typed-keys line.
    Q_INVOKABLE void pressKey(const QString &key);
    Q_INVOKABLE void closeKeypad();
    /// The red button: hangs up with 486 for a call still ringing in.
    Q_INVOKABLE void hangup();
    /// The conference bar's "Add Participant".
    Q_INVOKABLE void addParticipant() { Q_EMIT conferenceDialogRequested(); }

    /// One tick of the elapsed-time timer.
    void tick();
    /// Tests: a shorter typed-keys time.
    void setTypedKeysTimeout(int ms) { m_typedKeysTimer.setInterval(ms); }

Q_SIGNALS:
    void changed();
    /// The control rows changed (not on every tick: the views rebuild them).
    void controlsChanged();
    void transferDialogRequested();
    void conferenceDialogRequested();

private:
    void refresh();

    std::shared_ptr<CallOperations> m_calls;
    SecondCallsController *m_secondCalls;
    Now m_now;
    CallScreenDecision m_decision;
    std::optional<CallSession> m_session;
    std::optional<qint64> m_elapsedSeconds;
    QList<QList<CallControl>> m_controls;
    bool m_keypadVisible = false;
    QString m_typedKeys;
    QTimer m_tickTimer;
    QTimer m_typedKeysTimer;
    DeferredLeave m_leave;
};

} // namespace corvane
