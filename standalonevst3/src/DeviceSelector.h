#pragma once

#include "standalonevst3/src/ChannelSelectorLists.h"
#include "standalonevst3/src/DeviceSelectorActions.h"
#include "standalonevst3/src/MidiDeviceSelectorList.h"

#include "juceveltrixlib/src/DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix
{
namespace Standalone
{

class HostIOManager;
class Vst3Host;

// A flat button: a rounded rectangle in one of two colours, the text drawn by the look-and-feel.
class DeviceSelectorTextButton : public juce::TextButton
{
public:
    DeviceSelectorTextButton(const juce::String& text, juce::Colour normal, juce::Colour highlighted);
    void SetColours(juce::Colour normal, juce::Colour highlighted);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool mAlwaysHighlighted = false;
    juce::Colour mNormalColour;
    juce::Colour mHighlightedColour;
};

// The content of the "  Audio MIDI Settings" dialog: audio driver, device, channels, buffer size,
// rate, control panel and test tone on the left; MIDI inputs and tempo on the right. Every change
// is applied at once through the I/O manager, the panel shows what is then in force (with a red
// failure text when it is not what was asked for) and writes the preferences.
//
// Message thread only.
class DeviceSelector : public JuceVeltrixLib::DeclarativeUI::SmartComponent,
                       public juce::ComboBox::Listener,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::Timer
{
public:
    // host and io are not owned and outlive the panel; the text is kept and not used.
    DeviceSelector(Vst3Host* host, HostIOManager* io, const juce::String& text);
    ~DeviceSelector() override;

    void visibilityChanged() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void timerCallback() override;

    virtual void layoutControls();
    void refreshDeviceTypes();
    void refreshDeviceControls();
    void showSetupError(const juce::String& text);
    void hideSetupError();
    void savePreferences();

    static std::unique_ptr<DeviceSelectorTextButton> makeOkButton();

    // For the tests and the window.
    juce::ComboBox& GetDriverBox() { return mDriverBox; }
    juce::ComboBox& GetDeviceBox() { return mDeviceBox; }
    juce::ComboBox& GetBufferSizeBox() { return mBufferSizeBox; }
    juce::ComboBox& GetSampleRateBox() { return mSampleRateBox; }
    juce::Slider& GetTempoSlider() { return mTempo; }
    juce::Label& GetErrorLabel() { return mError; }
    juce::Button& GetOkButton() { return *mOk; }

private:
    juce::Label& MakeCaption(juce::Label& label, const juce::String& text);

    Vst3Host* mHost;
    HostIOManager* mIO;
    juce::String mText;
    DeviceSelectorActions mActions;
    bool mWaiting = false;
    // Until the user changes the tempo control, the file keeps the host's own tempo: the control
    // clamps to its range, and a tempo outside it would otherwise be rewritten by any other change.
    bool mTempoChangedByUser = false;
    juce::ComboBox mDriverBox{"Device Types"};
    juce::ComboBox mDeviceBox{"Output Channels"};
    juce::ComboBox mBufferSizeBox{"Buffer Sizes"};
    juce::ComboBox mSampleRateBox{"Sample Rates"};
    juce::Label mError;
    juce::Label mAudioDriverCaption, mAudioDeviceCaption, mBufferSizeCaption, mSampleRateCaption, mMidiPortsCaption,
        mOutputChannelsCaption, mInputChannelsCaption, mTempoCaption, mTestAudioCaption;
    juce::Label mTestToneIcon{"Test Tone Icon", juce::String::charToString(static_cast<juce::juce_wchar>(0xF028))};
    MidiDeviceSelectorList mMidiList;
    OutputChanSelectorList mOutputList;
    InputChanSelectorList mInputList;
    juce::TextButton mControlPanel{"Show Control Panel"};
    DeviceSelectorTextButton mPlay;
    std::unique_ptr<DeviceSelectorTextButton> mOk;
    juce::Slider mTempo{"BPM"};
    juce::Label mAudioTitle{"Audio Settings", "Audio Settings"};
    juce::Label mAudioText{"Audio Settings Text", "Adjust the audio settings to your setup."};
    juce::Label mMidiTitle{"MIDI Settings", "MIDI Settings"};
    juce::Label mMidiText{"Midi Settings Text", "Select the MIDI ports to use your controllers."};
    // Their brand glyphs (or the look's stand-ins) are set by the constructor.
    juce::Label mAudioIcon{"Audio Settings Icon", juce::String()};
    juce::Label mMidiIcon{"MIDI Settings Icon", juce::String()};
    juce::Label mDivider{"Vertical Bar", juce::String()};
};

} // namespace Standalone
} // namespace Veltrix
