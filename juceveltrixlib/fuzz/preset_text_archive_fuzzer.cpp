// The checked text reader over garbage; see PresetArchiveFuzzing.h for what is checked.
#include "PresetArchiveFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Veltrix::JuceVeltrixLib::Fuzzing::FuzzOneInput<Veltrix::JuceVeltrixLib::Fuzzing::TextArchives>(data, size);
    return 0;
}
