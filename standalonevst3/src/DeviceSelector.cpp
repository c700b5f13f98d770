/*
 * Builds the audio and MIDI settings panel and keeps it in step with the audio device manager. A
 * choice in a box goes through mActions to the device; the boxes are then refilled from the
 * manager, so they show what is in force even after a refusal, and layout and preferences follow.
 * Device changes that start elsewhere arrive through the mDeviceChanged flag, which a one-second
 * timer polls. If no device is open after a choice, the handler stays in a nested message loop
 * until one opens, the panel is hidden or deleted, or the application quits. Everything here runs
 * on the message thread.
 */
#include "standalonevst3/src/DeviceSelector.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/HostWindow.h"
#include "standalonevst3/src/Vst3Host.h"
#include "standalonevst3/src/Vst3Plugin.h"

#include "juceveltrixlib/src/VLookAndFeel.h"

#include "basictools/Log.h"

#include <algorithm>

namespace Veltrix
{
namespace Standalone
{

namespace
{
// Colours are 0xAARRGGBB, as juce::Colour reads them; the leading ff makes them opaque.
constexpr juce::uint32 kBoxBackground = 0xff1f1e24;
constexpr juce::uint32 kDividerBackground = 0xff808080;
constexpr juce::uint32 kTitleText = 0xffffffff;
constexpr juce::uint32 kCaptionText = 0xffd3d3d3;
constexpr juce::uint32 kErrorText = 0xffff0000;
constexpr juce::uint32 kTempoThumb = 0xff47464d;
constexpr juce::uint32 kTempoText = 0xffffffff;
constexpr juce::uint32 kTempoTextBackground = 0xff36353a;
constexpr juce::uint32 kPlayNormal = 0xff36353a;
constexpr juce::uint32 kPlayHighlighted = 0xff5e5d61;
constexpr juce::uint32 kOkNormal = 0xff00bcfa;
constexpr juce::uint32 kOkHighlighted = 0xff1f1e24;

// Works on its own copy, so the font handed out by the look stays as it is.
juce::Font WithHeight(juce::Font font, float height)
{
    if (font.getHeight() != height)
        font.setHeight(height);
    return font;
}

// Appends without clearing, so the caller empties the box first. An item is added before it is
// selected because the box can select only an id it already holds, and the silent selection keeps
// a refill from reaching comboBoxChanged as if the user had chosen.
void FillBox(juce::ComboBox& box, const std::vector<DeviceSelectorActions::Item>& items)
{
    for (const auto& item : items)
    {
        box.addItem(item.text, item.id);
        if (item.selected)
            box.setSelectedId(item.id, juce::dontSendNotification);
    }
}
} // namespace

DeviceSelectorTextButton::DeviceSelectorTextButton(const juce::String& text, juce::Colour normal, juce::Colour highlighted)
    : juce::TextButton(text), mNormalColour(normal), mHighlightedColour(highlighted)
{
}

void DeviceSelectorTextButton::SetColours(juce::Colour normal, juce::Colour highlighted)
{
    mNormalColour = normal;
    mHighlightedColour = highlighted;
    // The colours are read only while painting, so a change needs a repaint to show.
    repaint();
}

void DeviceSelectorTextButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The hover state and mAlwaysHighlighted lead to the same colour; being pressed does not alter
    // the fill.
    g.setColour(mAlwaysHighlighted || highlighted ? mHighlightedColour : mNormalColour);
    // Leaves a one-pixel margin: a button 120 wide is filled over 118 pixels starting at x = 1.
    g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(getWidth() - 2), static_cast<float>(getHeight() - 2), 5.0f);
    g.setColour(juce::Colours::black);
    getLookAndFeel().drawButtonText(g, *this, highlighted, down);
}

// Starts with the Play button's colours; the constructor gives the button its own through
// SetColours.
std::unique_ptr<DeviceSelectorTextButton> DeviceSelector::makeOkButton()
{
    auto button = std::make_unique<DeviceSelectorTextButton>("OK", juce::Colour(kPlayNormal), juce::Colour(kPlayHighlighted));
    button->setTooltip(juce::String());
    return button;
}

// Both host and io must be valid, since the initialisers dereference them. The actions and the
// three lists are handed the same preferences object. In the body, the order of silent values,
// listeners and first refresh matters.
DeviceSelector::DeviceSelector(Vst3Host* host, HostIOManager* io, const juce::String& text)
    : SmartComponent("Device Selector"),
      mHost(host),
      mIO(io),
      mText(text),
      mActions(*host, *io, host->GetPreferences()),
      mMidiList("midi devies wiewport", io, host->GetPreferences()),
      mOutputList("Output channels viewport", io, host->GetPreferences()),
      mInputList("Input channels viewport", io, host->GetPreferences()),
      mPlay("Play", juce::Colour(kPlayNormal), juce::Colour(kPlayHighlighted)),
      mOk(makeOkButton())
{
    // Added as a hidden child; showSetupError makes it visible in place of mAudioText.
    addChildComponent(mError);
    mDivider.setColour(juce::Label::backgroundColourId, juce::Colour(kDividerBackground));
    // Being visible here is provisional for the lists: layoutControls later hides those with too
    // few rows.
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&mDivider, &mAudioTitle, &mMidiTitle, &mAudioText, &mMidiText,
                                                 &mAudioIcon, &mMidiIcon, &mDriverBox, &mDeviceBox, &mOutputList,
                                                 &mInputList, &mBufferSizeBox, &mSampleRateBox, &mTempo, &mMidiList})
        addAndMakeVisible(child);
    MakeCaption(mSampleRateCaption, "Sample rate");
    MakeCaption(mAudioDriverCaption, "Audio Driver");
    MakeCaption(mAudioDeviceCaption, "Audio Device");
    MakeCaption(mOutputChannelsCaption, "Output channels");
    MakeCaption(mInputChannelsCaption, "Input channels");
    MakeCaption(mBufferSizeCaption, "Buffer size");
    MakeCaption(mMidiPortsCaption, "MIDI ports");
    MakeCaption(mTempoCaption, "Tempo");
    MakeCaption(mTestAudioCaption, "Test Audio");
    addAndMakeVisible(mTestToneIcon);
    addAndMakeVisible(mControlPanel);
    addAndMakeVisible(mPlay);
    addAndMakeVisible(*mOk);

    for (juce::ComboBox* box : {&mDriverBox, &mDeviceBox, &mBufferSizeBox, &mSampleRateBox})
    {
        box->setColour(juce::ComboBox::backgroundColourId, juce::Colour(kBoxBackground));
        box->addListener(this);
    }
    // This text appears whenever nothing is selected, which is how refreshDeviceControls leaves
    // the buffer size and sample rate boxes without an open device.
    for (juce::ComboBox* box : {&mDeviceBox, &mBufferSizeBox, &mSampleRateBox})
        box->setTextWhenNothingSelected(" - Not connected - ");

    mTempo.setSliderStyle(juce::Slider::IncDecButtons);
    mTempo.setColour(juce::Slider::thumbColourId, juce::Colour(kTempoThumb));
    mTempo.setColour(juce::Slider::textBoxTextColourId, juce::Colour(kTempoText));
    mTempo.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(kTempoTextBackground));
    mTempo.setRange(30.0, 240.0, 0.1);
    mTempo.setTextValueSuffix(" BPM");

    auto* look = JuceVeltrixLib::VLookAndFeel::GetInstance();
    for (juce::Label* label : {&mAudioTitle, &mMidiTitle})
    {
        label->setColour(juce::Label::textColourId, juce::Colour(kTitleText));
        label->setFont(WithHeight(look->GetMenuItemFont().boldened(), 16.0f));
    }
    for (juce::Label* label : {&mAudioIcon, &mMidiIcon})
    {
        label->setColour(juce::Label::textColourId, juce::Colour(kTitleText));
        label->setFont(WithHeight(look->GetBrandFont(), 30.0f));
    }
    // The brand font in force may lack the section icons: the look then gives its stand-ins.
    using Brand = JuceVeltrixLib::BaseLookAndFeel;
    mAudioIcon.setText(look->GetBrandGlyph(Brand::kBrandAudioSettingsGlyph), juce::dontSendNotification);
    mMidiIcon.setText(look->GetBrandGlyph(Brand::kBrandMidiSettingsGlyph), juce::dontSendNotification);
    mTestToneIcon.setColour(juce::Label::textColourId, juce::Colour(kCaptionText));
    mTestToneIcon.setFont(WithHeight(look->GetIconFont(), 16.0f));
    for (juce::Label* label : {&mSampleRateCaption, &mAudioDriverCaption, &mAudioDeviceCaption, &mOutputChannelsCaption,
                               &mInputChannelsCaption, &mBufferSizeCaption, &mMidiPortsCaption, &mTempoCaption,
                               &mTestAudioCaption})
        label->setFont(WithHeight(look->GetRegularFont(), 16.0f));
    for (juce::Label* label : {&mAudioText, &mMidiText})
    {
        label->setColour(juce::Label::textColourId, juce::Colour(kCaptionText));
        label->setFont(WithHeight(look->GetRegularFont(), 14.0f));
    }

    mControlPanel.addListener(this);
    mPlay.addListener(this);
    mOk->addListener(this);
    mOk->SetColours(juce::Colour(kOkNormal), juce::Colour(kOkHighlighted));

    // Showing the host's tempo is no change of it: the slider is set silently, and only a user's
    // change reaches the host (an asynchronous notification here would write the shown value,
    // clamped to the slider's range, back into the host).
    mTempo.setValue(mHost->GetTempo(), juce::dontSendNotification);
    mTempo.addListener(this);
    savePreferences();

    // The callback is set before the first refresh, so that rows rebuilt by it already lead to a
    // layout.
    for (SelectorList* list : std::initializer_list<SelectorList*>{&mOutputList, &mInputList, &mMidiList})
    {
        list->onRowsRebuilt = [this] { layoutControls(); };
        list->refreshItems();
    }
    refreshDeviceTypes();
    // This can call visibilityChanged, which refills the boxes, so the controls must be fully set
    // up by now.
    setVisible(true);
    layoutControls();
    // Sets the pace of timerCallback: a device change made elsewhere shows up after about a second
    // at the latest while the message thread is free.
    startTimer(1000);
}

DeviceSelector::~DeviceSelector()
{
    stopTimer();
    // The callbacks capture this; dropping them keeps a late rebuild from laying out a panel that
    // is being destroyed.
    for (SelectorList* list : std::initializer_list<SelectorList*>{&mOutputList, &mInputList, &mMidiList})
        list->onRowsRebuilt = nullptr;
    mTempo.removeListener(this);
}

juce::Label& DeviceSelector::MakeCaption(juce::Label& label, const juce::String& text)
{
    label.setName(text);
    label.setText(text, juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, juce::Colour(kCaptionText));
    addAndMakeVisible(label);
    return label;
}

// Refills the driver box and then everything that depends on the driver. Ids are the index plus
// one because a ComboBox uses 0 for "nothing selected". A type with an empty name is skipped but
// keeps its number, so ids can have gaps.
void DeviceSelector::refreshDeviceTypes()
{
    mDriverBox.clear(juce::dontSendNotification);
    auto& manager = mIO->mAudioDeviceManager;
    const juce::String current = manager.getCurrentAudioDeviceType();
    const auto& types = manager.getAvailableDeviceTypes();
    for (int i = 1; i <= types.size(); ++i)
    {
        const juce::String name = types[i - 1]->getTypeName();
        if (name.isEmpty())
            continue;
        mDriverBox.addItem(name, i);
        if (name == current)
            mDriverBox.setSelectedId(i, juce::dontSendNotification);
    }
    // The device, buffer size and sample rate boxes depend on the driver type, so they are
    // refilled with it.
    refreshDeviceControls();
}

void DeviceSelector::refreshDeviceControls()
{
    // The boxes are emptied before any early return, so values of a closed device do not linger.
    mSampleRateBox.clear(juce::dontSendNotification);
    mBufferSizeBox.clear(juce::dontSendNotification);
    mDeviceBox.clear(juce::dontSendNotification);
    auto& manager = mIO->mAudioDeviceManager;
    juce::AudioIODevice* device = manager.getCurrentAudioDevice();
    // Names come from the driver type, not from the open device, so the user can still pick one
    // when none is open. Only output names are listed.
    if (auto* type = manager.getCurrentDeviceTypeObject())
    {
        const juce::StringArray names = type->getDeviceNames(false);
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].isEmpty())
                continue;
            mDeviceBox.addItem(names[i], i + 1);
            // The open device is recognised by name; with no device the box keeps its placeholder
            // text.
            if (device != nullptr && device->getName() == names[i])
                mDeviceBox.setSelectedId(i + 1, juce::dontSendNotification);
        }
    }
    if (device == nullptr)
        return;
    FillBox(mBufferSizeBox, DeviceSelectorActions::BufferSizeItems(device->getAvailableBufferSizes(),
                                                                   device->getCurrentBufferSizeSamples(),
                                                                   device->getCurrentSampleRate()));
    FillBox(mSampleRateBox,
            DeviceSelectorActions::SampleRateItems(device->getAvailableSampleRates(), device->getCurrentSampleRate()));
}

// The error label and mAudioText share the same bounds, so one is hidden whenever the other is
// shown; hideSetupError swaps them back.
void DeviceSelector::showSetupError(const juce::String& text)
{
    mError.setText(text, juce::dontSendNotification);
    mError.setColour(juce::Label::textColourId, juce::Colour(kErrorText));
    mError.setVisible(true);
    mAudioText.setVisible(false);
}

void DeviceSelector::hideSetupError()
{
    mError.setVisible(false);
    mAudioText.setVisible(true);
}

// Applies the choice, refills the controls, shows or clears the error, waits if no device is open,
// then lays out and saves. An empty string from mActions counts as success.
void DeviceSelector::comboBoxChanged(juce::ComboBox* box)
{
    juce::String failure;
    if (box == &mBufferSizeBox)
    {
        failure = mActions.ChangeBufferSize(box->getText());
        // Refilled on success and failure alike: after a refusal the box goes back to the value in
        // force.
        refreshDeviceControls();
    }
    else if (box == &mSampleRateBox)
    {
        failure = mActions.ChangeSampleRate(box->getText());
        refreshDeviceControls();
    }
    else if (box == &mDeviceBox || box == &mDriverBox)
    {
        // Must come before the change: a channel choice made for the old device would otherwise be
        // carried to one with different channels.
        mOutputList.resetToDefaultChannels();
        failure = box == &mDeviceBox ? mActions.ChangeDevice(box->getText()) : mActions.ChangeDriverType(box->getText());
        // The box text has been read by now; this call clears both boxes and selects what is in
        // force.
        refreshDeviceTypes();
        // The channel rows are read from the open device, so they are rebuilt after the change.
        mOutputList.refreshItems();
        mInputList.refreshItems();
    }
    else
    {
        VASSERT(false, "deprecated_printf ");
        return;
    }
    if (failure.isEmpty())
        hideSetupError();
    else
        showSetupError(failure);

    // Taken before the nested loop, because messages handled there may delete this panel.
    const juce::Component::SafePointer<DeviceSelector> alive(this);
    // Clearing the flag also releases an outer call of this method. While that call waits, the
    // user's next choice enters here again from inside its loop; once a device is open, both
    // return.
    if (mIO->mAudioDeviceManager.getCurrentAudioDevice() != nullptr)
        mWaiting = false;
    else
    {
        // Nothing is open: the rest of the interface stays responsive (the user picks another
        // driver or device, or closes the dialog, which hides the panel) until something is.
        mWaiting = true;
        auto* messages = juce::MessageManager::getInstance();
        // Runs in slices of 200 ms so the conditions are tested again between them. The pointer is
        // tested first because mWaiting is a member and is gone with the panel.
        while (alive != nullptr && mWaiting && !messages->hasStopMessageBeenSent())
            messages->runDispatchLoopUntil(200);
        // After deletion no member may be touched, so the layout and saving below are skipped.
        if (alive == nullptr)
            return;
    }
    layoutControls();
    savePreferences();
    repaint();
}

void DeviceSelector::buttonClicked(juce::Button* button)
{
    if (button == &mControlPanel)
    {
        // The device may have closed since the button was laid out, hence the fresh lookup.
        if (auto* device = mIO->mAudioDeviceManager.getCurrentAudioDevice())
            device->showControlPanel();
    }
    else if (button == &mPlay)
        mIO->PlayTestSound();
    else if (button == mOk.get())
    {
        // OK has no logic of its own: the click is passed on to the window, with null in place of
        // a button.
        if (auto* window = mHost->GetWindow())
            window->buttonClicked(nullptr);
    }
}

void DeviceSelector::sliderValueChanged(juce::Slider* slider)
{
    if (slider == &mTempo)
    {
        // Set before the change is passed on: from here on savePreferences stores the slider's
        // value instead of the host's.
        mTempoChangedByUser = true;
        mActions.ChangeTempo(mTempo.getValue()); // also writes the preferences
    }
    else
        savePreferences();
}

void DeviceSelector::timerCallback()
{
    // Reads and clears the flag in one step, so a change flagged during the refresh below is kept
    // for the next tick.
    if (mIO->mDeviceChanged.exchange(false))
    {
        refreshDeviceControls();
        layoutControls();
        VLOG("gui", kLogDebug,
             "Settings panel: device changed, now " << mBufferSizeBox.getText().toStdString() << ", "
                                                    << mSampleRateBox.getText().toStdString());
    }
}

void DeviceSelector::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    if (isVisible())
    {
        refreshDeviceTypes();
        repaint();
    }
    else
        mWaiting = false;
}

void DeviceSelector::savePreferences()
{
    // The slider covers 30 to 240 only. A host tempo of 300 shows as 240, so until the user moves
    // the slider the host's own 300 is saved.
    mActions.SavePreferences(mTempoChangedByUser ? mTempo.getValue() : static_cast<double>(mHost->GetTempo()));
}

// Places the controls in two columns of fixed pixel positions. In the left one, b and c are the
// offsets added by the output and input lists: with both shown, c is 150 and the buffer size row
// sits at 295. The right column stacks MIDI ports and tempo. The panel's height follows from the
// lower of the two, so this runs again after each change of rows or device.
void DeviceSelector::layoutControls()
{
    mAudioTitle.setBounds(30, 5, 120, 30);
    mAudioText.setBounds(10, 30, 310, 30);
    mError.setBounds(10, 30, 310, 30);
    mMidiTitle.setBounds(380, 5, 120, 30);
    mMidiText.setBounds(360, 30, 310, 30);
    mAudioIcon.setBounds(-2, 5, 120, 30);
    mMidiIcon.setBounds(348, 5, 120, 30);
    mAudioDriverCaption.setBounds(10, 70, 100, 20);
    mDriverBox.setBounds(120, 70, 200, 20);
    mAudioDeviceCaption.setBounds(10, 100, 100, 20);
    mDeviceBox.setBounds(120, 100, 200, 20);

    int b = 0;
    // A single row offers no choice, as the last row on cannot be switched off, so the list shows
    // from two rows up.
    const bool outputs = mOutputList.GetNumRows() >= 2;
    mOutputChannelsCaption.setVisible(outputs);
    mOutputList.setVisible(outputs);
    if (outputs)
    {
        mOutputChannelsCaption.setBounds(10, 145, 100, 20);
        mOutputList.placeWithRows(120, 145, 0);
        b = 75;
    }

    int c = b;
    Vst3Plugin* plugin = mHost->GetPlugin();
    // Inputs matter only to a plugin that takes some; with no plugin loaded the list stays hidden.
    const bool inputs = plugin != nullptr && plugin->getNumInputs() > 0 && mInputList.GetNumRows() >= 1;
    mInputChannelsCaption.setVisible(inputs);
    mInputList.setVisible(inputs);
    if (inputs)
    {
        mInputChannelsCaption.setBounds(10, b + 145, 100, 20);
        mInputList.placeWithRows(120, b + 145, 0);
        c = b + 75;
    }

    mBufferSizeCaption.setBounds(10, c + 145, 100, 20);
    mBufferSizeBox.setBounds(120, c + 145, 200, 20);
    mSampleRateCaption.setBounds(10, c + 175, 100, 20);
    mSampleRateBox.setBounds(120, c + 175, 200, 20);

    juce::AudioIODevice* device = mIO->mAudioDeviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
        mControlPanel.setBounds(120, c + 205, 200, 25);
    else
    {
        // Without a control panel the button shrinks to zero height and the test row moves up 25
        // pixels: with c at 0 it sits at 215 instead of 240.
        mControlPanel.setBounds(120, c + 205, 200, 0);
        c -= 25;
    }

    mTestAudioCaption.setBounds(10, c + 240, 100, 20);
    mTestToneIcon.setBounds(90, c + 240, 100, 20);
    mPlay.setBounds(160, c + 235, 120, 30);

    int h = 70;
    const int midiRows = mMidiList.GetNumRows();
    mMidiPortsCaption.setVisible(midiRows > 0);
    mMidiList.setVisible(midiRows > 0);
    if (midiRows > 0)
    {
        // Each row takes 20 pixels and at most six are given room: 3 rows make 60, 10 rows make
        // 120. The 85 added below is the list's top at 70 plus a gap of 15.
        const int height = 20 * std::min(midiRows, 6);
        mMidiPortsCaption.setBounds(360, 70, 100, 20);
        mMidiList.placeWithRows(470, 70, height);
        h = height + 85;
    }

    // The tempo row gets a wider gap when it would still end up above or near the test row. With
    // that at 215, 3 MIDI rows give h = 145 and t = 175; 6 rows give h = 205, where 225 is not
    // below 215, so t stays 205.
    const int t = h + 20 < mTestAudioCaption.getY() ? h + 30 : h;
    mTempoCaption.setBounds(360, t, 100, 20);
    mTempo.setBounds(470, t, 200, 20);

    // OK goes under the lower of the two columns, so neither can overlap it as lists grow.
    const int o = std::max(mTestAudioCaption.getY(), mTempoCaption.getY());
    mOk->setBounds(550, o + 20, 120, 30);
    setSize(700, o + 85);
    // Comes after setSize because it is measured from the new height: at 300 the line starts at y
    // = 15.
    mDivider.setBounds(342, static_cast<int>(0.05 * getHeight()), 1, static_cast<int>(0.85 * getHeight()));
}

} // namespace Standalone
} // namespace Veltrix
