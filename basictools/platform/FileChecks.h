#pragma once

// Opening the files that the user or a damaged disk hands to the programs (log.conf, the log
// file, the preferences, plug-in modules) without ever blocking and without mapping a file the
// loader would fault on.
//
// These functions are compiled once, into their own library, for both deliverables and for the
// VST3 hosting kit: the kit loads modules in both and has no foundation library of its own.
// Threads: any; they keep no state.

#include <string>

namespace Veltrix::Platform
{

// Which file types a caller accepts besides a regular file.
enum class FileTypes
{
    RegularOnly,
    RegularOrCharacterDevice  // e.g. /dev/null as a log file
};

// Opens an existing file for reading only when it is a regular file (or an accepted device).
// The open itself cannot block (a FIFO or a device node is opened with O_NONBLOCK and looked at
// with fstat before anything is read); the descriptor answered is blocking again, close-on-exec.
// -1 with errno set otherwise: ENOENT also for a file of another type (a FIFO, a folder, a
// socket), which callers report as "not found".
int OpenFileForReading(const char* path, FileTypes types = FileTypes::RegularOnly);

// Whether OpenFileForReading would open the file (it is opened and closed again).
bool IsReadableFile(const char* path, FileTypes types = FileTypes::RegularOnly);

// Whether a file may be created or replaced at path by a plain open for writing: nothing is
// there yet, or a regular file (or an accepted device) that opens for writing without blocking.
// Callers check this just before their own stream opens the path, so that a FIFO planted there
// is never opened.
bool IsWritableFileTarget(const char* path, FileTypes types = FileTypes::RegularOnly);

// Why the shared object at path cannot be handed to the system loader, or the empty text when it
// can: it opens as a regular file, carries the ELF signature, and every segment its program
// headers name (offset + file size) lies within the file. A file cut short (an interrupted copy)
// would otherwise be mapped past its end and kill the process with SIGBUS inside the loader.
std::string CheckLoadableModule(const char* path);

// Gives every closed standard descriptor (0, 1, 2) /dev/null, so that the first files the process
// opens cannot become its standard input or output. Call first thing in main.
void ReopenClosedStandardDescriptors();

} // namespace Veltrix::Platform
