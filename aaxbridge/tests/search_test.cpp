// Where the bridge finds the plug-in file, and the identity check of the plug-in it loads.

#include "BridgeTestSupport.h"

// Checks which plug-in file the bridge picks and whether it then accepts the plug-in. Each test
// writes scripted plug-in files into an install tree, loads the library and creates an instance,
// then reads the outcome from the parameter list, the log and, for the identity check, the
// journal. A bridge left without a plug-in still has its own MasterBypassID parameter, which is
// how refusal and absence are recognised. Where lines written at destruction are checked, the
// instance is scoped so that it is gone before the log is read.
TEST(BridgeSearch, OrderOfThePlaces)
{
    // Places: r resource folder, a root 1 (/usr/local/lib's part), b root 2, h home.
    struct Case
    {
        // Each letter puts one plug-in file in that place.
        const char* places;
        char chosen;                     // 0: none
        // The resource folder never appears here, even when it is empty, because the map of paths
        // below has no entry for it.
        std::vector<std::string> missed;  // places warned as not found
    };
    // The search stops at the first hit. For "bh" the bridge warns about a, takes b and never
    // reaches h, so h is not listed as missed.
    const Case cases[] = {
        {"rab", 'r', {}},
        {"ab", 'a', {}},
        {"b", 'b', {"a"}},
        {"bh", 'b', {"a"}},
        {"h", 'h', {"a", "b"}},
        {"", 0, {"a", "b", "h"}},
    };
    for (const char* library : {AAXBRIDGE_TESTFAKE_LIBRARY, AAXBRIDGE_TESTFAKE_VST2_LIBRARY})
    {
        // Compared as a string, since comparing the two char pointers would not compare their
        // text.
        const bool vst2 = std::string(library) == AAXBRIDGE_TESTFAKE_VST2_LIBRARY;
        const std::string ext = vst2 ? "so" : "vst3";
        const std::string sub = vst2 ? "vst" : "vst3";
        int row = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(library) + " " + c.places);
            InstallTree tree(library, std::to_string(row++));
            const std::string file = "Sylvandor ZEPHORINS." + ext;
            // In the roots the folder is "vst" or "vst3"; under the home folder the same name
            // starts with a dot.
            const std::map<char, fs::path> where = {{'a', tree.root / "rootA" / sub / file},
                                                    {'b', tree.root / "rootB" / sub / file},
                                                    {'h', tree.root / "home" / ("." + sub) / file}};
            for (const char* p = c.places; *p != '\0'; ++p)
            {
                // The parameter is named after the place, so the name read back later tells which
                // file was loaded.
                const std::string text = tree.Plugin(std::string("param=") + *p + "|0.5|a\n");
                if (*p == 'r')
                    tree.InstallInResources(text, ext);
                else
                    WriteText(where.at(*p), text);
            }
            // The order of the roots sets their priority: rootA is tried before rootB.
            auto host = tree.Load({(tree.root / "rootA").string(), (tree.root / "rootB").string()},
                                  (tree.root / "home").string());
            AAXTestInstance instance(*host);
            const std::string log = tree.Log();
            EXPECT_NE(log.find("## File extension      : " + ext), std::string::npos);
            for (const auto& [place, path] : where)
            {
                const bool missed = std::find(c.missed.begin(), c.missed.end(), std::string(1, place)) != c.missed.end();
                // Checked both ways: a missed place must be warned about, and a place that was
                // found or never tried must not be.
                EXPECT_EQ(log.find("VST file not found on " + path.string()) != std::string::npos, missed) << place;
            }
            if (c.chosen == 0)
            {
                EXPECT_EQ(instance.ParameterIDs(), std::vector<std::string>{"MasterBypassID"});
                EXPECT_NE(log.find("Fakehost null."), std::string::npos);
            }
            else
            {
                std::string name;
                // Parameter "0" is the first one of the script, whose name is the letter of the
                // chosen place.
                instance.OnDataModel([&] { return instance.Parameters()->GetParameterName("0", &name); });
                EXPECT_EQ(name, std::string(1, c.chosen));
            }
        }
    }
}

TEST(BridgeSearch, IdentityCheck)
{
    struct Case
    {
        const char* vendor;
        const char* uid;
        bool enabled;
        // Null where no warning is expected; the text is then not looked up.
        const char* warning;
    };
    // The vendor is compared whole and without regard to case, so "VELTRIX" passes and "Veltrix
    // Audio" does not. A unique id of 0 is accepted, and so is 0x535A7068, which equals the
    // product id 1398435944. Any other id tried here, 1234 or -5, is refused.
    const Case cases[] = {
        {"Veltrix", "0", true, nullptr},
        {"VELTRIX", "0", true, nullptr},
        {"veltrix", "0x535A7068", true, nullptr},
        {"Veltrix Audio", "0", false, "WARNING !!! Plugins not enabled, coming from veltrix audio"},
        {"", "0", false, "WARNING !!! Plugins not enabled, coming from "},
        {"Veltrix", "1234", false,
         "WARNING !!! AAX Plugins product ID different of VST unique id \n[LOG] ## VSTUniqueID = 1234\n"
         "[LOG] ## cWrapper_ProductID = 1398435944"},
        {"Veltrix", "-5", false, "[LOG] ## VSTUniqueID = -5"},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.vendor) + " " + c.uid);
        InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY, std::to_string(row++));
        tree.InstallInResources(tree.Plugin("param=A|0.5|a\n", c.vendor, c.uid));
        auto host = tree.Load();
        {
            AAXTestInstance instance(*host);
            // Two are MasterBypassID and the script's A; one is MasterBypassID alone.
            EXPECT_EQ(instance.ParameterIDs().size(), c.enabled ? 2u : 1u);
        }
        const std::string log = tree.Log();
        const std::string journal = tree.Journal();
        // The log shows the vendor as the plug-in spells it, even when refused, while the warning
        // shows it in lower case.
        EXPECT_NE(log.find("## Vendor   : " + std::string(c.vendor)), std::string::npos);
        if (c.warning != nullptr)
        {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
        // A refused plug-in is loaded and asked for its identity but never initialised.
        EXPECT_EQ(journal.find("Init") != std::string::npos, c.enabled);
        EXPECT_NE(journal.find("delete"), std::string::npos);  // the module goes with its fake host
        // Without a fake host the destructor logs only its first line.
        EXPECT_EQ(log.find(" QUIT OK") != std::string::npos, c.enabled);
    }
}

TEST(BridgeSearch, LogsTheInstanceLifeCycle)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    // The id is given in hex here and expected in decimal in the log below.
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\n", "Veltrix", "0x535A7068"));
    auto host = tree.Load();
    {
        AAXTestInstance instance(*host);
    }
    const std::string log = tree.Log();
    const std::string bar = "| notice  | ########################################\n";
    // Expected in this order, though other log lines may stand between them.
    const std::string lines[] = {
        "| info    | Config file : " + (tree.root / "bin" / "log.conf").string() + "\n",
        bar,
        "| notice  | ###########   Bundle Info   ############\n",
        bar,
        "| notice  | ## Bundle id           : com.veltrix.aax.sylvandorzephorins\n",
        "| notice  | ## AAX Bridge Version : 1.4.4\n",
        "| notice  | ## VST Plugin          : Sylvandor ZEPHORINS\n",
        "| notice  | ## File extension      : vst3\n",
        "| notice  | ## AAX Unique ID       : 1398435944\n",
        "| notice  | ## Git Revision        : 70ae0a9\n",
        bar,
        "| notice  | ###########   Plugins Info   ###########\n",
        "| notice  | ## Vendor   : Veltrix\n",
        "| notice  | ## Version  : 1.0.0\n",
        "| notice  | ## Unique ID: 1398435944\n",
        bar,
        "| info    | AAXBridge_Parameters.cpp:",
        "[~AAXBridge_Parameters] \n",
        "[~AAXBridge_Parameters]  QUIT OK\n",
        "[~AAXBridge_Parameters]  DELETE  OK\n",
        "[~AAXBridge_Parameters]  NULL  OK\n",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        // Each search starts after the previous match, so every repeated bar has to be found as a
        // separate line.
        at = log.find(line, at);
        // Must stop here on a miss, because adding to npos would wrap around and restart the
        // search near the beginning.
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        at += line.size();
    }
    EXPECT_EQ(log.find("Fakehost null."), std::string::npos);
}

TEST(BridgeSearch, UnknownExtensionCreatesNoFakeHost)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_BADEXT_LIBRARY);
    // The file is installed under the very extension the library looks for, so what is refused is
    // the extension and not a missing file.
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\n"), "vsx");
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    EXPECT_EQ(instance.ParameterIDs(), std::vector<std::string>{"MasterBypassID"});
    const std::string log = tree.Log();
    // One message spread over three lines, so the line breaks are part of the match.
    EXPECT_NE(log.find("Extension not well defined \n[LOG] ## VST_PLUGIN_NAME = Sylvandor ZEPHORINS\n"
                       "[LOG] ## file_extension = vsx"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Fakehost null."), std::string::npos);
}
