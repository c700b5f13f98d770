/*
 * Checks the registries that find signals and slots by name and signature, and the build context
 * that leads from a component or action name to its registry. Signals are registered by address
 * and stay with their owner, while slots are copied in. Asking a registry for the wrong signature
 * gives null, but asking the context for a name it cannot resolve throws, so the tests compare the
 * exception's text. The last test covers replacing named constants in text.
 */
#include "DeclarativeUI/UIBuilderUtils.h"

#include "basictools/Exception.h"
#include "basictools/tests/core_test_helpers.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using namespace Veltrix::JuceVeltrixLib::DeclarativeUI;

namespace
{
// Stand-ins for a component (both registries) and for actions with one face each.
struct BothRegistries : Signals, Slots
{
};
// Can receive but not send: the context finds its slots and throws when asked for its signals.
struct SlotsOnly : Slots
{
};
// The reverse case, for which asking for slots must throw.
struct SignalsOnly : Signals
{
};

// Turns a thrown CException into its text so that it can be compared. A call that does not throw
// gives a fixed marker, which fails the comparison without ending the test. Other exception types
// pass through.
std::string MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const Veltrix::CException& e)
    {
        return e.what();
    }
    return "<no exception>";
}

// compare limits the count to the text's length, so a text shorter than the prefix gives false and
// does not throw.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

// The name alone decides: an IntSignal offered under a taken name is dropped as well, although its
// signature differs from the first.
TEST(Registries, FirstRegistrationOfANameWins)
{
    Signals signals;
    VoidSignal first, second;
    IntSignal other;
    signals.RegisterSignal("Click", &first);
    signals.RegisterSignal("Click", &second);
    signals.RegisterSignal("Click", &other);
    signals.RegisterSignal("click", &other); // names are case-sensitive
    EXPECT_EQ(signals.FindSignal<VoidSignal>("Click"), &first);
    // A lookup with another signature gives null, not a pointer cast to the wrong signal type.
    EXPECT_EQ(signals.FindSignal<IntSignal>("Click"), nullptr);
    EXPECT_EQ(signals.FindSignalEntry("Click")->tag, e_void_void);
    EXPECT_EQ(signals.FindSignal<IntSignal>("click"), &other);
    EXPECT_EQ(signals.FindSignalEntry("click")->tag, e_void_int);
    // Four registrations leave two entries: the first Click and the separate click.
    EXPECT_EQ(signals.GetSignalEntries().size(), 2u);
    EXPECT_TRUE(signals.GetConnections().empty());
    EXPECT_FALSE(signals.CreateSignal("Click"));
}

TEST(Registries, DuplicatesLogOneWarningEach)
{
    CoreTest::TempDir dir;
    CoreTest::InitLoggerWith(dir, CoreTest::ConsoleConf("internal warning\n"));
    // Capturing starts before the first registration, so the check for empty output below covers
    // both first uses of the name.
    CoreTest::CoutCapture capture;
    Signals signals;
    Slots slots;
    VoidSignal signal;
    signals.RegisterSignal("Same", &signal);
    slots.RegisterSlot("Same", VoidSlot([] {})); // the registries are independent: no warning
    EXPECT_EQ(capture.Text(), "");
    signals.RegisterSignal("Same", &signal);
    slots.RegisterSlot("Same", VoidSlot([] {}));
    const std::string out = capture.Text();
    EXPECT_NE(out.find(CoreTest::LineTail("internal", "warning", "[RegisterSignal] signal is registered for the second time : Same")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(CoreTest::LineTail("internal", "warning", "[RegisterSlot] slot is registered for the second time : Same")),
              std::string::npos)
        << out;
    // Ends the logger while the capture and the temporary directory still exist, so its setup does
    // not carry over into later tests. The checks above are EXPECTs, so this line is reached even
    // when one fails.
    CLog::ReleaseInstance();
}

TEST(Registries, SlotsKeepTheirOwnCopyAndTag)
{
    Slots slots;
    int got = 0;
    {
        // This function object dies at the end of the block. The call further down works only
        // because the registry stored a copy.
        StringIntSlot temporary = [&](const std::string& s, int v) { got = static_cast<int>(s.size()) + v; };
        slots.RegisterSlot("Set", temporary);
    }
    // A duplicate with another signature must neither replace the first slot nor sit beside it.
    // Had it run, got would be -1.
    slots.RegisterSlot("Set", DoubleSlot([&](double) { got = -1; }));
    const RegistryEntry* entry = slots.FindSlotEntry("Set");
    // ASSERT and not EXPECT, because the pointer is dereferenced next.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tag, e_void_string_int);
    EXPECT_STREQ(GetSignatureTagName(entry->tag), "e_void_string_int");
    ASSERT_NE(slots.FindSlot<StringIntSlot>("Set"), nullptr);
    EXPECT_EQ(slots.FindSlot<DoubleSlot>("Set"), nullptr);
    (*slots.FindSlot<StringIntSlot>("Set"))("abc", 4);
    // The length of "abc" is 3, and 3 + 4 = 7.
    EXPECT_EQ(got, 7);
    EXPECT_FALSE(slots.CreateSlot("Set"));

    // One tag per registration overload, in the table's order.
    Slots all;
    all.RegisterSlot("a", VoidSlot([] {}));
    all.RegisterSlot("b", IntSlot([](int) {}));
    all.RegisterSlot("c", StringSlot([](const std::string&) {}));
    all.RegisterSlot("d", StringStringSlot([](const std::string&, const std::string&) {}));
    all.RegisterSlot("e", StringIntSlot([](const std::string&, int) {}));
    all.RegisterSlot("f", DoubleSlot([](double) {}));
    all.RegisterSlot("g", StringDoubleSlot([](const std::string&, double) {}));
    const std::pair<const char*, SignatureTag> tags[] = {{"a", e_void_void},          {"b", e_void_int},        {"c", e_void_string},
                                                         {"d", e_void_string_string}, {"e", e_void_string_int}, {"f", e_void_double},
                                                         {"g", e_void_string_double}};
    for (const auto& [name, tag] : tags)
        EXPECT_EQ(all.FindSlotEntry(name)->tag, tag) << name;
    EXPECT_STREQ(GetSignatureTagName(e_void_bytes), "e_void_bytes");
    EXPECT_STREQ(GetSignatureTagName(static_cast<SignatureTag>(14)), "");
}

// The registry does not own the signals it lists. It is destroyed at the end of the inner block,
// and the signal must still reach its listener.
TEST(Registries, DestroyingTheRegistryLeavesTheSignalAlive)
{
    StringSignal signal;
    std::string received;
    signal.connect([&](const std::string& s) { received = s; });
    {
        Signals signals;
        signals.RegisterSignal("TextChanged", &signal);
    }
    signal("still here");
    EXPECT_EQ(received, "still here");
}

// Components are searched before actions, and a null pointer counts as not added. A name that is
// found but lacks the wanted side gives a different error from a name that is not found.
TEST(BuildContext, ResolvesNamesToRegistries)
{
    SShared context;
    BothRegistries component, actionBoth;
    SlotsOnly slotsOnly;
    SignalsOnly signalsOnly;
    context.AddComponent("shared", &component);
    context.AddAction("shared", &actionBoth); // the component wins
    context.AddComponent("nullComponent", static_cast<BothRegistries*>(nullptr));
    context.AddAction("nullComponent", &actionBoth); // skipped component, action found
    context.AddAction("slotsOnly", &slotsOnly);
    context.AddAction("signalsOnly", &signalsOnly);
    context.AddAction("nullAction", static_cast<SlotsOnly*>(nullptr));

    // An object with both bases holds two separate parts, so the cast picks the address of the
    // part that the lookup should return.
    EXPECT_EQ(context.FindSignals("shared"), static_cast<Signals*>(&component));
    EXPECT_EQ(context.FindSlots("shared"), static_cast<Slots*>(&component));
    EXPECT_EQ(context.FindSignals("nullComponent"), static_cast<Signals*>(&actionBoth));
    EXPECT_EQ(context.FindSlots("slotsOnly"), static_cast<Slots*>(&slotsOnly));
    EXPECT_EQ(context.FindSignals("signalsOnly"), static_cast<Signals*>(&signalsOnly));

    struct Case
    {
        std::function<void()> call;
        const char* message;
    } errors[] = {
        {[&] { context.FindSignals("slotsOnly"); }, "Action 'slotsOnly' can't send signals."},
        {[&] { context.FindSlots("signalsOnly"); }, "Action 'signalsOnly' can't receive signals."},
        {[&] { context.FindSignals("nullAction"); }, "'nullAction' not found in components and actions."},
        {[&] { context.FindSlots("missing"); }, "'missing' not found in components and actions."},
    };
    for (const Case& c : errors)
    {
        const std::string text = MessageOf(c.call);
        // The opening bracket shows that the message ends where expected. What follows it is
        // checked only for the source name, so the test does not depend on its exact form.
        EXPECT_TRUE(StartsWith(text, std::string(c.message) + "(")) << text;
        EXPECT_NE(text.find("UIBuilderUtils"), std::string::npos) << text;
    }
}

TEST(BuildContext, AFreshContextIsEmpty)
{
    SShared context;
    EXPECT_FALSE(context.dollarBraces);
    EXPECT_TRUE(context.stringConstants.empty());
    EXPECT_TRUE(context.colourConstants.empty());
    EXPECT_TRUE(context.numericConstants.empty());
    EXPECT_TRUE(StartsWith(MessageOf([&] { context.FindSignals("any"); }), "'any' not found in components and actions."));
    EXPECT_TRUE(StartsWith(MessageOf([&] { context.FindSlots("any"); }), "'any' not found in components and actions."));
}

// With the flag off, the bare name is replaced and the braces around it stay as text. With it on,
// the whole ${base} is replaced, and an unknown name inside the braces throws.
TEST(BuildContext, SubstitutesTextConstantsByTheFlag)
{
    SShared context;
    context.stringConstants["base"] = "#FF0000";
    EXPECT_EQ(SubstituteStringConstants(context, "base"), "#FF0000");
    EXPECT_EQ(SubstituteStringConstants(context, "${base}"), "${#FF0000}");
    context.dollarBraces = true;
    EXPECT_EQ(SubstituteStringConstants(context, "${base}"), "#FF0000");
    EXPECT_THROW(SubstituteStringConstants(context, "${nope}"), Veltrix::CException);
}
