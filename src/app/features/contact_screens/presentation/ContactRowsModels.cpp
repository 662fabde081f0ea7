/*
 * Serves contacts and team members to list views as flat models, one role per displayed value.
 * data() reads straight from the stored list, so the setters are the one way rows change. Each
 * setter compares the new list with the old and sends the narrowest notice it can, because a reset
 * makes a view rebuild its rows.
 */
#include "features/contact_screens/presentation/ContactRowsModels.h"

#include "features/contact_screens/domain/ContactRules.h"

namespace corvane {

int ContactRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_contacts.size()); }

QVariant ContactRowsModel::data(const QModelIndex &index, int role) const {
    // Also rejects rows past the end and indexes of another model, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Contact &c = m_contacts.at(index.row());
    switch (role) {
    case ContactIdRole: return QVariant::fromValue<qint64>(c.id);
    case Qt::DisplayRole:
    case TitleRole: return c.computedDisplayName();
    case SubtitleRole: return ContactRules::rowSubtitle(c);
    case InitialsRole: return c.computedInitials();
    case PhoneNumberRole: return c.phoneNumber;
    case FavoriteRole: return c.isFavorite;
    default: return {};
    }
}

QHash<int, QByteArray> ContactRowsModel::roleNames() const {
    // This replaces the default names, so delegates can use these six but not "display".
    return {{ContactIdRole, "contactId"}, {TitleRole, "title"},           {SubtitleRole, "subtitle"},
            {InitialsRole, "initials"},   {PhoneNumberRole, "phoneNumber"}, {FavoriteRole, "favorite"}};
}

void ContactRowsModel::setContacts(const QList<Contact> &contacts) {
    if (contacts == m_contacts)
        return;
    const qsizetype old = m_contacts.size();
    // The size test comes first so that std::equal cannot run past the new list. With 50 rows held
    // and 100 given that start with the same 50, rows 50 to 99 are inserted; an empty model takes
    // its first page this way too.
    if (contacts.size() > old && std::equal(m_contacts.begin(), m_contacts.end(), contacts.begin())) {
        beginInsertRows({}, int(old), int(contacts.size() - 1));
        m_contacts = contacts;
        endInsertRows();
    } else {
        // Removed, reordered or edited contacts all end here, even a single changed one.
        beginResetModel();
        m_contacts = contacts;
        endResetModel();
    }
    Q_EMIT countChanged();
}

int TeamMembersModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_members.size()); }

QVariant TeamMembersModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TeamMember &m = m_members.at(index.row());
    switch (role) {
    case MemberIdRole: return QVariant::fromValue<qint64>(m.id);
    case Qt::DisplayRole:
    case NameRole: return m.name;
    case InitialsRole: return m.initials();
    case ExtensionRole: return m.extension.value_or(QString());
    case EmailRole: return m.email.value_or(QString());
    case PresenceLabelRole: return ContactRules::presenceStyle(m.status).label;
    case PresenceColorRole: return ContactRules::presenceStyle(m.status).color;
    case PresenceIconRole: return ContactRules::presenceStyle(m.status).icon;
    default: return {};
    }
}

QHash<int, QByteArray> TeamMembersModel::roleNames() const {
    return {{MemberIdRole, "memberId"},         {NameRole, "name"},
            {InitialsRole, "initials"},         {ExtensionRole, "extension"},
            {EmailRole, "email"},               {PresenceLabelRole, "presenceLabel"},
            {PresenceColorRole, "presenceColor"}, {PresenceIconRole, "presenceIcon"}};
}

void TeamMembersModel::setMembers(const QList<TeamMember> &members) {
    if (members == m_members)
        return;
    // Unequal sizes skip the loop, which keeps at(i) in range for both lists. Ids 1, 2, 3 becoming
    // 1, 3, 2 count as a new order and reset the model.
    bool sameOrder = members.size() == m_members.size();
    for (qsizetype i = 0; sameOrder && i < members.size(); ++i)
        sameOrder = members.at(i).id == m_members.at(i).id;
    if (!sameOrder) {
        beginResetModel();
        m_members = members;
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    // The new members are stored before any signal, since views answer dataChanged by calling
    // data().
    const QList<TeamMember> old = std::exchange(m_members, members);
    for (qsizetype i = 0; i < members.size(); ++i) {
        // No roles are named, so the view reads all of them again; one status change alters the
        // label, colour and icon together.
        if (old.at(i) != members.at(i))
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

} // namespace corvane
