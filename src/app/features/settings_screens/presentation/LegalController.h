#pragma once
// A legal document (terms of service, privacy policy) from the server's public
// legal endpoints, read through a plain client of its own: no token, no
// refresh, no traffic log. It can also be opened on the web.

#include <QCoroTask>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

struct LegalDocument {
    QString title;
    QString contentPath;
    QString webAddress;

    /// "terms" or "privacy"; an unknown name gives the terms.
    static LegalDocument named(const QString &name);
};

class LegalController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the settings screens")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// The error text, "" when there is none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    /// Objects with "title" and "content" (empty texts when absent).
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString updatedAt READ updatedAt NOTIFY changed)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    LegalController(LegalDocument document, QString apiBaseUrl, QSslConfiguration ssl, UrlOpener opener,
                    QObject *parent = nullptr);

    QString title() const { return m_document.title; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QVariantList sections() const { return m_sections; }
    QString updatedAt() const { return m_updatedAt; }

    /// Loads the document (when the page opens, and on "Retry").
    Q_INVOKABLE void load();
    /// Opens the document's web address in the browser, when it is one.
    Q_INVOKABLE void openInBrowser();

    QCoro::Task<> loadTask();

Q_SIGNALS:
    void changed();

private:
    LegalDocument m_document;
    QString m_apiBaseUrl;
    UrlOpener m_opener;
    QNetworkAccessManager m_network;
    QSslConfiguration m_ssl;
    bool m_loading = true;
    QString m_error;
    QVariantList m_sections;
    QString m_updatedAt;
    int m_serial = 0;
};

} // namespace corvane
