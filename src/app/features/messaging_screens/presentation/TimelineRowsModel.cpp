/*
 * Gives the message list the texts a timeline draws without storing them: an identity proxy keeps
 * row numbers equal to the source's, and data() works out its own roles from source roles on each
 * read, passing other roles through. The day label also depends on the message one row up, so the
 * constructor's two connections announce a new label for the row that follows an insertion or
 * removal.
 */
#include "features/messaging_screens/presentation/TimelineRowsModel.h"

#include "features/messaging/domain/TimelineMessage.h"
#include "features/messaging_screens/domain/MessagingRules.h"

namespace corvane {

using Source = TimelineMessageListModel;

TimelineRowsModel::TimelineRowsModel(std::shared_ptr<TimelineNotifier> notifier, QTimeZone zone,
                                     std::function<QDate()> today, QObject *parent)
    : QIdentityProxyModel(parent), m_messages(new TimelineMessageListModel(std::move(notifier), this)),
      m_zone(std::move(zone)), m_today(std::move(today)) {
    // Must come before the connections below: slots run in connection order, so the proxy has
    // finished its own insertion or removal by the time the lambdas use rowCount() and index().
    setSourceModel(m_messages);
    // Rows put in front change whether the row after them starts a new day.
    connect(m_messages, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int, int last) {
        // With 20 older messages put in front, last is 19 and row 20, the former first row, now
        // has a predecessor. Rows appended at the end have no row after them, so nothing is
        // announced.
        if (last + 1 < rowCount()) {
            const QModelIndex next = index(last + 1, 0);
            Q_EMIT dataChanged(next, next, {DayLabelRole});
        }
    });
    connect(m_messages, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int) {
        // After a removal the row that closed the gap sits at first; when the tail was removed,
        // first equals rowCount().
        if (first < rowCount()) {
            const QModelIndex next = index(first, 0);
            Q_EMIT dataChanged(next, next, {DayLabelRole});
        }
    });
}

QVariant TimelineRowsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QModelIndex source = mapToSource(index);
    const auto read = [&](int sourceRole) { return m_messages->data(source, sourceRole); };
    switch (role) {
    case DayLabelRole: {
        const QDateTime createdAt = read(Source::CreatedAtRole).toDateTime();
        std::optional<QDateTime> previous;
        // Row 0 leaves previous unset, which also keeps source.row() - 1 from going negative.
        if (index.row() > 0)
            previous = m_messages->data(m_messages->index(source.row() - 1, 0), Source::CreatedAtRole).toDateTime();
        if (!MessagingRules::needsDaySeparator(previous, createdAt))
            return QString();
        return MessagingRules::daySeparatorText(createdAt, m_today(), m_zone);
    }
    case TimeTextRole:
        return MessagingRules::bubbleTime(read(Source::CreatedAtRole).toDateTime(), m_zone);
    case StatusMarkRole: {
        TimelineMessage m;
        m.direction = read(Source::IsOutboundRole).toBool() ? MessageDirection::outbound : MessageDirection::inbound;
        const QString status = read(Source::StatusRole).toString();
        // An empty status text stays an unset status, so the rule can tell it from a real one.
        if (!status.isEmpty())
            m.status = status;
        return MessagingRules::statusMark(m);
    }
    case BodyTextRole:
        return read(Source::HasContentRole).toBool() ? read(Source::ContentRole).toString() : tr("(No content)");
    case PicturesRole: {
        TimelineMessage m;
        // A type text other than "mms" counts as sms here.
        m.messageType = read(Source::MessageTypeRole).toString() == QLatin1String("mms") ? MessageType::mms
                                                                                          : MessageType::sms;
        m.attachments = read(Source::AttachmentsRole).toStringList();
        return MessagingRules::showsPictures(m) ? m.attachments : QStringList();
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QHash<int, QByteArray> TimelineRowsModel::roleNames() const {
    // Starts from the source's names, so views can still use those roles beside the added ones.
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(DayLabelRole, "dayLabel");
    names.insert(TimeTextRole, "timeText");
    names.insert(StatusMarkRole, "statusMark");
    names.insert(BodyTextRole, "bodyText");
    names.insert(PicturesRole, "pictures");
    return names;
}

} // namespace corvane
