#pragma once
// Whether a process id still names a live process of ours (zombies count as gone).

#include <sys/types.h>

namespace Veltrix::TestSupport::Testing {

bool ProcessExists(pid_t pid);

} // namespace Veltrix::TestSupport::Testing
