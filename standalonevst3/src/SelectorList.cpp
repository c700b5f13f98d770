/*
 * Builds, draws and places columns of check-box rows whose content a subclass supplies through
 * getRowCount, getRowText and isRowSelected. refreshItems discards the old rows, makes new ones
 * and then calls onRowsRebuilt, so the holder can lay them out for the new count, for which
 * placeWithRows sizes list, container and rows together. A click goes from the row to
 * onItemClicked in the subclass. mRows owns the rows while mRowContainer shows them.
 * makeChannelPairName is a free helper that builds captions.
 */
#include "standalonevst3/src/SelectorList.h"

#include <algorithm>

namespace Veltrix
{
namespace Standalone
{

namespace
{
const juce::Colour kListBackground(0xff1f1e24);
const juce::Colour kOddRow(0xff36353a);
const juce::Colour kEvenRow(0xff1f1e24);
const juce::Colour kCheckOn(SelectorListItem::kCheckOnColour);
const juce::Colour kCheckOff(0xff525159);
} // namespace

// --- SelectorListItem ---------------------------------------------------------------------------

SelectorListItem::SelectorListItem(SelectorList& owner, int rowIndex) : mRowIndex(rowIndex), mOwner(owner)
{
    mCaption.setColour(juce::Label::textColourId, juce::Colour(0xffffffff));
    addAndMakeVisible(mCaption);
    // Clicks on the caption are the row's clicks.
    mCaption.addMouseListener(this, false);
}

SelectorListItem::~SelectorListItem()
{
    // Detached here while both the caption and this row still exist; the caption is destroyed
    // after this body.
    mCaption.removeMouseListener(this);
}

void SelectorListItem::paint(juce::Graphics& g)
{
    // Rows count from 0, so the first one has the even colour, which equals the list background.
    g.fillAll(mRowIndex % 2 != 0 ? kOddRow : kEvenRow);
    const juce::Rectangle<float> box(8.f, 5.f, 12.f, 12.f);
    if (mSelected)
    {
        g.setColour(kCheckOn);
        g.fillRoundedRectangle(box, 2.f);
    }
    else
    {
        g.setColour(kCheckOff);
        g.drawRoundedRectangle(box, 2.f, 1.f);
    }
}

void SelectorListItem::mouseDown(const juce::MouseEvent&)
{
    // The list may delete this row while handling the click: nothing of this row is used after.
    mOwner.onItemClicked(*this);
}

void SelectorListItem::resized()
{
    // The left 15 percent stays free for the check box: a row 198 wide puts the caption at x 29
    // with width 158.
    const int width = getWidth();
    mCaption.setBounds(static_cast<int>(0.15 * width), 0, static_cast<int>(0.8 * width), getHeight());
}

// --- SelectorList -------------------------------------------------------------------------------

SelectorList::SelectorList(const juce::String& name, HostIOManager* ioManager, juce::PropertiesFile* preferences)
    : juce::Viewport(name), mIOManager(ioManager), mPreferences(preferences)
{
    // The container is a member: the viewport must not delete it.
    setViewedComponent(&mRowContainer, false);
    setScrollBarsShown(true, false);
}

SelectorList::~SelectorList()
{
    // Members are destroyed before the viewport base, so the base must let go of the container
    // while it still exists.
    setViewedComponent(nullptr, false);
}

void SelectorList::paint(juce::Graphics& g)
{
    g.fillAll(kListBackground);
}

// Answers null for an index out of range. The pointer is valid until the next refreshItems, which
// deletes the row objects.
SelectorListItem* SelectorList::GetRow(int row) const
{
    return row >= 0 && row < GetNumRows() ? mRows[static_cast<std::size_t>(row)].get() : nullptr;
}

void SelectorList::refreshItems()
{
    const int count = getRowCount();
    for (auto& row : mRows)
        mRowContainer.removeChildComponent(row.get());
    mRows.clear();
    for (int i = 0; i < count; ++i)
    {
        auto row = std::make_unique<SelectorListItem>(*this, i);
        mRowContainer.addChildComponent(row.get());
        row->GetCaption().setText(getRowText(i), juce::dontSendNotification);
        row->SetSelected(isRowSelected(i));
        row->setBounds(1, 1 + SelectorListItem::kHeight * i, getWidth() - 2, SelectorListItem::kHeight);
        row->setVisible(true);
        mRows.push_back(std::move(row));
    }
    // Called once mRows is complete, because a layout done from here reads the new row count.
    if (onRowsRebuilt)
        onRowsRebuilt();
    repaint();
}

void SelectorList::placeWithRows(int x, int y, int height)
{
    const int count = GetNumRows();
    mRowContainer.setSize(kWidth, SelectorListItem::kHeight * count);
    for (int i = 0; i < count; ++i)
        mRows[static_cast<std::size_t>(i)]->setBounds(1, SelectorListItem::kHeight * i + 1, kWidth - 2,
                                                      SelectorListItem::kHeight);
    // Five rows give 20 * 3 + 2 = 62 and two rows give 42; the 2 leaves a pixel above and below
    // the rows.
    if (height == 0)
        height = SelectorListItem::kHeight * std::min(count, 3) + 2;
    // The scroll bar's thickness is added to the width so that the bar does not cover the rows.
    setBounds(x, y, kWidth + getScrollBarThickness(), height);
}

void SelectorList::SavePreferencesNow()
{
    if (mPreferences == nullptr)
        return;
    // Held across both calls, so that no other holder of the lock changes the file's state between
    // the check and the save.
    const juce::ScopedLock lock(mPreferences->getLock());
    if (mPreferences->needsToBeSaved())
        mPreferences->save();
}

// --- channel pair captions ----------------------------------------------------------------------

juce::String makeChannelPairName(const juce::String& first, const juce::String& second)
{
    int common = 0;
    // The last character of the first name is kept out of the comparison, so equal names still
    // leave something to show: "Out 1" twice gives "Out 1 + 1". An empty first name makes the
    // limit -1 and the loop does not run.
    const int limit = std::min(first.length() - 1, second.length());
    while (common < limit
           && juce::CharacterFunctions::toLowerCase(first[common]) == juce::CharacterFunctions::toLowerCase(second[common]))
        ++common;
    // Split only at a blank: the shared part ends with white space or is nothing.
    while (common > 0 && !juce::CharacterFunctions::isWhitespace(first[common - 1]))
        --common;
    // "Mic" and "Mix" share two letters but no blank, so common falls back to 0 and the caption is
    // "Mic + Mix".
    return first.trim() + " + " + second.substring(common).trim();
}

} // namespace Standalone
} // namespace Veltrix
