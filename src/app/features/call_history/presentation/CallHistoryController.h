#pragma once
// The state of one call history view (the full "Recents" screen or the
// desktop panel): which list view shows, the filter chips, the empty and
// error texts, and what the rows and sheets do. Built for its view item and
// destroyed with it.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "features/call_history/presentation/CallHistoryListModel.h"
#include "shared/widgets/MessageBarController.h"  // a property type: moc needs it whole

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class AddContactFormController;
class CallOperations;

class CallHistoryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call history views")
    /// The rows (CallHistoryListModel roles).
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    /// "skeleton", "error", "rows" or "empty".
    Q_PROPERTY(QString listView READ listView NOTIFY changed)
    /// The filter: "all", "missed", "incoming", "outgoing".
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    /// The filter chips of this view: maps {value, label}.
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
    /// The empty view's texts and icon for the current filter.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    /// The last load's failure text, "" when none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// "Edit" is enabled while anything is loaded (before filtering).
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    /// A fetch runs.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// Where short messages show (the window's message bar).
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    struct Services {
        std::shared_ptr<CallOperations> calls;  ///< the full screen's calls; none for the panel
        QPointer<Router> router;
        QPointer<MessageBarController> messages;
    };

    CallHistoryController(Container &container, CallHistoryListModel::Mode mode, Services services,
                          QObject *parent = nullptr);

    QAbstractItemModel *model() const { return m_model; }
    CallHistoryListModel *listModel() const { return m_model; }
    QString listView() const;
    QString filter() const { return toString(m_model->filter()); }
    QVariantList filters() const;
    QString emptyTitle() const;
    QString emptyLine() const;
    QString emptyIcon() const;
    QString errorText() const;
    bool canEdit() const { return !m_model->callsState().calls.isEmpty(); }
    bool loading() const { return m_model->callsState().isLoading; }
    MessageBarController *messageBar() const { return m_services.messages; }
    void setMessageBar(MessageBarController *messages);

    /// The view's first frame is up: loads page 1.
    Q_INVOKABLE void start();
    /// Pull-to-refresh and "Retry": starts over from page 1.
    Q_INVOKABLE void refresh();
    /// A chip was chosen ("all", "missed", ...); unknown values are ignored.
    Q_INVOKABLE void setFilter(const QString &value);
    /// The load-more row was built: the next page is asked for after this
    /// frame (the holder ignores it while a fetch runs).
    Q_INVOKABLE void loadMoreRowBuilt();
    /// "Edit": not yet there.
    Q_INVOKABLE void edit();

    /// What the sheets show of a call row: title, number, letter, isContact,
    /// contactId (-1 for none), phoneNumber, contactName, directionKind,
    /// directionLine, dateTime, duration. Empty for no such row.
    Q_INVOKABLE QVariantMap details(int row) const;

    /// The full screen's call: only while registered ("SIP not connected"),
    /// then to the active-call screen, or "Call failed: ..." on failure.
    Q_INVOKABLE void makeCall(const QString &number);
    QCoro::Task<bool> placeCall(QString number);

    /// "Message" / "Send message": the conversation with the number in the
    /// messages section, created when there is none.
    Q_INVOKABLE void openConversation(const QString &number);
    QCoro::Task<bool> showConversation(QString number);
    /// "View contact": the contact's page.
    Q_INVOKABLE void openContact(qint64 contactId);

    /// The add-contact form for a row, pre-filled from its record; it belongs
    /// to `owner` (the sheet), and replaces the form it had. Refreshes the
    /// history after a save.
    Q_INVOKABLE corvane::AddContactFormController *addContactForm(QObject *owner, int row);

Q_SIGNALS:
    void changed();
    void messageBarChanged();

private:
    void show(const QString &text, bool isError);

    Container &m_container;
    CallHistoryListModel::Mode m_mode;
    Services m_services;
    CallHistoryListModel *m_model;
    bool m_loadMoreScheduled = false;
};

} // namespace corvane
