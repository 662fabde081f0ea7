#pragma once
// The steps sign-out runs before it discards the user's entries. A service
// that has something to stop registers its step while its entry is built
// (addSignOutStep in its factory), so sign-out needs to know no service and
// never builds one just to stop it.

#include "core/platform/Container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace corvane {

class SignOutSteps {
public:
    struct Step {
        int order = 0;        ///< lowest first: 1 the real-time channel, 2 telephony, 3 push
        QString failureText;  ///< logged before the failure's message
        std::function<QCoro::Task<>()> run;
    };

    /// Adds a step; it stays until remove(returned key).
    quint64 add(Step step);
    void remove(quint64 key);
    /// The steps by order (steps of one order as they were added).
    std::vector<Step> ordered() const;

private:
    std::map<quint64, Step> m_steps;
    quint64 m_nextKey = 1;
};

inline const Provider<SignOutSteps> signOutStepsProvider{
    QStringLiteral("signOutStepsProvider"), [](Ref &) { return std::make_shared<SignOutSteps>(); }};

/// Registers `step` for as long as the entry being built lives.
void addSignOutStep(Ref &ref, SignOutSteps::Step step);

} // namespace corvane
