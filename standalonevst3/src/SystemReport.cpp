/*
 * Collects facts about the machine and the user's folders into one text of labelled lines.
 * BuildSystemReport appends them in a fixed order, taking most values from JUCE and the vendor and
 * memory size from the helpers here. Nothing is cached, so each call queries the system again.
 */
#include "standalonevst3/src/SystemReport.h"

#include <sys/sysinfo.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif
#include <cstring>

namespace Veltrix
{
namespace Standalone
{

namespace
{

// The twelve characters of the processor's identification leaf 0 (EBX, EDX, ECX).
juce::String CpuVendor()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // A result of 0 means that the leaf is not supported; the JUCE call at the end then answers
    // instead, as it does on other processors.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0)
    {
        // One byte more than the twelve characters, zeroed, so the text is terminated after the
        // three copies.
        char vendor[13] = {};
        std::memcpy(vendor, &ebx, 4);
        std::memcpy(vendor + 4, &edx, 4);
        std::memcpy(vendor + 8, &ecx, 4);
        return juce::String(vendor);
    }
#endif
    return juce::SystemStats::getCpuVendor();
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

} // namespace

long long ReportedMemoryMegabytes()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes; widening before the multiplication keeps the
    // product from overflowing where unsigned long has 32 bits.
    const unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    // Exactly 8 GiB gives 8192 + 1 = 8193. A successful query therefore answers at least 1, and 0
    // is left to mean failure.
    return static_cast<long long>(bytes / 1048576ull) + 1;
}

juce::String BuildSystemReport()
{
    using juce::File;
    using juce::SystemStats;
    juce::String report;
    // The flags ask for date, time and seconds, on a 12-hour clock.
    report << "Time and date: " << juce::Time::getCurrentTime().toString(true, true, true, false);
    report << "\nOperating system: " << SystemStats::getOperatingSystemName();
    report << "\nCPU vendor: " << CpuVendor();
    // This line ends with a newline and the next text starts with one, which leaves an empty line
    // between them.
    report << "\nCPU speed: " << SystemStats::getCpuSpeedInMegahertz() << "MHz\n";
    report << "\nNumber of CPUs: " << SystemStats::getNumCpus();
    report << "\nCPU has MMX: " << YesNo(SystemStats::hasMMX());
    report << "\nCPU has SSE: " << YesNo(SystemStats::hasSSE());
    report << "\nCPU has SSE2: " << YesNo(SystemStats::hasSSE2());
    report << "\nCPU has 3DNOW: " << YesNo(SystemStats::has3DNow());
    report << "\nMemory size: " << juce::String(ReportedMemoryMegabytes()) << "MB\n";
    // No leading newline here, because the memory line above already ended with one.
    report << "Current executable file: " << File::getSpecialLocation(File::currentExecutableFile).getFullPathName();
    report << "\nCurrent application file: "
           << File::getSpecialLocation(File::currentApplicationFile).getFullPathName();
    report << "\nUser home directory: " << File::getSpecialLocation(File::userHomeDirectory).getFullPathName();
    report << "\nUser documents directory: "
           << File::getSpecialLocation(File::userDocumentsDirectory).getFullPathName();
    report << "\nUser application data directory: "
           << File::getSpecialLocation(File::userApplicationDataDirectory).getFullPathName();
    report << "\nCommon application data directory: "
           << File::getSpecialLocation(File::commonApplicationDataDirectory).getFullPathName();
    report << "\nTemp directory: " << File::getSpecialLocation(File::tempDirectory).getFullPathName();
    report << "\n\n";
    return report;
}

} // namespace Standalone
} // namespace Veltrix
