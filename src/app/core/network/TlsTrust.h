#pragma once
// Which servers the client trusts: what the system trusts, plus the
// certificate authorities of an optional extra CA file named in the ".env"
// asset (EXTRA_CA_FILE), for private deployments and for tests. The REST
// client, the SIP WebSocket and the live-channel WebSocket all use this one
// configuration. A certificate that does not verify is never accepted; no
// setting turns verification off.

#include "core/config/EnvConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

namespace corvane {

class TlsTrust {
public:
    static inline const QString extraCaFileKey = QStringLiteral("EXTRA_CA_FILE");

    /// The system's trust only.
    TlsTrust() : m_configuration(QSslConfiguration::defaultConfiguration()) {}

    /// The system's trust plus the PEM certificates of EXTRA_CA_FILE (an
    /// absolute path, or one relative to the assets directory). A file that
    /// cannot be read or holds no certificate adds nothing; problem() says why.
    static TlsTrust fromEnv(const EnvConfig &env) {
        TlsTrust trust;
        const QString named = env.value(extraCaFileKey).value_or(QString()).trimmed();
        if (named.isEmpty())
            return trust;
        const QString path = QFileInfo(named).isAbsolute() ? named : env.resolveAsset(named);
        trust.m_extraCaFile = path;
        if (!QFileInfo(path).isReadable()) {
            trust.m_problem = QStringLiteral("%1 %2 cannot be read").arg(extraCaFileKey, QDir::toNativeSeparators(path));
            return trust;
        }
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
        if (extra.isEmpty()) {
            trust.m_problem = QStringLiteral("%1 %2 holds no PEM certificate").arg(extraCaFileKey, QDir::toNativeSeparators(path));
            return trust;
        }
        // Adding to the default configuration would end the on-demand loading
        // of the system's roots: name them all explicitly.
        trust.m_configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        trust.m_extraCertificates = extra.size();
        return trust;
    }

    const QSslConfiguration &sslConfiguration() const { return m_configuration; }
    /// The extra CA file in use or tried; empty when none is named.
    const QString &extraCaFile() const { return m_extraCaFile; }
    int extraCertificates() const { return m_extraCertificates; }
    /// Why the named extra CA file adds nothing; empty when it is in use or none is named.
    const QString &problem() const { return m_problem; }

    /// "Secure connection to HOST failed: <why>", the one text the screens
    /// show for a TLS handshake that failed (sign-in, the connection banner,
    /// the messages section).
    static QString screenText(const QString &host, const QStringList &reasons) {
        const QString why = reasons.isEmpty() ? QStringLiteral("TLS handshake failed") : reasons.join(QStringLiteral("; "));
        return QStringLiteral("Secure connection to %1 failed: %2").arg(host, why);
    }

    /// "secure connection to HOST failed: <why>" for the log.
    static QString failureText(const QString &host, const QList<QSslError> &errors, const QString &fallback = {}) {
        QStringList reasons;
        for (const QSslError &error : errors)
            reasons << error.errorString();
        reasons.removeDuplicates();
        QString why = reasons.join(QStringLiteral("; "));
        if (why.isEmpty())
            why = fallback.isEmpty() ? QStringLiteral("TLS handshake failed") : fallback;
        return QStringLiteral("secure connection to %1 failed: %2").arg(host, why);
    }

private:
    QSslConfiguration m_configuration;
    QString m_extraCaFile;
    QString m_problem;
    int m_extraCertificates = 0;
};

} // namespace corvane
