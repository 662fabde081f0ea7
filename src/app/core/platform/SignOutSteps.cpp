/*
 * Holds the steps services register for sign-out in a map whose keys only grow, so walking it
 * gives the order of registration. addSignOutStep ties a step's stay to the entry being built.
 */
#include "core/platform/SignOutSteps.h"

#include <algorithm>

namespace corvane {

quint64 SignOutSteps::add(Step step) {
    const quint64 key = m_nextKey++;
    m_steps.emplace(key, std::move(step));
    return key;
}

void SignOutSteps::remove(quint64 key) { m_steps.erase(key); }

std::vector<SignOutSteps::Step> SignOutSteps::ordered() const {
    std::vector<Step> steps;
    for (const auto &[key, step] : m_steps)
        steps.push_back(step);
    // Stability matters: orders 2, 1, 2 become 1, 2, 2 with both 2s still in the order they were
    // added.
    std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.order < b.order; });
    return steps;
}

void addSignOutStep(Ref &ref, SignOutSteps::Step step) {
    const std::shared_ptr<SignOutSteps> steps = ref.read(signOutStepsProvider);
    const quint64 key = steps->add(std::move(step));
    // The weak pointer keeps this callback from holding the registry alive; once the registry is
    // gone there is nothing to remove.
    ref.onDispose([weak = std::weak_ptr<SignOutSteps>(steps), key] {
        if (const auto live = weak.lock())
            live->remove(key);
    });
}

} // namespace corvane
