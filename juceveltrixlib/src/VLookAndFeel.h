#pragma once
// The program's one look-and-feel: BaseLookAndFeel tied to the colour palette. Colour entries of
// the look-and-feel file redefine palette colours (a name outside the palette throws), and after
// each load the palette feeds the framework colour ids of popup menus, scroll bars and combo
// boxes (BaseLookAndFeel::CustomisableColourIds).
//
// Lifetime: built on first GetInstance, released by the host at shut-down (ReleaseInstance).
// Destroying it first hands the framework's default back to JUCE's own look-and-feel when it is
// the default (the framework insists that no component or desktop reference outlives a
// look-and-feel), then releases the palette and the font registry, so a later use starts from
// their defaults.
//
// Threads: UI (message) thread only; the singleton locks only its creation and release.

#include "BaseLookAndFeel.h"

#include "basictools/Singleton.h"

namespace Veltrix::JuceVeltrixLib
{
class VLookAndFeel : public BaseLookAndFeel, public CSingleton<VLookAndFeel>
{
public:
    using BaseLookAndFeel::InitFromXML;
    bool InitFromXML(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context) override;

private:
    friend class CSingleton<VLookAndFeel>;
    VLookAndFeel();
    ~VLookAndFeel() override;
};
} // namespace Veltrix::JuceVeltrixLib
