/*
 * Turns the URLs a file dialog returned into local paths and decides, file by file, whether each
 * may go out. Picking makes no checks on the files: existence, size and type are tested in
 * validateNow, which validateFile merely wraps as a task. The media filter is built from the same
 * extension list that validateNow consults, so the two change together.
 */
#include "features/messaging_screens/domain/MediaPickerService.h"

#include "core/utils/Logging.h"
#include "features/messaging_screens/domain/MessagingRules.h"

#include <QFileInfo>
#include <QObject>

#include <exception>

namespace corvane {

QStringList MediaPickerService::imageNameFilters() {
    return {QObject::tr("Images (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif)")};
}

QStringList MediaPickerService::mediaNameFilters() {
    QStringList patterns;
    for (const QString &ext : allowedExtensions)
        patterns << QStringLiteral("*.") + ext;
    return {QObject::tr("Pictures, video and audio (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

QStringList MediaPickerService::pickedFiles(const QList<QUrl> &chosen) {
    QStringList files;
    for (const QUrl &url : chosen) {
        // The cap counts paths kept, not URLs seen: a skipped remote URL does not use up a place.
        if (files.size() >= maxFilesPerPick)
            break;
        // A URL without a scheme is taken as a plain path.
        if (url.isLocalFile())
            files << url.toLocalFile();
        else if (url.scheme().isEmpty() && !url.path().isEmpty())
            files << url.path();
    }
    return files;
}

MediaValidationResult MediaPickerService::validateNow(const QString &file) {
    try {
        const QFileInfo info(file);
        if (file.isEmpty() || !info.exists() || !info.isFile())
            return {false, QObject::tr("File not found")};
        const qint64 size = info.size();
        // Exactly 10485760 bytes still passes; 11010048 bytes is refused as "10.5 MB".
        if (size > maxFileSize) {
            const QString megabytes = QString::number(double(size) / 1048576.0, 'f', 1);
            return {false, QObject::tr("File too large (%1 MB). Maximum is 10 MB.").arg(megabytes)};
        }
        const QString ext = MessagingRules::fileExtension(file);
        if (!allowedExtensions.contains(ext))
            return {false, QObject::tr("File type .%1 is not supported for MMS.").arg(ext)};
        return {true, std::nullopt};
    } catch (const std::exception &e) {
        qCWarning(lcMessaging) << "Checking an attachment failed:" << e.what();
        return {false, QObject::tr("Failed to validate file: %1").arg(QString::fromUtf8(e.what()))};
    }
}

QCoro::Task<MediaValidationResult> MediaPickerService::validateFile(QString file) const {
    co_return validateNow(file);
}

} // namespace corvane
