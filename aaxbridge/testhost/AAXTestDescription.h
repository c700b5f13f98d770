#pragma once
// What a plug-in library registered, as the test host recorded it.

#include "aaxkit/AAX_IComponentDescriptor.h"
#include "aaxkit/AAX_IEffectDescriptor.h"
#include "aaxkit/AAX_Types.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

enum class AAXTestFieldKind
{
    AudioIn,
    AudioOut,
    AudioBufferLength,
    SampleRate,
    PrivateData,
    DataInPort,
    MIDINode
};

struct AAXTestField
{
    AAX_CFieldIndex index = 0;
    AAXTestFieldKind kind = AAXTestFieldKind::PrivateData;
    std::uint32_t size = 0;       // private data and data-in ports
    std::int32_t option = 0;      // private-data options, port type, MIDI node type
    std::string name;             // MIDI node name
    std::uint32_t mask = 0;       // MIDI node channel mask
};

struct AAXTestDescription
{
    // Every call the plug-in made on the descriptors, in order, as "<Call>(<arguments>)".
    std::vector<std::string> calls;
    std::string manufacturer, packageName, effectID, effectName;
    std::uint32_t packageVersion = 0;
    std::vector<std::uint32_t> categories;
    std::map<AAX_CProcPtrID, AAX_CCreateProc> procs;
    std::vector<AAXTestField> fields;  // in declaration order
    std::vector<std::pair<std::int32_t, std::int32_t>> properties;  // in order
    AAX_CProcessProc processProc = nullptr;
    bool effectAdded = false;

    const AAXTestField* Field(AAX_CFieldIndex index) const
    {
        for (const AAXTestField& f : fields)
            if (f.index == index)
                return &f;
        return nullptr;
    }
};

// What the recording collection refuses, to see how the plug-in copes.
struct AAXTestRegistrationFaults
{
    bool noEffectDescriptor = false;
    bool noComponentDescriptor = false;
    bool noPropertyMap = false;
    std::vector<std::string> failingCalls;  // call names answering AAX_ERROR_INVALID_ARGUMENT
};
