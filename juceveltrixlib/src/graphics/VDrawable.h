#pragma once
// The decoration every UI component carries: a background fill, a text, a border outline and a
// foreground fill, plus the attributes that tie them together (rounded corners, border on/off and
// on which sides, the inset of the fills, whether the text shows).
//
// All the parts' attributes are reached through one table, "drawable": the background's rows
// under "bg-", the foreground's under "fg-", the text part's without prefix, the border's under
// "border-", then the composite's own rows (which replace imported rows of the same name).
//
// Parenting a composite to another (a hover or disabled look to the normal look) parents each
// part to the matching part, so looks fall back attribute by attribute. Bounds, reference area,
// scale source and repaint handler set on the composite are pushed down to the parts; the parts
// measure their boxes in the composite's own coordinates (a part's default box is the whole
// composite).
//
// Own attributes (optional, inherited along the chain of parent composites):
//   corner size     fallback 0, scaled          row "rounded-corners-size"
//   corners         fallback 0, side flags      row "rounded-corners"
//   border on       fallback false              row "border"
//   text display    fallback true               row "text-display"
//   border offset   fallback 0, scaled          row "border-offset"
//   border sides    fallback 15 (all sides)     XML "border-style"
// Side flags: top 1, bottom 2, left 4, right 8. A corner is rounded when either of its sides is
// flagged (top-left 5, top-right 9, bottom-left 6, bottom-right 10).
//
// Shapes are computed at each paint, never cached.
//
// Threads: UI thread only; the table is built once in a thread-safe function-local static.

#include "graphics/DrawableShape.h"
#include "graphics/FilledDrawable.h"
#include "graphics/IDrawable.h"
#include "graphics/StrokeDrawable.h"
#include "graphics/TextDrawable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib
{
class VDrawable : public IDrawable
{
public:
    enum Side : std::int32_t
    {
        kSideTop = 1,
        kSideBottom = 2,
        kSideLeft = 4,
        kSideRight = 8,
        kAllSides = 15
    };
    // Corner masks: a corner is rounded when the flags meet its mask.
    enum Corner : std::int32_t
    {
        kCornerTopLeft = kSideTop | kSideLeft,
        kCornerTopRight = kSideTop | kSideRight,
        kCornerBottomLeft = kSideBottom | kSideLeft,
        kCornerBottomRight = kSideBottom | kSideRight
    };

    VDrawable();
    explicit VDrawable(std::string title);
    ~VDrawable() override;

    const AttributeTable& GetAttributeTable() const override;
    // The table "drawable"; the component base copies it and adds its own rows.
    static const AttributeTable& GetStaticAttributeTable();

    // DrawBackground, DrawText, DrawBorder, DrawForeground.
    void Draw(juce::Graphics& g) override;
    // The parts' attributes (each part read only when an attribute of its prefix is present),
    // the composite's own and, for an unprefixed element, the extras (gradient of the background,
    // font, fontsize, ellipsize, fitted settings, underline, uppercase, text-spacing).
    // Throws Veltrix::CException; attributes read before the failing one keep their new values.
    void InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                     std::string_view prefix, bool readBounds) override;
    // Also passes the resulting bounds to each part as its reference area.
    void SetReferenceArea(juce::Rectangle<float> area) override;
    // Also passes bounds to each part as its reference area.
    void SetBounds(juce::Rectangle<float> bounds) override;
    // parent must be a VDrawable or null; each part is parented to the parent's matching part.
    void SetParent(IDrawable* parent) override;
    void SetScaleSource(IScaleSource* source) override;
    void SetRepaintHandler(RepaintHandler* handler) override;

    // BuildFillShape without an area.
    virtual DrawableShape GetShape() const;
    // The shape inside the border: GetShape inset by the border thickness when the border is on.
    virtual DrawableShape GetInnerShape() const;
    virtual void SetText(std::string_view text);
    virtual const std::string& GetText() const;
    virtual void SetTextColour(juce::Colour colour);
    // The text part's font (stored only when it differs); with applySize also its font size, the
    // font's height in points, through the scaled setter.
    virtual void SetFont(const juce::Font& font, bool applySize);

    void SetBackgroundColour(juce::Colour colour);
    void SetBorderColour(juce::Colour colour);

    // ---- shapes ----
    // The fill shape for area (default: GetBounds): inset by the border offset, rounded when
    // corners and a corner size are set (radius grown by the visible border's thickness).
    DrawableShape BuildFillShape(std::optional<juce::Rectangle<float>> area = std::nullopt) const;
    // Border on, some side on, thickness above 0 and something opaque to paint.
    bool IsBorderVisible() const;
    // The stroke path of the border for area (default: GetBounds) at thickness (default: the
    // effective thickness), on the rectangle inset by half the thickness; an open path when only
    // some sides are on, reaching the area's edge where a neighbouring side is off.
    DrawableShape BuildBorderShape(std::optional<juce::Rectangle<float>> area = std::nullopt,
                                   std::optional<float> thickness = std::nullopt) const;
    // The border part's thickness, raised to 0.1 when it lies between 0 and 0.1.
    float GetEffectiveBorderThickness() const;

    // ---- drawing helpers (the steps of Draw; the component base calls them in its own order) ----
    void DrawBackground(juce::Graphics& g) const;
    // The text part in the composite's own coordinates, unless the text is hidden or invisible.
    void DrawText(juce::Graphics& g) const;
    void DrawBorder(juce::Graphics& g) const;
    void DrawForeground(juce::Graphics& g) const;
    // Fills the fill shape with colour; nothing at alpha 0.
    void FillShapeWithColour(juce::Graphics& g, juce::Colour colour) const;
    // Strokes a border of colour and thickness (inheriting the border part's dash and gradient
    // settings) on area, or on GetBounds when area has no positive size. Changes no attribute of
    // the composite; the repaint handler is asked about the temporary stroke only (and must
    // ignore it).
    void StrokeBorderWith(juce::Graphics& g, juce::Colour colour, float thickness, juce::Rectangle<float> area) const;

    // Side flags from a number (1 all sides, 0 or any other number none) or 1..maxLetters of the
    // letters a (all), t, b, l, r. Throws Veltrix::CException naming drawableName.
    static int GetSidesFromAttribute(std::string_view text, std::string_view drawableName, int maxLetters);

    // ---- the parts ----
    FilledDrawable& GetBackground() noexcept { return m_background; }
    const FilledDrawable& GetBackground() const noexcept { return m_background; }
    StrokeDrawable& GetBorder() noexcept { return m_border; }
    const StrokeDrawable& GetBorder() const noexcept { return m_border; }
    TextDrawable& GetTextDrawable() noexcept { return m_text; }
    const TextDrawable& GetTextDrawable() const noexcept { return m_text; }
    FilledDrawable& GetForeground() noexcept { return m_foreground; }
    const FilledDrawable& GetForeground() const noexcept { return m_foreground; }

    // ---- own attributes (get: own, else inherited, else the fallback; set: stored on change,
    // then a repaint request) ----
    // Scaled.
    float GetCornerSize() const;
    void SetCornerSize(float size);
    int GetCorners() const;
    void SetCorners(int flags);
    bool GetBorderOn() const;
    void SetBorderOn(bool on);
    bool GetTextDisplay() const;
    void SetTextDisplay(bool display);
    // Scaled.
    float GetBorderOffset() const;
    void SetBorderOffset(float offset);
    int GetBorderSides() const;
    void SetBorderSides(int flags);

private:
    const VDrawable* ParentComposite() const;
    // The four parts in member order, for what the composite hands down to each alike.
    std::array<IDrawable*, 4> Parts();

    FilledDrawable m_background;
    StrokeDrawable m_border;
    TextDrawable m_text;
    FilledDrawable m_foreground;
    std::optional<float> m_cornerSize;   // unscaled
    std::optional<int> m_corners;
    std::optional<bool> m_borderOn;
    std::optional<bool> m_textDisplay;
    std::optional<float> m_borderOffset; // unscaled
    std::optional<int> m_borderSides;
};
} // namespace Veltrix::JuceVeltrixLib
