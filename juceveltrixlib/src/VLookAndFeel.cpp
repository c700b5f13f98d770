#include "VLookAndFeel.h"

#include "VColour.h"
#include "VFont.h"

namespace Veltrix::JuceVeltrixLib
{
VLookAndFeel::VLookAndFeel() : BaseLookAndFeel(std::string()) {}

// Order: no longer the default (the desktop and the components drop their references while the
// whole object still exists), then the palette and the font registry; the base then destroys the
// close-button images, whose fonts hold their own references to their typefaces, so nothing
// points into the released registry.
VLookAndFeel::~VLookAndFeel()
{
    // Without a message manager there is no desktop left that could refer to this instance.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && &juce::Desktop::getInstance().getDefaultLookAndFeel() == static_cast<juce::LookAndFeel*>(this))
        juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    VColour::ReleaseInstance();
    VFont::ReleaseInstance();
}

bool VLookAndFeel::InitFromXML(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context)
{
    BaseLookAndFeel::InitFromXML(element, context, [](const std::string& name, juce::Colour colour) {
        VColour::GetInstance()->SetColour(name, colour);
    });
    const VColour& palette = *VColour::GetInstance();
    for (const auto& [name, ids] : CustomisableColourIds())
    {
        const juce::Colour colour = palette.GetColour(name);
        for (const int id : ids)
            setColour(id, colour);
    }
    return true;
}
} // namespace Veltrix::JuceVeltrixLib
