/*
 * Converts between std::string and 128-character strings through the SDK's UString, and reads the
 * host's name with it.
 */
#include "VstText.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Veltrix
{
namespace TestInstrument
{

void ToString128(String128 out, const std::string& text) { UString(out, 128).fromAscii(text.c_str()); }

std::string FromString128(const TChar* text)
{
    // One zeroed byte more than toAscii may fill, so the text ends even when all 128 characters
    // are used.
    char ascii[129] = {};
    UString(const_cast<TChar*>(text), 128).toAscii(ascii, 128);
    return ascii;
}

std::string HostName(FUnknown* context)
{
    if (context == nullptr)
        return std::string();
    IHostApplication* app = nullptr;
    if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) != kResultOk || app == nullptr)
        return std::string();
    String128 name = {};
    std::string out;
    if (app->getName(name) == kResultOk)
        out = FromString128(name);
    // Gives back the reference queryInterface handed over; the name is already copied.
    app->release();
    return out;
}

} // namespace TestInstrument
} // namespace Veltrix
