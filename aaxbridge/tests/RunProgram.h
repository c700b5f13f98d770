#pragma once
// Runs a program (looked up on PATH when the name has no slash) with its arguments and waits for
// it, for the bridge's tests that drive separate processes.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// `all` is the program followed by its arguments; answers its exit code (-1: no exit).
inline int RunProgram(std::vector<std::string> all)
{
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
