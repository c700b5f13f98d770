#include "standalonevst3/src/StandaloneVST3Application.h"

#include "standalonevst3/src/StandaloneNames.h"
#include "standalonevst3/src/SystemReport.h"
#include "standalonevst3/src/Vst3Host.h"

#include "basictools/Log.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"

#include <csignal>
#include <iostream>

namespace Veltrix
{
namespace Standalone
{

namespace
{
// JUCE turns SIGINT into an orderly quit. A session manager, a service supervisor or `kill`
// sends SIGTERM, which would otherwise end the program without the shut-down that saves the
// controller state and the preferences: hand it on as SIGINT (async-signal-safe).
void ForwardTerminationToInterrupt(int)
{
    std::raise(SIGINT);
}

void QuitInOrderOnTermination()
{
    struct sigaction action = {};
    action.sa_handler = ForwardTerminationToInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace

StandaloneVST3Application::StandaloneVST3Application() = default;

StandaloneVST3Application::~StandaloneVST3Application()
{
    mHost.reset();
}

const juce::String StandaloneVST3Application::getApplicationName()
{
    return Names::kProductName;
}

const juce::String StandaloneVST3Application::getApplicationVersion()
{
    return Names::kApplicationVersion;
}

bool StandaloneVST3Application::moreThanOneInstanceAllowed()
{
    return true;
}

void StandaloneVST3Application::initialise(const juce::String& commandLine)
{
    QuitInOrderOnTermination();
    Resources* resources = Resources::GetInstance();
    const std::string root = GetParentFolder(GetParentFolder(GetParentFolder(GetDyLibFullPath())));
    const std::string dataFolder = root + "/data";
    const std::string resourcesFolder = dataFolder + "/resources";
    resources->AddNewResourcesPath(dataFolder);
    resources->AddNewResourcesPath(resourcesFolder);

    std::string logConf;
    if (!resources->GetFilePath(Names::kLogConf, logConf))
    {
        std::cout << "Error: Can't find log.conf !" << std::endl;
        logConf.clear();
    }
    resources->SetResourcesFolder(GetParentFolder(logConf));
    StartLogging();

    const juce::String report = BuildSystemReport();
    if (CLog::GetInstance()->IsEnabled("description", kLogNotice))
        CLog::GetInstance()->LogStringMessage("description", kLogNotice, report.toStdString());

    mHost.reset();
    mHost = std::make_unique<Vst3Host>();
    int result = 1;
    try
    {
        mHost->init();
        result = mHost->commandLineRun(commandLine);
    }
    catch (const std::exception& e)
    {
        // An error escaping start-up must not end the process unlogged.
        VLOG_SITE("init", kLogError, "start-up failed: " << e.what());
        std::cerr << "Error: " << e.what() << std::endl;
        result = -1;
    }
    if (result != 0)
        quit();
}

void StandaloneVST3Application::shutdown()
{
    if (mHost)
    {
        mHost->quit();
        mHost.reset();
    }
    StopLogging();
}

juce::JUCEApplicationBase* CreateApplication()
{
    return new StandaloneVST3Application();
}

} // namespace Standalone
} // namespace Veltrix
