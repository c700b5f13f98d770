#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

class HostIOManager;
class SelectorList;

// One toggle row of a selector list: a check box and a caption. A click anywhere on the row (its
// caption included) goes to the owning list, which may rebuild its rows, this one included, from
// inside the click: the row touches nothing of itself after handing the click on.
class SelectorListItem : public juce::Component
{
public:
    static constexpr int kHeight = 20;
    // The check box of a row that is on is filled with this colour (also what tests look for).
    static constexpr juce::uint32 kCheckOnColour = 0xff00bcfa;

    SelectorListItem(SelectorList& owner, int rowIndex);
    ~SelectorListItem() override;

    bool IsSelected() const { return mSelected; }
    void SetSelected(bool selected) { mSelected = selected; }
    int GetRowIndex() const { return mRowIndex; }
    juce::Label& GetCaption() { return mCaption; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void resized() override;

private:
    bool mSelected = false;
    int mRowIndex;
    juce::Label mCaption;
    SelectorList& mOwner;
};

// A scrollable column of toggle rows whose states come from the device manager at each refresh;
// a click applies its change at once through the I/O manager and writes the list's preference.
//
// Threads: message thread only.
class SelectorList : public juce::Viewport
{
public:
    static constexpr int kWidth = 200;

    // The I/O manager and the preferences file are not owned and outlive the list.
    SelectorList(const juce::String& name, HostIOManager* ioManager, juce::PropertiesFile* preferences);
    ~SelectorList() override;

    void paint(juce::Graphics& g) override;

    virtual void onItemClicked(SelectorListItem& item) = 0;
    virtual int getRowCount() = 0;
    // Rebuilds every row from the device manager's state, then lets the panel lay itself out.
    virtual void refreshItems();
    virtual void savePreference() = 0;
    virtual juce::String getRowText(int row) = 0;
    virtual bool isRowSelected(int row) = 0;

    // Places the list at (x, y); a height of 0 shows up to three rows without scrolling.
    void placeWithRows(int x, int y, int height);

    int GetNumRows() const { return static_cast<int>(mRows.size()); }
    SelectorListItem* GetRow(int row) const;

    // The settings panel lays its children out again after each rebuild of the rows (set by the
    // panel that holds the list; empty otherwise).
    std::function<void()> onRowsRebuilt;

protected:
    // Saves the preferences file at once when it has unsaved changes (under the file's lock).
    void SavePreferencesNow();

    juce::Component mRowContainer;
    HostIOManager* mIOManager;
    juce::PropertiesFile* mPreferences;
    std::vector<std::unique_ptr<SelectorListItem>> mRows;
};

// The caption of a channel pair: the first name, " + ", and the second without the leading part
// it shares with the first, cut only at a blank ("Out 1", "Out 2" give "Out 1 + 2"; "input 10",
// "input 11" give "input 10 + 11", never "input 10 + 1").
juce::String makeChannelPairName(const juce::String& first, const juce::String& second);

} // namespace Standalone
} // namespace Veltrix
