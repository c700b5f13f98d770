// The private JACK server: clients reach it by its name with the period and rate asked for, a
// restart changes them, it sets and gives back JACK_DEFAULT_SERVER, and it leaves no process behind.

#include "testsupport/PrivateJackServer.h"
#include "testsupport/tests/ProcessProbe.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include <jack/jack.h>

#include <cstdlib>
#include <string>

using Veltrix::TestSupport::PrivateJackServer;
using Veltrix::TestSupport::Testing::ProcessExists;

namespace {

// A client of the named server, closed at scope end.
class Client
{
public:
    explicit Client(const std::string& server)
    {
        jack_status_t status{};
        mClient = jack_client_open("testsupport_test", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
    }
    ~Client()
    {
        if (mClient)
            jack_client_close(mClient);
    }
    bool Connected() const { return mClient != nullptr; }
    jack_nframes_t Period() const { return jack_get_buffer_size(mClient); }
    jack_nframes_t Rate() const { return jack_get_sample_rate(mClient); }

private:
    jack_client_t* mClient = nullptr;
};

} // namespace

TEST(PrivateJackServer, ClientsSeeThePeriodAndRateAcrossRestarts)
{
    PrivateJackServer::Options options;
    options.periodFrames = 256;
    options.sampleRate = 48000;
    PrivateJackServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string name = server.Name();
    struct Case
    {
        int period, rate;
    };
    for (const Case& c : {Case{256, 48000}, Case{128, 44100}, Case{1024, 96000}})
    {
        SCOPED_TRACE(std::to_string(c.period) + " @ " + std::to_string(c.rate));
        const pid_t before = server.Pid();
        if (c.period != server.Period() || c.rate != server.SampleRate())
        {
            ASSERT_TRUE(server.Restart(c.period, c.rate, &error)) << error;
            EXPECT_FALSE(ProcessExists(before)); // the old server went away
        }
        EXPECT_EQ(server.Name(), name);
        EXPECT_EQ(server.Period(), c.period);
        EXPECT_EQ(server.SampleRate(), c.rate);
        Client client(server.Name());
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Period(), static_cast<jack_nframes_t>(c.period));
        EXPECT_EQ(client.Rate(), static_cast<jack_nframes_t>(c.rate));
    }
}

TEST(PrivateJackServer, StopLeavesNoProcessAndNoServer)
{
    pid_t pid = -1;
    std::string name;
    {
        PrivateJackServer server;
        ASSERT_TRUE(server.Start());
        pid = server.Pid();
        name = server.Name();
        EXPECT_TRUE(ProcessExists(pid));
        server.Stop();
        EXPECT_FALSE(server.Running());
        EXPECT_FALSE(ProcessExists(pid));
        EXPECT_FALSE(Client(name).Connected());
        ASSERT_TRUE(server.Start()); // the destructor stops the second run
        pid = server.Pid();
    }
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_FALSE(Client(name).Connected());
}

// jackd has room for eight servers in its registry and a killed one keeps its place until a
// server of the same name comes: more kills than places must still leave room for the next one.
TEST(PrivateJackServer, KilledServersGiveTheirRegistryPlaceBack)
{
    for (int i = 0; i < 10; ++i)
    {
        PrivateJackServer server;
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << "server " << i << ": " << error;
        server.Kill();
    }
    // A server that died outside any test object, known only by its name.
    std::string name;
    {
        PrivateJackServer server;
        ASSERT_TRUE(server.Start());
        name = server.Name();
        ASSERT_EQ(kill(server.Pid(), SIGKILL), 0);
        int status = 0;
        waitpid(server.Pid(), &status, 0);
        PrivateJackServer::ReleaseRegistryEntry(name);
    }
    for (int i = 0; i < 9; ++i)
    {
        PrivateJackServer server;
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << "after the kills, server " << i << ": " << error;
        server.Kill();
    }
}

TEST(PrivateJackServer, TwoServersHaveTwoNames)
{
    PrivateJackServer first;
    PrivateJackServer second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    EXPECT_NE(first.Name(), second.Name());
    first.Stop();
    EXPECT_TRUE(Client(second.Name()).Connected());
}

TEST(PrivateJackServer, ExportsTheDefaultServerAndGivesTheOldValueBack)
{
    // However the test ends, the variable is gone afterwards (before the server's own clean-up,
    // which runs first as the later-declared object).
    struct Unset
    {
        ~Unset() { unsetenv("JACK_DEFAULT_SERVER"); }
    } unset;
    setenv("JACK_DEFAULT_SERVER", "testsupport_earlier", 1);
    PrivateJackServer::Options options;
    options.exportAsDefault = true;
    PrivateJackServer server(options);
    ASSERT_TRUE(server.Start());
    ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr);
    EXPECT_EQ(std::getenv("JACK_DEFAULT_SERVER"), server.Name());
    ASSERT_TRUE(server.Restart(512, 48000));
    EXPECT_EQ(std::getenv("JACK_DEFAULT_SERVER"), server.Name());
    server.Stop();
    ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr);
    EXPECT_STREQ(std::getenv("JACK_DEFAULT_SERVER"), "testsupport_earlier");
}
