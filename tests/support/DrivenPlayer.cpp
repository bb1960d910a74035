#include "tests/support/DrivenPlayer.h"

#include <vector>

namespace {

// The controls are found through the desktop's accessibility, on a bus of the
// session's own; every launch gets the probe.
std::vector<std::string> SessionSteps(const TimeChangeProbe& probe)
{
    std::vector<std::string> steps = {"window-manager", "bus", "accessibility"};
    for (const std::string& variable : probe.Environment())
        steps.insert(steps.end(), {"env", variable});
    return steps;
}

} // namespace

DrivenPlayer::DrivenPlayer(const std::string& folder)
    : m_probe(QUORVANE_TIMECHANGE_PROBE, folder + "/time-changes"),
      m_session(folder + "/session", SessionSteps(m_probe))
{
}

bool DrivenPlayer::TypeInto(const std::string& box, const std::string& text)
{
    std::vector<std::string> steps{"click-on", box, "key", "ctrl+a", "key", "BackSpace"};
    if (!text.empty())
        steps.insert(steps.end(), {"type", text});
    return m_session.Drive(steps);
}
