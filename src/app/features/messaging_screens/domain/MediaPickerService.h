#pragma once
// Which files may go out as MMS, and what the system file dialogs hand back.
// The dialogs themselves are the views' (Qt's platform dialogs); this service
// turns their choice into local paths and checks each file.

#include "core/platform/Container.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace corvane {

struct MediaValidationResult {
    bool isValid = false;
    std::optional<QString> errorMessage;
    bool operator==(const MediaValidationResult &) const = default;
};

class MediaPickerService {
public:
    static inline const QStringList allowedExtensions{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("mp4"),
        QStringLiteral("3gp"), QStringLiteral("mp3"), QStringLiteral("amr")};
    static constexpr qint64 maxFileSize = 10 * 1024 * 1024;
    static constexpr int maxFilesPerPick = 10;

    /// Name filters for the "Photo Library" dialog (pictures).
    static QStringList imageNameFilters();
    /// Name filters for the "Browse Files" dialog (every allowed type).
    static QStringList mediaNameFilters();

    /// The local paths of a dialog's choice, the first ten in the dialog's
    /// order; URLs that are not local files are left out. An empty or
    /// cancelled choice gives none.
    static QStringList pickedFiles(const QList<QUrl> &chosen);

    /// Checks a file for sending: exists, at most 10 MB, an allowed extension.
    QCoro::Task<MediaValidationResult> validateFile(QString file) const;
    /// The same check, done at once.
    static MediaValidationResult validateNow(const QString &file);
};

inline const Provider<MediaPickerService> mediaPickerServiceProvider{
    QStringLiteral("mediaPickerServiceProvider"), [](Ref &) { return std::make_shared<MediaPickerService>(); }};

} // namespace corvane
