#pragma once
// The state of the new-conversation screen: the recipient search over the
// tenant's contacts (debounced, favourites only on request), the typed
// number, and starting the conversation. Built for its view item and
// destroyed with it; answers arriving after that are dropped.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "features/messaging/domain/SmsContact.h"
#include "shared/widgets/MessageBarController.h"  // a property type: moc needs it whole

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {

class ConversationsNotifier;
class MessagingRepository;

/// The contacts shown, one row each.
class RecipientRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, InitialsRole, AvatarUrlRole, IsFavoriteRole };
    using QAbstractListModel::QAbstractListModel;

    void setContacts(QList<SmsContactDto> contacts);
    const QList<SmsContactDto> &contacts() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<SmsContactDto> m_rows;
};

class NewConversationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the messaging views")
    Q_PROPERTY(QAbstractItemModel *contacts READ contacts CONSTANT)
    /// Typing here searches 300 ms after the last change.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString phoneText READ phoneText WRITE setPhoneText NOTIFY phoneTextChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    /// "spinner", "error", "empty" or "rows".
    Q_PROPERTY(QString listView READ listView NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    static constexpr int searchDelayMs = 300;

    struct Services {
        QPointer<Router> router;
        QPointer<MessageBarController> messages;
    };

    NewConversationController(Container &container, qint64 phoneNumberId, Services services, QObject *parent = nullptr);

    QAbstractItemModel *contacts() const { return m_contacts; }
    RecipientRowsModel *contactRows() const { return m_contacts; }
    qint64 phoneNumberId() const { return m_phoneNumberId; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString phoneText() const { return m_phoneText; }
    void setPhoneText(const QString &text);
    bool loading() const { return m_loading; }
    bool creating() const { return m_creating; }
    bool favoritesOnly() const { return m_favoritesOnly; }
    bool canStart() const;
    QString listView() const;
    QString errorText() const { return m_error.value_or(QString()); }
    MessageBarController *messageBar() const { return m_services.messages; }
    void setMessageBar(MessageBarController *messages);

    /// The screen is up: the contacts without a search.
    Q_INVOKABLE void start();
    /// The back button: the messages section.
    Q_INVOKABLE void close();
    /// The clear button: empties the search and reloads without one.
    Q_INVOKABLE void clearSearch();
    /// "Retry": reloads without a search.
    Q_INVOKABLE void retry();
    /// The "Favorites" chip.
    Q_INVOKABLE void toggleFavorites();
    /// "Start": the typed number, trimmed.
    Q_INVOKABLE void startTyped();
    /// A contact row: its number (phone, else mobile, else empty).
    Q_INVOKABLE void startWithContact(int row);

    QCoro::Task<> loadContacts(std::optional<QString> search);
    QCoro::Task<bool> create(QString number);

Q_SIGNALS:
    void changed();
    void searchTextChanged();
    void phoneTextChanged();
    void messageBarChanged();

private:
    std::optional<QString> currentSearch() const;

    Container &m_container;
    qint64 m_phoneNumberId;
    Services m_services;
    std::shared_ptr<MessagingRepository> m_repository;
    std::shared_ptr<ConversationsNotifier> m_conversations;
    RecipientRowsModel *m_contacts;
    QTimer m_searchDelay;
    QString m_searchText;
    QString m_phoneText;
    bool m_loading = false;
    bool m_creating = false;
    bool m_favoritesOnly = false;
    std::optional<QString> m_error;
};

} // namespace corvane
