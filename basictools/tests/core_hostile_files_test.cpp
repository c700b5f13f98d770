// Files in the place of the ones the programs expect: FIFOs, folders, devices, modules cut short.
// Every call here must come back (a blocking open would hang the test until its time-out) and
// answer "not there" or the reason.

#include "testsupport/ModuleFiles.h"
#include "basictools/DynamicLibrary.h"
#include "basictools/Log.h"
#include "basictools/platform/FileChecks.h"

#include "core_test_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace
{

using CoreTest::CoutCapture;
using CoreTest::TempDir;
using Veltrix::Platform::FileTypes;

// Makes a FIFO with no process at either end. A plain blocking open of it would wait for the other
// side, which is what the calls under test must avoid.
std::string MakeFifo(const TempDir& dir, const std::string& name)
{
    const std::string path = dir / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

// A copy of the probe module cut to `size` bytes.
std::string TruncatedModule(const TempDir& dir, const std::string& name, std::uintmax_t size)
{
    const std::string path = dir / name;
    // copy_file throws when the target exists, so the names used in one TempDir must differ. With
    // the original's own size the resize changes nothing and the copy stays whole.
    std::filesystem::copy_file(VELTRIX_CORE_PROBE_MODULE, path);
    std::filesystem::resize_file(path, size);
    return path;
}

TEST(CoreFileChecks, OnlyAcceptedFileTypesOpenForReading)
{
    TempDir dir;
    const std::string regular = dir / "regular.txt";
    CoreTest::WriteFile(regular, "text");
    const std::string fifo = MakeFifo(dir, "fifo");
    std::filesystem::create_directory(dir.Path() / "folder");
    struct Case
    {
        const char* name;
        std::string path;
        FileTypes types;
        bool opens;
    };
    // /dev/null appears twice with only the accepted types changed, while the FIFO is refused
    // under both: allowing character devices must not let other special files in.
    const Case cases[] = {
        {"regular file", regular, FileTypes::RegularOnly, true},
        {"FIFO without writer", fifo, FileTypes::RegularOnly, false},
        {"FIFO, devices allowed", fifo, FileTypes::RegularOrCharacterDevice, false},
        {"folder", dir / "folder", FileTypes::RegularOnly, false},
        {"character device", "/dev/null", FileTypes::RegularOnly, false},
        {"character device allowed", "/dev/null", FileTypes::RegularOrCharacterDevice, true},
        {"missing", dir / "missing", FileTypes::RegularOnly, false},
        {"empty name", "", FileTypes::RegularOnly, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int fd = Veltrix::Platform::OpenFileForReading(c.path.c_str(), c.types);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0)
        {
            // A non-blocking open is what returns at once on a FIFO, but the flag must not stay on
            // the descriptor handed out, or later reads could come back with EAGAIN.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the descriptor answered blocks again";
            // Close-on-exec keeps the descriptor from passing into programs this process starts.
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        }
        else
        {
            EXPECT_EQ(errno, ENOENT) << "every refusal reads as not found";
        }
        EXPECT_EQ(Veltrix::Platform::IsReadableFile(c.path.c_str(), c.types), c.opens);
    }

    char text[5] = {};
    const int fd = Veltrix::Platform::OpenFileForReading(regular.c_str());
    ASSERT_GE(fd, 0);
    // Four bytes into a zeroed array of five leave the terminator that EXPECT_STREQ needs.
    EXPECT_EQ(::read(fd, text, 4), 4);
    EXPECT_STREQ(text, "text");
    ::close(fd);
}

TEST(CoreFileChecks, WriteTargetsAreNothingYetARegularFileOrAnAllowedDevice)
{
    TempDir dir;
    const std::string regular = dir / "regular.log";
    CoreTest::WriteFile(regular, "old");
    const std::string fifo = MakeFifo(dir, "fifo.log");
    const std::string readFifo = MakeFifo(dir, "read-fifo.log");
    // A FIFO that has a reader accepts a non-blocking open for writing: the type must refuse it.
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader stays open until the end of the test; without it the FIFO would refuse a
    // non-blocking writer by itself and the case would not exercise the type check.
    ASSERT_GE(reader, 0);
    std::filesystem::create_directory(dir.Path() / "folder.log");
    struct Case
    {
        const char* name;
        std::string path;
        FileTypes types;
        bool writable;
    };
    // The answer covers the kind of thing at the path, not whether an open will succeed: a name in
    // a missing folder counts as writable because nothing is there yet.
    const Case cases[] = {
        {"nothing there yet", dir / "new.log", FileTypes::RegularOnly, true},
        {"regular file", regular, FileTypes::RegularOnly, true},
        {"FIFO without reader", fifo, FileTypes::RegularOrCharacterDevice, false},
        {"FIFO with a reader", readFifo, FileTypes::RegularOrCharacterDevice, false},
        {"folder", dir / "folder.log", FileTypes::RegularOrCharacterDevice, false},
        {"/dev/null allowed", "/dev/null", FileTypes::RegularOrCharacterDevice, true},
        {"/dev/null not allowed", "/dev/null", FileTypes::RegularOnly, false},
        {"missing folder", dir / "no/such/x.log", FileTypes::RegularOnly, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Veltrix::Platform::IsWritableFileTarget(c.path.c_str(), c.types), c.writable);
    }
    EXPECT_EQ(CoreTest::ReadFile(regular), "old") << "checking writes nothing";
    EXPECT_FALSE(std::filesystem::exists(dir / "new.log")) << "checking creates nothing";
    ::close(reader);
}

TEST(CoreFileChecks, ModulesCutShortOrOfAnotherTypeAreRefusedWithTheReason)
{
    TempDir dir;
    const auto size = std::filesystem::file_size(VELTRIX_CORE_PROBE_MODULE);
    // resize_file lengthens a file that is smaller than the size asked for, so the fixed cuts of
    // 100, 20 and 4 bytes need a larger module.
    ASSERT_GT(size, 4096u);
    const std::string whole = TruncatedModule(dir, "whole.so", size);
    const std::string garbage = dir / "garbage.so";
    CoreTest::WriteFile(garbage, std::string(4096, 'x'));
    std::filesystem::create_directory(dir.Path() / "folder.so");
    struct Case
    {
        const char* name;
        std::string path;
        const char* reason;  // "" for a module the loader may map
    };
    // The cuts go down through the layout: 100 bytes hold the 64-byte header of a 64-bit ELF file
    // but not a whole 56-byte program header after it, 20 end inside the header, and 4 hold just
    // the signature.
    const Case cases[] = {
        {"whole module", whole, ""},
        {"cut to 40%", TruncatedModule(dir, "forty.so", Veltrix::TestSupport::LoadedSegmentsEnd(VELTRIX_CORE_PROBE_MODULE) * 4 / 10), "truncated file: segment "},
        {"cut in the program headers", TruncatedModule(dir, "headers.so", 100), "truncated file: the program headers"},
        {"cut in the ELF header", TruncatedModule(dir, "ident.so", 20), "truncated ELF header"},
        {"signature only", TruncatedModule(dir, "magic.so", 4), "not an ELF shared object"},
        {"not ELF", garbage, "not an ELF shared object"},
        {"FIFO", MakeFifo(dir, "fifo.so"), "not a regular file"},
        {"folder", dir / "folder.so", "not a regular file"},
        {"missing", dir / "missing.so", "No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string reason = Veltrix::Platform::CheckLoadableModule(c.path.c_str());
        // An empty prefix matches at position 0 of any text, so the accepted module needs an exact
        // comparison or a wrong refusal would pass.
        if (c.reason[0] == '\0')
            EXPECT_EQ(reason, "");
        else
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

TEST(CoreFileChecks, DynamicLibraryRefusesAModuleCutShortInsteadOfDyingInTheLoader)
{
    TempDir dir;
    const auto size = std::filesystem::file_size(VELTRIX_CORE_PROBE_MODULE);
    // The cut is measured from the end of the loaded segments and not from size: debug data behind
    // them can be so large that 40% of the file would still hold every segment.
    const std::string cut = TruncatedModule(dir, "cut.so", Veltrix::TestSupport::LoadedSegmentsEnd(VELTRIX_CORE_PROBE_MODULE) * 4 / 10);
    const std::string fifo = MakeFifo(dir, "fifo.so");

    DynamicLibrary library;
    // Touching a mapped page beyond the end of a file raises SIGBUS, so a short module has to be
    // refused before dlopen maps it.
    EXPECT_FALSE(library.Load(cut.c_str()));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetError().rfind(cut + ": truncated file: segment ", 0), 0u) << library.GetError();

    EXPECT_FALSE(library.Load(fifo.c_str()));
    EXPECT_EQ(library.GetError(), fifo + ": not a regular file");

    const std::string whole = TruncatedModule(dir, "whole.so", size);
    EXPECT_TRUE(library.Load(whole.c_str())) << library.GetError();
}

TEST(CoreFileChecks, ClosedStandardDescriptorsGetDevNull)
{
    // In a child: this test program's own descriptors stay as they are.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes no gtest assertions, since their results would stay in its own copy of the
    // process; it counts failures and hands them over as its exit status.
    if (child == 0)
    {
        ::close(0);
        ::close(1);
        ::close(2);
        Veltrix::Platform::ReopenClosedStandardDescriptors();
        int failures = 0;
        for (int fd = 0; fd <= 2; ++fd)
        {
            // readlink writes no terminator: the zeroed array and the size less one supply it.
            char target[64] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || std::string(target) != "/dev/null")
                ++failures;
        }
        // open takes the lowest free number, so a result of 3 or more shows that 0, 1 and 2 are
        // occupied.
        const int next = ::open("/dev/zero", O_RDONLY);
        if (next <= 2)
            ++failures;  // a file opened now must not become a standard descriptor
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this comes first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- The logger's files --------------------------------------------------------------------

class CoreLogFiles : public ::testing::Test
{
protected:
    // The logger is one object for the whole process; releasing it on both sides keeps a
    // configuration from reaching the next test.
    void SetUp() override { CLog::ReleaseInstance(); }
    void TearDown() override { CLog::ReleaseInstance(); }
    TempDir m_dir;
};

TEST_F(CoreLogFiles, AFifoAsLogConfIsNotFound)
{
    const std::string fifo = MakeFifo(m_dir, "log.conf");
    CoutCapture capture;
    CLog::GetInstance()->Init(fifo);
    EXPECT_EQ(capture.Text(), "Conf file " + fifo + " not found.\n");
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("init", kLogAssert));
}

TEST_F(CoreLogFiles, AFifoAsOutputFileIsNeverOpenedButDevNullIs)
{
    const std::string fifo = MakeFifo(m_dir, "app.log");
    {
        CoutCapture capture;
        CoreTest::InitLoggerWith(m_dir, "OutputFile " + fifo + "\nExtendedFilename 0\ninit info\n");
        // The FIFO is refused as a target, so the configuration reads as having no file output and
        // no redirection note is printed.
        EXPECT_FALSE(CLog::GetInstance()->GetConfig().fileOutput);
        EXPECT_EQ(capture.Text().find("#### Redirect stdout to file"), std::string::npos) << capture.Text();
    }
    {
        CoutCapture capture;
        CoreTest::InitLoggerWith(m_dir, "OutputFile /dev/null\nExtendedFilename 0\ninit info\n");
        EXPECT_TRUE(CLog::GetInstance()->GetConfig().fileOutput);
        EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), "/dev/null");
        CLog::ReleaseInstance();
    }
    // A rotation counter file that is a FIFO is neither read nor written: the count starts at 0.
    MakeFifo(m_dir, "rot_N.log");
    {
        CoutCapture capture;
        CoreTest::InitLoggerWith(m_dir, "OutputFile " + (m_dir / "rot.log") + "\nLogRotate 3\n");
        // LogRotate 3 puts the count into the name before the extension. With no usable counter
        // the first name, rot_0.log, is taken.
        EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), m_dir / "rot_0.log");
        CLog::ReleaseInstance();
    }
}

} // namespace
