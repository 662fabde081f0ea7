#pragma once
// The desktop portal's colour-scheme preference over D-Bus (see
// SystemColorScheme.h).

#include "shared/theme/SystemColorScheme.h"

#include <QDBusVariant>

namespace corvane {

class PortalColorScheme : public SystemColorScheme {
    Q_OBJECT
public:
    PortalColorScheme();
    Scheme scheme() const override { return m_scheme; }

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(Scheme scheme);

    Scheme m_scheme = Scheme::unknown;
};

} // namespace corvane
