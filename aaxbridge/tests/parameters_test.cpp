// Parameters, host updates, bypass mirroring, notifications and the instance's threads, through
// the test host and a test library of the bridge.

#include "BridgeTestSupport.h"

#include <cstring>
#include <thread>

// A read-only parameter is left out, but the others keep the plug-in's index as their ID: with B
// hidden, A and C are "0" and "2", not "0" and "1". The master bypass comes first in the list,
// even when the plug-in has no parameters.
TEST(BridgeParameters, ExposureFollowsThePluginFlags)
{
    struct Case
    {
        const char* params;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"param=A|0.1|a\nparam=B|0.2|r\nparam=C|0.3|a\n", {"MasterBypassID", "0", "2"}},
        {"param=A|0.1|a\nparam=B|0.2|a\n", {"MasterBypassID", "0", "1"}},
        {"param=A|0.1|r\nparam=B|0.2|r\n", {"MasterBypassID"}},
        {"", {"MasterBypassID"}},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.params);
        InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY, std::to_string(row++));
        tree.InstallInResources(tree.Plugin(c.params));
        auto host = tree.Load();
        AAXTestInstance instance(*host);
        EXPECT_EQ(instance.ParameterIDs(), c.ids);
    }
}

TEST(BridgeParameters, DescribesTheParameters)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    // The second parameter has empty flags: without 'r' it is exposed, and without 'a' it is not
    // automatable.
    tree.InstallInResources(tree.Plugin("param=Cutoff|0.25|a\nparam=Fixed|0.5|\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    instance.OnDataModel([&] {
        AAX_IEffectParameters* p = instance.Parameters();
        std::string text;
        std::int32_t steps = 0, type = 0;
        bool automatable = false;
        EXPECT_EQ(p->GetParameterName("MasterBypassID", &text), AAX_SUCCESS);
        EXPECT_EQ(text, "Master Bypass");
        EXPECT_EQ(p->GetParameterValueString("MasterBypassID", &text, 32), AAX_SUCCESS);
        EXPECT_EQ(text, "bypass");
        EXPECT_EQ(p->GetParameterNumberOfSteps("MasterBypassID", &steps), AAX_SUCCESS);
        EXPECT_EQ(steps, 2);
        EXPECT_EQ(p->GetParameterType("MasterBypassID", &type), AAX_SUCCESS);
        EXPECT_EQ(type, AAX_eParameterType_Discrete);
        EXPECT_EQ(p->GetParameterName("0", &text), AAX_SUCCESS);
        EXPECT_EQ(text, "Cutoff");
        EXPECT_EQ(p->GetParameterValueString("0", &text, 32), AAX_SUCCESS);
        EXPECT_EQ(text, "0.25");
        EXPECT_EQ(p->GetParameterNumberOfSteps("0", &steps), AAX_SUCCESS);
        EXPECT_EQ(steps, 50);
        EXPECT_EQ(p->GetParameterIsAutomatable("0", &automatable), AAX_SUCCESS);
        EXPECT_TRUE(automatable);
        EXPECT_EQ(p->GetParameterIsAutomatable("1", &automatable), AAX_SUCCESS);
        EXPECT_FALSE(automatable);
        std::int32_t chunks = 0;
        AAX_CTypeID id = 1;
        EXPECT_EQ(p->GetNumberOfChunks(&chunks), AAX_SUCCESS);
        EXPECT_EQ(chunks, 2);
        EXPECT_EQ(p->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
        EXPECT_EQ(id, AAX_FourCC("elck"));
        EXPECT_EQ(p->GetChunkIDFromIndex(1, &id), AAX_SUCCESS);
        EXPECT_EQ(id, AAX_FourCC("SZph"));
        // There are two chunks, so index 2 is one past the end. The call must report the error and
        // also clear the ID: it still holds the second chunk's value from the call before, so the
        // 0 expected next can only have been written here.
        EXPECT_EQ(p->GetChunkIDFromIndex(2, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
        EXPECT_EQ(id, 0u);
    });
    const std::string log = tree.Log();
    EXPECT_NE(log.find("AAXBridge_Parameters::EffectInit Add Parameter id:0 name:Cutoff value:0.25 uid=0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("AAXBridge_Parameters::EffectInit Add Parameter id:1 name:Fixed value:0.5 uid=1"),
              std::string::npos);
}

// The mode depends on both stems. A mono input selects 0 for a mono output and 2 for a stereo one;
// with a stereo input the fake host must not be asked at all, whatever the output is.
TEST(BridgeParameters, MonoInputChoosesTheChannelMode)
{
    struct Case
    {
        const char* what;
        std::int32_t inStem, outStem;
        const char* journal;  // null: the plug-in's buses are left alone
    };
    const Case cases[] = {
        {"mono to mono", AAX_eStemFormat_Mono, AAX_eStemFormat_Mono, "SetChannelMode 0"},
        {"mono to stereo", AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo, "SetChannelMode 2"},
        {"stereo to stereo", AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, nullptr},
        {"stereo to mono", AAX_eStemFormat_Stereo, AAX_eStemFormat_Mono, nullptr},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY, std::to_string(row++));
        tree.InstallInResources(tree.Plugin("param=A|0.5|a\n"));
        auto host = tree.Load();
        AAXTestInstanceOptions options;
        options.inputStem = c.inStem;
        options.outputStem = c.outStem;
        {
            AAXTestInstance instance(*host, options);
        }
        const std::string journal = tree.Journal();
        // The bare operation name matches a call with any mode, so a second call or an unwanted
        // one fails here. The mode itself is checked separately below.
        EXPECT_EQ(CountOf(journal, "SetChannelMode"), c.journal != nullptr ? 1 : 0) << journal;
        if (c.journal != nullptr)
        {
            EXPECT_NE(journal.find(c.journal), std::string::npos);
        }
    }
}

// Three retitles cover three outcomes. Parameter 0 stays automatable and is renamed. Parameter 1
// is renamed, but its new 'a' flag is refused. Parameter 2 turns read-only, so its new name is not
// taken over.
TEST(BridgeParameters, NewTitlesRenameButKeepTheAutomatableState)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\nparam=B|0.5|\nparam=C|0.5|a\n"
                                        "retitle=0|Cutoff|a\nretitle=1|Level|a\nretitle=2|Hidden|r\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    // This notification drives the whole test: it reaches the fake host as SetOfflineMode(true),
    // which applies the retitles and reports them to the instance.
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);
    instance.OnDataModel([&] {
        AAX_IEffectParameters* p = instance.Parameters();
        std::string name;
        // Starts as true so that the false expected for parameter 1 has to come from the call.
        bool automatable = true;
        EXPECT_EQ(p->GetParameterName("0", &name), AAX_SUCCESS);
        EXPECT_EQ(name, "Cutoff");
        EXPECT_EQ(p->GetParameterName("1", &name), AAX_SUCCESS);
        EXPECT_EQ(name, "Level");
        EXPECT_EQ(p->GetParameterIsAutomatable("1", &automatable), AAX_SUCCESS);
        EXPECT_FALSE(automatable);  // the AAX state cannot change
        EXPECT_EQ(p->GetParameterName("2", &name), AAX_SUCCESS);
        EXPECT_EQ(name, "C");  // no longer readable: left as it was
    });
    const std::string log = tree.Log();
    EXPECT_NE(log.find("Can't change status of parameter Level from non automatable to automatable"), std::string::npos)
        << log;
    // Just parameter 1 goes from non-automatable to automatable. Parameter 2 goes the other way,
    // from 'a' to 'r', and must not log this message.
    EXPECT_EQ(CountOf(log, "Can't change status of parameter"), 1);
}

// The block must be zeroed up to the given size, whatever the field. Field 10 also receives the
// instance's address when the size has room for it; a size other than 8 raises an assertion there,
// yet the call still succeeds. No plug-in is installed, so none of this depends on one.
TEST(BridgeParameters, ResetFieldDataStaysWithinTheField)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const auto self = reinterpret_cast<std::uintptr_t>(instance.Parameters());
    const std::string wrongSize = "iDataSize == sizeof(AAXBridge_PrivateData)";
    struct Case
    {
        AAX_CFieldIndex field;
        std::uint32_t size;
        bool pointer;   // the instance's address in the first 8 bytes
        bool asserted;  // the private block is not 8 bytes
    };
    // For field 10, sizes 4 and 0 are too small for the address, so nothing but zeros is expected.
    // Size 12 holds the address in bytes 0 to 7 and zeros in bytes 8 to 11, and is still asserted.
    const Case cases[] = {
        {9, 8, false, false}, {7, 8, false, false}, {10, 8, true, false},
        {10, 4, false, true}, {10, 0, false, true}, {10, 12, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.field) + " " + std::to_string(c.size));
        // The buffer is larger than the biggest size in the table, 12, and its filler is not zero.
        // Cleared bytes and untouched bytes can therefore be told apart on both sides of the
        // field's end.
        std::vector<unsigned char> buffer(16, 0xAB);
        // The host collects assertions across calls, so they are cleared to leave just this row's
        // for the comparison at the end.
        host->ClearAssertions();
        EXPECT_EQ(instance.OnDataModel([&] { return instance.Parameters()->ResetFieldData(c.field, buffer.data(), c.size); }),
                  AAX_SUCCESS);
        std::size_t first = 0;
        if (c.pointer)
        {
            std::uintptr_t written = 0;
            std::memcpy(&written, buffer.data(), sizeof written);
            EXPECT_EQ(written, self);
            first = sizeof written;
        }
        // Starts after the address if one was written. At size 12 this covers bytes 8 to 11; at
        // size 4 it covers bytes 0 to 3.
        for (std::size_t i = first; i < c.size; ++i)
            EXPECT_EQ(buffer[i], 0) << i;
        for (std::size_t i = c.size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0xAB) << i;  // nothing written past the field
        EXPECT_EQ(host->Assertions(), c.asserted ? std::vector<std::string>{wrongSize} : std::vector<std::string>{});
    }
    EXPECT_NE(tree.Log().find("| info    | AAXBridge_Parameters::ResetFieldData"), std::string::npos);
}

TEST(BridgeParameters, HostUpdatesForwardedOnlyWhenTheyChangeTheValue)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\nparam=B|-1|a\nparam=C|0.2|r\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    struct Case
    {
        std::string id;
        double value;
        AAX_Result result;
        bool forwarded;
    };
    // The rows share one instance, so their order matters: each starts from the value the last one
    // left. Parameter 0 goes from 0.5 to 0.75, ignores a step of 5e-7, then goes to 0.25. A change
    // that is not forwarded still returns success; an ID that is not exposed or not known is an
    // error.
    const Case cases[] = {
        {"0", 0.75, AAX_SUCCESS, true},
        {"0", 0.75 + 5e-7, AAX_SUCCESS, false},  // within 1e-6 of the plug-in's value
        {"0", 0.25, AAX_SUCCESS, true},
        {"1", 0.5, AAX_SUCCESS, false},           // the plug-in's value is -1
        {"2", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, false},  // not exposed
        {"7", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, false},  // unknown
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id + " " + std::to_string(c.value));
        // The journal keeps growing over the rows, so the difference in counts shows what this row
        // added. The space after the ID ends it, so "1" would not match "10".
        const int before = CountOf(tree.Journal(), "SetParameterValue " + c.id + " ");
        host->ClearAssertions();
        EXPECT_EQ(instance.HostSetParameter(c.id, c.value), c.result);
        const std::string journal = tree.Journal();
        EXPECT_EQ(CountOf(journal, "SetParameterValue " + c.id + " ") - before, c.forwarded ? 1 : 0);
        if (c.result != AAX_SUCCESS)
        {
            // A rejected ID is also reported to the host as a failed assertion, beside the error
            // result.
            EXPECT_EQ(host->Assertions(), std::vector<std::string>{"result == 0"});
        }
    }
    // A forwarded change goes two ways: SetParameterValue for the controller side and
    // AddInputChange for the processor side.
    EXPECT_NE(tree.Journal().find("AddInputChange 0 0.25"), std::string::npos);
    const std::string log = tree.Log();
    EXPECT_NE(log.find("AAXBridge_Parameters::UpdateParameterNormalizedValue Update parameter A from 0.5 to 0.75"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("AAXBridge_Parameters::UpdateParameterNormalizedValue Update parameter A from 0.75 to 0.25"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(instance.ParameterValue("0"), 0.25);
}

TEST(BridgeParameters, HostUpdatesReachTheProcessorAtTheNextBlock)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const auto in = Constant(64, 0.5f);
    // The fake host computes input times Gain plus Offset: 0.5 * 1 + 0 = 0.5 here, and 0.5 * 1 +
    // 0.25 = 0.75 after the update. Checking the first sample shows that the change applies from
    // the start of the block.
    EXPECT_FLOAT_EQ(instance.Process({in, in}, 1)[0][0], 0.5f);
    instance.HostSetParameter("1", 0.25);
    EXPECT_FLOAT_EQ(instance.Process({in, in}, 1)[0][0], 0.75f);
}

// An edit goes from the plug-in to the host as automation, and the host answers with a parameter
// update. The bridge must recognise that update as an echo: it stores the value but does not send
// it back to the plug-in that made it.
TEST(BridgeParameters, EditorDragIsNotEchoedBackToThePlugin)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\nparam=B|0.5|a\nedit=0:0.2,0.4\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    instance.OpenView(AAX_eViewContainer_Type_NULL, nullptr);  // the editor drags parameter 0
    // The host's answers to the edits are queued. They must have run before the journal is read,
    // or the checks for zero calls would pass without testing anything.
    instance.DrainDataModel();
    const std::string journal = tree.Journal();
    EXPECT_EQ(CountOf(journal, "performEdit 0 "), 2);
    EXPECT_EQ(CountOf(journal, "SetParameterValue 0 "), 0);  // the host's echoes stayed in the bridge
    EXPECT_EQ(CountOf(journal, "AddInputChange 0 "), 0);
    EXPECT_DOUBLE_EQ(instance.ParameterValue("0"), 0.4);
    EXPECT_NE(tree.Log().find("Parameter 0 was changed from GUI: no need to process it."), std::string::npos);
    // Closing the view ends the scripted drag. The "release 0" in the list below comes from this,
    // so the list is compared after the close.
    instance.CloseView();
    const std::vector<std::string> expected = {"touch 0", "set 0 0.2", "set 0 0.4", "release 0"};
    EXPECT_EQ(instance.AutomationCalls(), expected);
    // After the drag host changes are forwarded again.
    instance.HostSetParameter("0", 0.9);
    EXPECT_EQ(CountOf(tree.Journal(), "SetParameterValue 0 0.9"), 1);
}

TEST(BridgeParameters, MasterBypassMirrorsThePluginBypassBothWays)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    // The bypass line names parameter 2 as the plug-in's own bypass, the one tied to
    // MasterBypassID.
    tree.InstallInResources(tree.Plugin("bypass=2\nparam=A|0.5|a\nparam=B|0.5|a\nparam=Bypass|0|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    instance.HostSetParameter("MasterBypassID", 1.0);
    instance.DrainDataModel();
    // Exactly one call on each path: the plug-in's bypass follows the master, and the mirrored
    // value does not bounce back as a second change.
    EXPECT_EQ(CountOf(tree.Journal(), "SetParameterValue 2 1"), 1);
    EXPECT_EQ(CountOf(tree.Journal(), "AddInputChange 2 1"), 1);

    // Now the other direction. The master was left at 1 above, so reading 0 from it shows that it
    // followed the plug-in's parameter.
    instance.HostSetParameter("2", 0.0);
    instance.DrainDataModel();
    EXPECT_DOUBLE_EQ(instance.ParameterValue("MasterBypassID"), 0.0);
    EXPECT_DOUBLE_EQ(instance.ParameterValue("2"), 0.0);
}

TEST(BridgeParameters, OfflineNotificationsReachThePlugin)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const std::int32_t on = 1;
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_PreviewState, &on, 4), AAX_SUCCESS);  // no PreviewID: ignored
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_PreviewState, nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(instance.Notify(AAX_FourCC("zzzz"), nullptr, 0), AAX_SUCCESS);
    const std::string journal = tree.Journal();
    const auto offline = journal.find("SetOfflineMode 1");
    ASSERT_NE(offline, std::string::npos);
    // The search starts at the entering call, so leaving offline mode must come after it.
    EXPECT_NE(journal.find("SetOfflineMode 0", offline), std::string::npos);
    // The total of two shows that the preview notifications and the unknown one return success
    // without switching the mode.
    EXPECT_EQ(CountOf(journal, "SetOfflineMode"), 2);
}

TEST(BridgeParameters, PluginTimerRunsOnTheInstanceThread)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\n"));
    auto host = tree.Load();
    {
        AAXTestInstance instance(*host);
        // Gives the plug-in's timer time to tick. The tick count is journalled when the plug-in
        // quits, so the instance has to be destroyed before the journal is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::string journal = tree.Journal();
    const auto quit = journal.find("Quit timerTicks=");
    ASSERT_NE(quit, std::string::npos);
    // 16 is the length of "Quit timerTicks=", so the number starts there; stoi stops at the first
    // character that is not a digit.
    EXPECT_GE(std::stoi(journal.substr(quit + 16)), 3);
    EXPECT_NE(journal.find("timerOnOtherThread=0"), std::string::npos);
    EXPECT_NE(journal.find("Setup rate=48000"), std::string::npos);
    // With the instance gone, the library must agree to be unloaded.
    EXPECT_EQ(host->CanUnloadNow(), AAX_SUCCESS);
}

TEST(BridgeParameters, ExceptionsStayInsideTheBridge)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\nthrow=SetParameterValue\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    // The fake host throws std::runtime_error. The bridge must turn it into a result code and log
    // its text, because an exception must not reach the host.
    EXPECT_EQ(instance.HostSetParameter("0", 0.9), AAX_ERROR_UNKNOWN_EXCEPTION);
    EXPECT_NE(tree.Log().find("scripted failure in SetParameterValue"), std::string::npos);
    // The instance still works after the failure. This plug-in file names no bypass parameter, so
    // the master bypass has nothing to forward and does not run into the scripted exception.
    EXPECT_EQ(instance.HostSetParameter("MasterBypassID", 1.0), AAX_SUCCESS);
}

TEST(BridgeParameters, FailingInitLeavesAUsableInstance)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\nthrow=Init\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    // Parameter A is in the plug-in file but is not added once Init has failed. The master bypass
    // belongs to the bridge and remains.
    EXPECT_EQ(instance.ParameterIDs(), std::vector<std::string>{"MasterBypassID"});
    EXPECT_NE(tree.Log().find("scripted failure in Init"), std::string::npos);
}
