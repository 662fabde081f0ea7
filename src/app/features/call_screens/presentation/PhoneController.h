#pragma once
// The dialer: the dialled text and its editing rules, the keyboard, paste,
// the caller-ID choice, placing calls through DialpadCallNotifier, and the
// move to the active-call screen when an outgoing call starts.

#include "features/call_screens/domain/CallOperations.h"
#include "features/call_screens/domain/DialpadCallNotifier.h"
#include "features/call_screens/domain/SelectedCallerIdNotifier.h"
#include "features/messaging/domain/PhoneNumber.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class Router;
class MessageBarController;

class PhoneController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screens")
    /// The dialled text as shown.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    /// Where the field's cursor stands: always at the end.
    Q_PROPERTY(int cursorPosition READ cursorPosition NOTIFY textChanged)
    /// Whether the call button places calls (telephony is registered).
    Q_PROPERTY(bool canCall READ canCall NOTIFY statusChanged)
    /// The telephony status: "disconnected", "connecting", "connected", "registered", "error".
    Q_PROPERTY(QString sipStatus READ sipStatus NOTIFY statusChanged)
    /// The telephony failure text, "" when none.
    Q_PROPERTY(QString sipError READ sipError NOTIFY statusChanged)
    /// The caller-ID choices, as formatted numbers.
    Q_PROPERTY(QStringList callerIds READ callerIds NOTIFY callerIdsChanged)
    /// Index of the chosen caller ID in `callerIds`; -1 when there is none.
    Q_PROPERTY(int callerIdIndex READ callerIdIndex NOTIFY callerIdsChanged)
    /// The dial pad's keys: maps {key, letters}, three per row.
    Q_PROPERTY(QVariantList padKeys READ padKeys CONSTANT)
    /// Whether calling an empty text fills in the last called number (the
    /// dialer screen) or only asks for a number (the other dial pads).
    Q_PROPERTY(bool fillsLastCalled READ fillsLastCalled WRITE setFillsLastCalled NOTIFY fillsLastCalledChanged)

public:
    PhoneController(std::shared_ptr<CallOperations> calls, std::shared_ptr<DialpadCallNotifier> dialer,
                    std::shared_ptr<SelectedCallerIdNotifier> callerId, Router *router,
                    MessageBarController *messages, QObject *parent = nullptr);

    QString text() const { return m_text; }
    int cursorPosition() const { return int(m_text.size()); }
    bool canCall() const;
    QString sipStatus() const;
    QString sipError() const;
    QStringList callerIds() const;
    int callerIdIndex() const { return m_callerIdIndex; }
    QVariantList padKeys() const;
    bool fillsLastCalled() const { return m_fillsLastCalled; }
    void setFillsLastCalled(bool fills);

    Q_INVOKABLE void pressKey(const QString &key);
    Q_INVOKABLE void backspace();
    /// The backspace button's long press.
    Q_INVOKABLE void clear();
    /// Enters the clipboard's dialable characters.
    Q_INVOKABLE void paste();
    void pasteText(const QString &clipboard);
    /// A number picked from the recent calls.
    Q_INVOKABLE void pickNumber(const QString &number);
    /// A key-down event; returns whether the dialer used it.
    Q_INVOKABLE bool handleKey(int key, const QString &text);
    /// The call button: places the call only while registered.
    Q_INVOKABLE void call();
    Q_INVOKABLE void selectCallerId(int index);

    /// The tenant's messaging numbers changed: the choice returns to the first.
    void setPhoneNumbers(const QList<PhoneNumber> &numbers);
    /// Runs the dialler's call rules on the current text.
    QCoro::Task<MakeCallResult> placeCall();

Q_SIGNALS:
    void textChanged();
    void statusChanged();
    void callerIdsChanged();
    void fillsLastCalledChanged();
    /// A call placed from this dial pad has started.
    void callSucceeded();
    /// Keyboard focus should leave whatever holds it.
    void unfocusRequested();

private:
    void setText(const QString &text);
    void onStateChanged();

    std::shared_ptr<CallOperations> m_calls;
    std::shared_ptr<DialpadCallNotifier> m_dialer;
    std::shared_ptr<SelectedCallerIdNotifier> m_callerId;
    QPointer<Router> m_router;
    QPointer<MessageBarController> m_messages;
    QString m_text;
    QList<PhoneNumber> m_numbers;
    int m_callerIdIndex = -1;
    bool m_fillsLastCalled = true;
    bool m_hadSession = false;
    SipConnectionStatus m_status = SipConnectionStatus::disconnected;
    std::optional<QString> m_error;
};

} // namespace corvane
