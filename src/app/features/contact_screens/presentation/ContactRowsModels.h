#pragma once
// The rows of the contacts views as list models: contacts (tabs "All",
// "Favorites" and "Recent") and team members (tab "Extensions"). Every role
// applies to every row.

#include "features/contacts/data/Contact.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class ContactRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from a contacts controller")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        ContactIdRole = Qt::UserRole + 1,
        TitleRole,        ///< computedDisplayName
        SubtitleRole,     ///< company, else the number
        InitialsRole,     ///< computedInitials
        PhoneNumberRole,
        FavoriteRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Replaces the rows: the same rows change nothing, rows added at the end
    /// (a further page) are inserted, anything else resets the list.
    void setContacts(const QList<Contact> &contacts);
    const QList<Contact> &contacts() const { return m_contacts; }

Q_SIGNALS:
    void countChanged();

private:
    QList<Contact> m_contacts;
};

class TeamMembersModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from a contacts controller")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        MemberIdRole = Qt::UserRole + 1,
        NameRole,
        InitialsRole,
        ExtensionRole,      ///< "" without one
        EmailRole,
        PresenceLabelRole,
        PresenceColorRole,
        PresenceIconRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Replaces the members; a presence change updates only the rows it touches.
    void setMembers(const QList<TeamMember> &members);
    const QList<TeamMember> &members() const { return m_members; }

Q_SIGNALS:
    void countChanged();

private:
    QList<TeamMember> m_members;
};

} // namespace corvane
