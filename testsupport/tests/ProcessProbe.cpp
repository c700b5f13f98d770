/*
 * Tells whether a process id still names a running process, first by probing it with signal 0 and
 * then by reading its state letter from /proc.
 */
#include "testsupport/tests/ProcessProbe.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

namespace Veltrix::TestSupport::Testing {

bool ProcessExists(pid_t pid)
{
    // For kill, zero and negative ids address process groups, so they must not reach it.
    if (pid <= 0)
        return false;
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    // "<pid> (<comm>) <state> ...": an unreaped zombie is no longer running.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The command name may itself contain ')', so the last one ends it; the state letter follows
    // after one space.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

} // namespace Veltrix::TestSupport::Testing
