// The module path seen from inside a shared library. Needs the probe module
// (tests/module/core_module_probe.cpp) built beside the tests; its path comes in as
// VELTRIX_CORE_PROBE_MODULE.

#include "basictools/DynamicLibrary.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#ifdef VELTRIX_CORE_PROBE_MODULE

namespace
{

using TextFn = const char* (*)();

TEST(CoreModulePath, InsideASharedLibraryTheModuleIsThatLibrary)
{
    char real[PATH_MAX + 1] = {};
    ASSERT_NE(realpath(VELTRIX_CORE_PROBE_MODULE, real), nullptr) << VELTRIX_CORE_PROBE_MODULE;

    DynamicLibrary probe;
    ASSERT_TRUE(probe.Load(VELTRIX_CORE_PROBE_MODULE)) << probe.GetError();
    auto modulePath = reinterpret_cast<TextFn>(probe.Symbol("core_probe_module_path"));
    auto productName = reinterpret_cast<TextFn>(probe.Symbol("core_probe_product_name"));
    auto firstFolder = reinterpret_cast<TextFn>(probe.Symbol("core_probe_first_folder"));
    ASSERT_NE(modulePath, nullptr);
    ASSERT_NE(productName, nullptr);
    ASSERT_NE(firstFolder, nullptr);

    EXPECT_EQ(std::string(modulePath()), real);
    EXPECT_NE(std::string(modulePath()), Veltrix::GetDyLibFullPath()) << "the program sees itself";
    EXPECT_EQ(std::string(productName()), Veltrix::RemoveExtension(Veltrix::GetFileName(real)));
    EXPECT_EQ(std::string(firstFolder()), Veltrix::GetParentFolder(real) + "/");
    // The module has its own singletons: the program's resources know the program.
    EXPECT_EQ(Veltrix::Resources::GetInstance()->GetProductName(),
              Veltrix::RemoveExtension(Veltrix::GetFileName(Veltrix::GetDyLibFullPath())));
    Veltrix::Resources::ReleaseInstance();
}

} // namespace

#endif
