/*
 * Loads one legal document from the API and exposes it as loading flag, error, sections and update
 * date, with changed() emitted at the start and the end of a load. The request is made here, while
 * readLegalContent() decides what the answer means. A serial number ties each answer to its
 * request, so only the latest load() may write the result. The same text can also be opened as a
 * web page through the supplied opener.
 */
#include "features/settings_screens/presentation/LegalController.h"

#include "core/network/ApiEndpoints.h"
#include "features/settings_screens/domain/SettingsScreenRules.h"

#include <QCoroNetworkReply>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

namespace corvane {

LegalDocument LegalDocument::named(const QString &name) {
    if (name == QLatin1String("privacy"))
        return {QStringLiteral("Privacy Policy"), ApiEndpoints::legalPrivacy, QStringLiteral("https://www.corvane.com/privacy")};
    // Any name other than "privacy" ends up here.
    return {QStringLiteral("Terms of Service"), ApiEndpoints::legalTerms, QStringLiteral("https://www.corvane.com/terms")};
}

LegalController::LegalController(LegalDocument document, QString apiBaseUrl, QSslConfiguration ssl, UrlOpener opener,
                                 QObject *parent)
    : QObject(parent), m_document(std::move(document)), m_apiBaseUrl(std::move(apiBaseUrl)), m_opener(std::move(opener)),
      m_ssl(std::move(ssl)) {}

void LegalController::load() {
    // The task runs on after its handle is dropped; the outcome arrives through changed().
    auto task = loadTask();
    Q_UNUSED(task);
}

QCoro::Task<> LegalController::loadTask() {
    const int serial = ++m_serial;
    m_loading = true;
    // Sections of an earlier load stay in place while the new one runs; only the error is cleared.
    m_error.clear();
    Q_EMIT changed();

    QString base = m_apiBaseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkRequest request(QUrl(base + m_document.contentPath));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setSslConfiguration(m_ssl);
    request.setTransferTimeout(30000);
    QPointer<LegalController> self(this);
    QNetworkReply *reply = m_network.get(request);
    co_await qCoro(reply).waitForFinished();
    // A 404 sets a network error but still carries its HTTP status, which is kept. Only a failure
    // without a status, such as a refused connection, becomes 0.
    const int status = reply->error() == QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                           ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                           : 0;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // If this load holds serial 4 and a newer one has raised m_serial to 5, this answer is dropped
    // and m_loading is left to the newer load.
    if (!self || serial != m_serial)
        co_return;

    const LegalContent content = readLegalContent(status, body);
    m_loading = false;
    m_error = content.error.value_or(QString());
    // An error comes with empty content, so a failed reload also removes the sections shown
    // before.
    m_sections.clear();
    for (const QJsonValue &section : content.sections) {
        const QJsonObject object = section.toObject();
        m_sections.append(QVariantMap{{QStringLiteral("title"), object.value(QStringLiteral("title")).toString()},
                                      {QStringLiteral("content"), object.value(QStringLiteral("content")).toString()}});
    }
    m_updatedAt = content.updatedAt;
    Q_EMIT changed();
}

void LegalController::openInBrowser() {
    const QUrl url(m_document.webAddress, QUrl::StrictMode);
    // A relative address can be valid too, so the scheme is checked separately. Without an opener
    // the call does nothing.
    if (!url.isValid() || url.scheme().isEmpty() || !m_opener)
        return;
    m_opener(url);
}

} // namespace corvane
