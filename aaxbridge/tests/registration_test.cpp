// Registration through the ACF entry points and the libraries' exported symbols.

#include "BridgeTestSupport.h"

#include <array>
#include <cstdio>
#include <set>

namespace
{
// Checks what a host sees of the bridge library: its exported symbols, the description it
// registers, and how registration copes with refusals. The export test reads the symbol table with
// nm and needs no loading. The others copy the library into an install tree, load and register it
// through the test host, then compare the recorded calls, properties, names, assertions or log
// text. Registration has to come first, since the description is filled by it.
std::set<std::string> ExportedFunctions(const std::string& library)
{
    std::set<std::string> names;
    // Asks for dynamic symbols only and leaves out the ones the library merely imports. The quotes
    // keep a path with spaces in one piece.
    FILE* pipe = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    // An empty set can't equal the expected names, so a failed start of nm fails the test instead
    // of passing unnoticed.
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        // Each scan width below is one less than its buffer, leaving room for the terminator.
        char address[64], type[8], name[900];
        // Keeps text, weak and indirect-function symbols and drops plain data. A line such as
        // "0000000000001120 T ACFStartup" is kept, while the same line with type D is not.
        if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3 && std::string("TtWwVvi").find(type[0]) != std::string::npos)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}
} // namespace

TEST(BridgeExports, OnlyTheACFEntryPoints)
{
    const std::set<std::string> acf = {"ACFCanUnloadNow", "ACFGetClassFactory", "ACFGetSDKVersion", "ACFRegisterComponent",
                                       "ACFRegisterPlugin", "ACFShutdown", "ACFStartup"};
    EXPECT_EQ(ExportedFunctions(AAXBRIDGE_RELEASE_LIBRARY), acf);
    std::set<std::string> test = acf;
    // The hook belongs to the test library alone. The exact comparison above fails if it is ever
    // exported from the release library.
    test.insert("AAXBridgeTest_SetSearchRoots");
    EXPECT_EQ(ExportedFunctions(AAXBRIDGE_TESTFAKE_LIBRARY), test);
}

TEST(BridgeRegistration, DescribesOneInstrumentEffect)
{
    InstallTree tree(AAXBRIDGE_RELEASE_LIBRARY);
    AAXTestLibrary host;
    ASSERT_TRUE(host.Load(tree.library.string())) << host.Error();
    ASSERT_EQ(host.Register(), AAX_SUCCESS);
    const AAXTestDescription& d = host.Description();
    EXPECT_TRUE(d.effectAdded);
    EXPECT_EQ(d.effectID, "com.veltrix.aax.sylvandorzephorins");
    EXPECT_EQ(d.effectName, "Sylvandor ZEPHORINS");
    EXPECT_EQ(d.categories, std::vector<std::uint32_t>{0x800u});
    EXPECT_EQ(d.procs.size(), 2u);
    EXPECT_NE(d.procs.count(kAAX_ProcPtrID_Create_EffectParameters), 0u);
    EXPECT_NE(d.procs.count(kAAX_ProcPtrID_Create_EffectGUI), 0u);
    EXPECT_NE(d.processProc, nullptr);
    EXPECT_EQ(d.manufacturer, "Veltrix");
    EXPECT_EQ(d.packageName, "Sylvandor ZEPHORINS");
    EXPECT_EQ(d.packageVersion, 1u);

    // Compared as a whole and in order, so a missing, extra or moved field call fails.
    const std::vector<std::string> expectedFields = {
        "AddAudioIn(5)", "AddAudioOut(6)", "AddPrivateData(7,8,0)", "AddPrivateData(9,8,0)", "AddAudioBufferLength(8)",
        "AddMIDINode(2,0,Sylvandor ZEPHORINS,65535)", "AddMIDINode(3,1,Sylvandor ZEPHORINS,65535)",
        "AddMIDINode(4,3,Sylvandor ZEPHORINS,65535)", "AddSampleRate(1)", "AddDataInPort(0,4,1)",
        "AddPrivateData(10,8,0)"};
    std::vector<std::string> fieldCalls;
    // rfind with position 0 tests for a prefix. Other recorded calls, such as
    // AddProcessProc_Native, are dropped here and the process procedure is looked up separately
    // below.
    for (const std::string& call : d.calls)
        if (call.rfind("AddAudio", 0) == 0 || call.rfind("AddPrivate", 0) == 0 || call.rfind("AddMIDI", 0) == 0 ||
            call.rfind("AddSample", 0) == 0 || call.rfind("AddDataIn", 0) == 0)
            fieldCalls.push_back(call);
    EXPECT_EQ(fieldCalls, expectedFields);

    // Pairs of property id and value, also in order of the calls. The four-character codes keep
    // their value in the signed cast because ASCII leaves the top bit clear: 'SZph' is 0x535A7068,
    // or 1398435944.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expectedProperties = {
        {11, static_cast<std::int32_t>(AAX_FourCC("Vltx"))}, {12, static_cast<std::int32_t>(AAX_FourCC("SZph"))},
        {60, 1}, {151, 0}, {51, 0x10002}, {52, 0x10002}, {13, static_cast<std::int32_t>(AAX_FourCC("SZph"))},
        {116, 0}, {58, 0x7FFFFFFF}};
    EXPECT_EQ(d.properties, expectedProperties);
    EXPECT_NE(std::find(d.calls.begin(), d.calls.end(), "AddProcessProc_Native(proc,null,null)"), d.calls.end());
    EXPECT_TRUE(host.Assertions().empty());
    std::uint64_t version = 0;
    auto getVersion = reinterpret_cast<ACFGetSDKVersionProc>(host.Symbol("ACFGetSDKVersion"));
    ASSERT_NE(getVersion, nullptr);
    EXPECT_EQ(getVersion(&version), AAX_SUCCESS);
    EXPECT_EQ(version, kAAXKitVersion);
    EXPECT_EQ(host.CanUnloadNow(), AAX_SUCCESS);
}

TEST(BridgeRegistration, RefusedDescriptorsAndFailingCalls)
{
    struct Case
    {
        const char* what;
        // The three flags refuse the effect descriptor, the component descriptor and the property
        // map, in that order; the list names calls that fail.
        AAXTestRegistrationFaults faults;
        AAX_Result result;
        // The exact list, so the number of assertions counts as well as their text.
        std::vector<std::string> assertions;
        bool effectAdded;
    };
    // A refused descriptor ends registration with an error and no assertion. A refused property
    // map or MIDI node only asserts, and registration still succeeds: three nodes are added, so
    // three assertions are expected. A refused AddEffect both asserts and returns its error.
    const Case cases[] = {
        {"no effect descriptor", {true, false, false, {}}, AAX_ERROR_NULL_OBJECT, {}, false},
        {"no component descriptor", {false, true, false, {}}, AAX_ERROR_NULL_OBJECT, {}, false},
        {"no property map", {false, false, true, {}}, AAX_SUCCESS, {"err == AAX_SUCCESS"}, true},
        {"MIDI nodes refused", {false, false, false, {"AddMIDINode"}}, AAX_SUCCESS,
         {"err == AAX_SUCCESS", "err == AAX_SUCCESS", "err == AAX_SUCCESS"}, true},
        {"effect refused", {false, false, false, {"AddEffect"}}, AAX_ERROR_INVALID_ARGUMENT, {"result == AAX_SUCCESS"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row gets a newly loaded library and host, so nothing recorded for one row reaches
        // the next.
        InstallTree tree(AAXBRIDGE_RELEASE_LIBRARY);
        AAXTestLibrary host;
        ASSERT_TRUE(host.Load(tree.library.string()));
        EXPECT_EQ(host.Register(c.faults), c.result);
        const AAXTestDescription& d = host.Description();
        EXPECT_EQ(host.Assertions(), c.assertions);
        EXPECT_EQ(d.effectAdded, c.effectAdded);
        // Always set, whatever failed.
        EXPECT_EQ(d.manufacturer, "Veltrix");
        EXPECT_EQ(d.packageName, "Sylvandor ZEPHORINS");
        EXPECT_EQ(d.packageVersion, 1u);
        if (c.faults.failingCalls == std::vector<std::string>{"AddMIDINode"})
        {
            // Nine is the full count of the property list in DescribesOneInstrumentEffect.
            EXPECT_EQ(d.properties.size(), 9u);  // the steps after the refused calls still ran
        }
    }
}

TEST(BridgeRegistration, LogsTheRegistration)
{
    InstallTree tree(AAXBRIDGE_RELEASE_LIBRARY);
    AAXTestLibrary host;
    ASSERT_TRUE(host.Load(tree.library.string()));
    ASSERT_EQ(host.Register(), AAX_SUCCESS);
    const std::string log = tree.Log();
    // The padding after "info" is part of the log's column layout, so a change of that layout
    // fails here too.
    EXPECT_NE(log.find("| description | info    | GetEffectDescriptions"), std::string::npos) << log;
    EXPECT_NE(log.find("| description | info    | Private data added"), std::string::npos);
}
