// Painting creates JUCE's shared typeface cache, which lives until the framework shuts down.
// These programs run without a JUCE application, so the shutdown clean-up runs after the tests.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
class JuceShutdown : public ::testing::Environment
{
public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};

[[maybe_unused]] ::testing::Environment* const kJuceShutdown = ::testing::AddGlobalTestEnvironment(new JuceShutdown);
} // namespace
