#pragma once
// A timeline's rows as the screen draws them: the messages of the held
// timeline (oldest first) with the day separator before each, the bubble's
// time and status mark, its text and the pictures it shows.

#include "features/messaging/domain/MessagingListModels.h"

#include <QIdentityProxyModel>
#include <QTimeZone>

#include <functional>

namespace corvane {

class TimelineRowsModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    enum Role {
        DayLabelRole = TimelineMessageListModel::CreatedAtRole + 100,  ///< "" when no separator comes first
        TimeTextRole,
        StatusMarkRole,  ///< see MessagingRules::statusMark
        BodyTextRole,    ///< the content, or "(No content)"
        PicturesRole,    ///< the attachment URLs shown as pictures (mms only)
    };

    /// `today` reads the local date at the time of drawing.
    TimelineRowsModel(std::shared_ptr<TimelineNotifier> notifier, QTimeZone zone, std::function<QDate()> today,
                      QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    TimelineMessageListModel *m_messages;
    QTimeZone m_zone;
    std::function<QDate()> m_today;
};

} // namespace corvane
