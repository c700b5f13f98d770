/*
 * Implements a composite that paints a background fill, a text, a border outline and a foreground
 * fill through four part objects, and builds the geometry the fills and the outline need. Values
 * arrive through the attribute table, the setters or InitFromXML, and land either in a part or in
 * one of the composite's optional fields, whose getters fall back to the parent composite. Draw
 * then derives its shapes from the current bounds, corner flags and sizes, so bounds have to be in
 * place before painting. SetParent, SetBounds, SetReferenceArea, SetScaleSource and
 * SetRepaintHandler forward to the parts to keep them in step with the composite.
 */
#include "graphics/VDrawable.h"

#include "graphics/AttributeText.h"
#include "Utils/XMLUtils.h"
#include "VFont.h"

#include "basictools/Exception.h"
#include "basictools/xml_tools.h"

#include <algorithm>
#include <climits>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
// A row of the text part's accessors, reached through the composite.
template <class R, class Arg>
AttributeDescriptor TextPartRow(std::int32_t type, AttributeValue defaultValue, R (TextDrawable::*getter)() const,
                                void (TextDrawable::*setter)(Arg))
{
    // The inner row's accessors expect the text part as their holder, while a caller of this table
    // hands in the composite. The row keeps the inner type and default and swaps in accessors that
    // first step from the composite to its text part. The inner functions are captured by value,
    // so the row does not depend on this local. A holder that is not a VDrawable makes the
    // reference cast throw std::bad_cast.
    AttributeDescriptor inner = MakeAttributeRow(type, std::move(defaultValue), getter, setter);
    AttributeDescriptor row = inner;
    row.getter = [get = inner.getter](const AttributesHolder& h) { return get(dynamic_cast<const VDrawable&>(h).GetTextDrawable()); };
    row.setter = [set = inner.setter](AttributesHolder& h, const AttributeValue& v) { set(dynamic_cast<VDrawable&>(h).GetTextDrawable(), v); };
    return row;
}

// "text-x", "text-y", "text-w", "text-h": one coordinate of the text part's box.
AttributeDescriptor TextBoxRow(int index)
{
    // Index picks the coordinate: 0 is x, 1 is y, 2 is width, 3 is height. The array in the getter
    // and the switch in the setter must keep the same order.
    AttributeDescriptor row;
    row.type = kAttributeReal;
    row.defaultValue = 0.0;
    row.getter = [index](const AttributesHolder& h) {
        const juce::Rectangle<float> b = dynamic_cast<const VDrawable&>(h).GetTextDrawable().GetBounds();
        const float values[4] = {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
        return AttributeValue(values[index]);
    };
    row.setter = [index](AttributesHolder& h, const AttributeValue& v) {
        TextDrawable& text = dynamic_cast<VDrawable&>(h).GetTextDrawable();
        // The whole box is read, changed in one coordinate and written back, so setting "text-x"
        // also sets y, width and height again to their current values.
        juce::Rectangle<float> b = text.GetBounds();
        const float value = v.AsFloat();
        switch (index)
        {
        case 0: b.setX(value); break;
        case 1: b.setY(value); break;
        // A negative size is stored as 0, so -5 gives an empty box; x and y may be negative.
        case 2: b.setWidth(std::max(value, 0.0f)); break;
        default: b.setHeight(std::max(value, 0.0f)); break;
        }
        text.SetBounds(b);
    };
    return row;
}

// True when at least one bit is shared, not when the whole mask is present. Corners rely on this:
// flags of 1 (top) meet both the top-left mask 5 and the top-right mask 9.
bool Has(int flags, int mask) { return (flags & mask) != 0; }
} // namespace

VDrawable::VDrawable() : VDrawable(std::string()) {}

// The title is copied into the base and each part, so it must not be moved into the first of them.
VDrawable::VDrawable(std::string title)
    : IDrawable(title), m_background(title), m_border(title), m_text(title), m_foreground(title)
{
}

VDrawable::~VDrawable() = default;

const AttributeTable& VDrawable::GetStaticAttributeTable()
{
    static const AttributeTable table = [] {
        using V = VDrawable;
        // Order matters here: the parts' rows are imported first and the composite's own rows
        // added last, so that an own row such as "text" or "fontsize" wins over an imported one of
        // the same name.
        AttributeTable t("drawable");
        t.ImportWithPrefix("bg-", &V::m_background, FilledDrawable::GetStaticAttributeTable());
        t.ImportWithPrefix("fg-", &V::m_foreground, FilledDrawable::GetStaticAttributeTable());
        t.ImportWithPrefix("", &V::m_text, TextDrawable::GetStaticAttributeTable());
        t.ImportWithPrefix("border-", &V::m_border, StrokeDrawable::GetStaticAttributeTable());

        t.Add("title", MakeAttributeRow(kAttributeText, std::string(), &V::GetTitle, &V::SetTitle));
        t.Add("border", MakeAttributeRow(kAttributeFlag, false, &V::GetBorderOn, &V::SetBorderOn));
        AttributeDescriptor corners = MakeAttributeRow(kAttributeInt, 0, &V::GetCorners, &V::SetCorners);
        // Text for this row is read as side letters or a number, not as a plain integer: "tl"
        // gives 1 | 4 = 5, and "1" gives 15 rather than 1.
        corners.parser = [](std::string_view text, std::string_view name) { return AttributeValue(GetSidesFromAttribute(text, name, 2)); };
        t.Add("rounded-corners", std::move(corners));
        t.Add("rounded-corners-size", MakeAttributeRow(kAttributeReal, 0.0, &V::GetCornerSize, &V::SetCornerSize));
        t.Add("border-offset", MakeAttributeRow(kAttributeReal, 0.0, &V::GetBorderOffset, &V::SetBorderOffset));
        t.Add("text", MakeAttributeRow(kAttributeText, std::string(), &V::GetText, &V::SetText));
        t.Add("ellipsize", TextPartRow(kAttributeFlag, false, &TextDrawable::GetEllipsize, &TextDrawable::SetEllipsize));
        t.Add("text-x", TextBoxRow(0));
        t.Add("text-y", TextBoxRow(1));
        t.Add("text-w", TextBoxRow(2));
        t.Add("text-h", TextBoxRow(3));
        AttributeDescriptor colour = TextPartRow(kAttributeColour, juce::Colour(0xFF000000), &TextDrawable::GetColour, &TextDrawable::SetColour);
        // Replaces the direct write to the text part with a call to the virtual SetTextColour, so
        // a subclass that overrides it also sees colours set through the table.
        colour.setter = [](AttributesHolder& h, const AttributeValue& v) { dynamic_cast<V&>(h).SetTextColour(v.AsColour()); };
        t.Add("text-color", std::move(colour));
        AttributeDescriptor justify = TextPartRow(kAttributeInt, 36, &TextDrawable::GetJustification, &TextDrawable::SetJustification);
        justify.parser = [](std::string_view text, std::string_view name) {
            return AttributeValue(TextDrawable::GetJustificationFromAttribute(text, name));
        };
        t.Add("text-justify", std::move(justify));
        t.Add("text-display", MakeAttributeRow(kAttributeFlag, true, &V::GetTextDisplay, &V::SetTextDisplay));
        t.Add("fitted-max-lines", TextPartRow(kAttributeInt, 1000, &TextDrawable::GetFittedMaxLines, &TextDrawable::SetFittedMaxLines));
        t.Add("fitted-horizontal-squeeze",
              TextPartRow(kAttributeReal, 0.0, &TextDrawable::GetFittedMaxSqueeze, &TextDrawable::SetFittedMaxSqueeze));
        t.Add("fontsize", TextPartRow(kAttributeReal, 14.0, &TextDrawable::GetFontSize, &TextDrawable::SetFontSize));
        AttributeDescriptor font;
        font.type = kAttributeText;
        font.defaultValue = std::string("<Sans-Serif>");
        font.getter = [](const AttributesHolder& h) {
            return AttributeValue(VFont::GetInstance()->GetFontName(dynamic_cast<const V&>(h).GetTextDrawable().GetDrawFont()));
        };
        font.setter = [](AttributesHolder& h, const AttributeValue& v) {
            // Goes through the virtual SetFont and passes false, because the size has its own row,
            // "fontsize"; setting the font by name must not overwrite it.
            dynamic_cast<V&>(h).SetFont(VFont::GetInstance()->GetFont(v.AsString()), false);
        };
        t.Add("font", std::move(font));
        t.Add("underline", TextPartRow(kAttributeFlag, false, &TextDrawable::GetUnderline, &TextDrawable::SetUnderline));
        t.Add("uppercase", TextPartRow(kAttributeFlag, false, &TextDrawable::GetUppercase, &TextDrawable::SetUppercase));
        return t;
    }();
    return table;
}

const AttributeTable& VDrawable::GetAttributeTable() const { return GetStaticAttributeTable(); }

// ---- propagation to the parts -------------------------------------------------------------------

void VDrawable::SetParent(IDrawable* parent)
{
    IDrawable::SetParent(parent);
    // Null when there is no parent or when it is not a VDrawable. In both cases the parts are
    // detached, so none of them keeps a link into a former parent.
    VDrawable* composite = dynamic_cast<VDrawable*>(parent);
    jassert(parent == nullptr || composite != nullptr); // looks fall back to looks only
    m_background.SetParent(composite != nullptr ? &composite->m_background : nullptr);
    m_border.SetParent(composite != nullptr ? &composite->m_border : nullptr);
    m_text.SetParent(composite != nullptr ? &composite->m_text : nullptr);
    m_foreground.SetParent(composite != nullptr ? &composite->m_foreground : nullptr);
}

void VDrawable::SetScaleSource(IScaleSource* source)
{
    // Parts and composite share one source, so the parts' sizes scale in line with the corner size
    // and border offset.
    IDrawable::SetScaleSource(source);
    for (IDrawable* part : Parts())
        part->SetScaleSource(source);
}

void VDrawable::SetRepaintHandler(RepaintHandler* handler)
{
    IDrawable::SetRepaintHandler(handler);
    for (IDrawable* part : Parts())
        part->SetRepaintHandler(handler);
}

void VDrawable::SetBounds(juce::Rectangle<float> bounds)
{
    IDrawable::SetBounds(bounds);
    for (IDrawable* part : Parts())
        part->SetReferenceArea(bounds);
}

void VDrawable::SetReferenceArea(juce::Rectangle<float> area)
{
    IDrawable::SetReferenceArea(area);
    // Read only after the base has taken the new area, since the composite's bounds may depend on
    // it. The parts are given these bounds, not the area itself.
    const juce::Rectangle<float> bounds = GetBounds();
    for (IDrawable* part : Parts())
        part->SetReferenceArea(bounds);
}

std::array<IDrawable*, 4> VDrawable::Parts() { return {&m_background, &m_border, &m_text, &m_foreground}; }

// ---- own attributes -----------------------------------------------------------------------------

float VDrawable::GetCornerSize() const { return InheritedSize(*this, &VDrawable::m_cornerSize, 0.0f); }
// The corner size and the border offset are held unscaled, which is why they use the size helpers
// where the flags use the plain attribute helpers.
void VDrawable::SetCornerSize(float size) { StoreSize(m_cornerSize, size); }
int VDrawable::GetCorners() const { return InheritedValue(*this, &VDrawable::m_corners, 0); }
void VDrawable::SetCorners(int flags) { StoreAttribute(m_corners, flags); }
bool VDrawable::GetBorderOn() const { return InheritedValue(*this, &VDrawable::m_borderOn, false); }
void VDrawable::SetBorderOn(bool on) { StoreAttribute(m_borderOn, on); }
bool VDrawable::GetTextDisplay() const { return InheritedValue(*this, &VDrawable::m_textDisplay, true); }
void VDrawable::SetTextDisplay(bool display) { StoreAttribute(m_textDisplay, display); }
float VDrawable::GetBorderOffset() const { return InheritedSize(*this, &VDrawable::m_borderOffset, 0.0f); }
void VDrawable::SetBorderOffset(float offset) { StoreSize(m_borderOffset, offset); }
// The cast gives the fallback the same type, int, as the stored flags.
int VDrawable::GetBorderSides() const { return InheritedValue(*this, &VDrawable::m_borderSides, static_cast<int>(kAllSides)); }
void VDrawable::SetBorderSides(int flags) { StoreAttribute(m_borderSides, flags); }

void VDrawable::SetText(std::string_view text) { m_text.SetText(text); }
const std::string& VDrawable::GetText() const { return m_text.GetText(); }
void VDrawable::SetTextColour(juce::Colour colour) { m_text.SetColour(colour); }
void VDrawable::SetBackgroundColour(juce::Colour colour) { m_background.SetColour(colour); }
void VDrawable::SetBorderColour(juce::Colour colour) { m_border.SetColour(colour); }

void VDrawable::SetFont(const juce::Font& font, bool applySize)
{
    m_text.SetFont(font);
    if (applySize)
        m_text.SetFontSize(font.getHeightInPoints());
}

const VDrawable* VDrawable::ParentComposite() const { return dynamic_cast<const VDrawable*>(GetParent()); }

int VDrawable::GetSidesFromAttribute(std::string_view text, std::string_view drawableName, int maxLetters)
{
    // Numbers are handled before the length check, so maxLetters limits letters only. 1 gives 15,
    // while 0, 2 or any other number gives 0.
    if (const std::optional<long> number = AttributeText::LeadingInteger(text))
        return *number == 1 ? static_cast<int>(kAllSides) : 0;
    const std::string name(drawableName);
    // Clamping maxLetters at 0 keeps a negative limit from turning into a huge unsigned one. Empty
    // text that is not read as a number ends here too, so callers that treat empty as absent must
    // test for it first.
    if (text.empty() || text.size() > static_cast<std::size_t>(std::max(maxLetters, 0)))
        VELTRIX_THROW("Bad corner flag for drawable " + name + ": " + AttributeText::Quoted(text) + ".");
    int flags = 0;
    // Letters combine by OR in either case and in any order, and repeats do no harm: "tbl" gives 1
    // | 2 | 4 = 7, "TT" gives 1. With a limit of 3, all four sides can only be written as "a" or
    // "1".
    for (const char letter : text)
    {
        switch (AttributeText::LowerAscii(letter))
        {
        case 'a': flags |= kAllSides; break;
        case 't': flags |= kSideTop; break;
        case 'b': flags |= kSideBottom; break;
        case 'l': flags |= kSideLeft; break;
        case 'r': flags |= kSideRight; break;
        default:
            VELTRIX_THROW("Unknown Corner flag '" + std::string(1, letter) + "' for drawable " + name + ": " + AttributeText::Quoted(text) + ".");
        }
    }
    return flags;
}

// ---- shapes -------------------------------------------------------------------------------------

float VDrawable::GetEffectiveBorderThickness() const
{
    // A thickness of 0.05 becomes 0.1, but 0 stays exactly 0, so callers can still use 0 to mean
    // that there is no border.
    const float t = m_border.GetThickness();
    return (t > 0.0f && t < 0.1f) ? 0.1f : t;
}

bool VDrawable::IsBorderVisible() const
{
    // Written as a negated comparison so that a thickness that is not a number also counts as no
    // border.
    if (!GetBorderOn() || GetBorderSides() == 0 || !(GetEffectiveBorderThickness() > 0.0f))
        return false;
    const juce::Colour colour = m_border.GetColour();
    if (!m_border.GetUseGradient())
        return colour.getAlpha() != 0;
    // With a gradient in use, the stops decide visibility and one stop with some alpha is enough.
    const Gradient& gradient = m_border.GetGradient();
    for (const GradientStop& stop : gradient.stops)
        if (stop.colour.getAlpha() != 0)
            return true;
    // Reached only when every stop is fully transparent or there are none. A single-stop gradient
    // then counts as visible if the plain colour has alpha; with no stops or several, the border
    // is invisible.
    return gradient.stops.size() == 1 && colour.getAlpha() != 0;
}

DrawableShape VDrawable::BuildFillShape(std::optional<juce::Rectangle<float>> area) const
{
    const juce::Rectangle<float> a = area.value_or(GetBounds());
    const float s = GetCornerSize();
    const int c = GetCorners();
    const float d = GetBorderOffset();
    // An offset of 3 turns a 100 by 40 area into 94 by 34, moved by 3 each way. An offset of more
    // than half the size gives a width or height of 0 instead of a negative one.
    const juce::Rectangle<float> inset(a.getX() + d, a.getY() + d, std::max(a.getWidth() - 2.0f * d, 0.0f),
                                       std::max(a.getHeight() - 2.0f * d, 0.0f));
    // Both corner flags and a positive size are needed for rounding. The plain rectangle lets
    // FillShapeWithColour use fillRect instead of filling a path.
    if (c == 0 || !(s > 0.0f))
        return DrawableShape::Rectangle(inset);

    // With thickness 2, corner size 8 and offset 1 the radius is 2 + 8 - 1 = 9. An offset larger
    // than thickness plus size gives 0, thus square corners. Without a visible border the size is
    // used as it is.
    const float radius = IsBorderVisible() ? std::max(GetEffectiveBorderThickness() + s - d, 0.0f) : s;
    juce::Path path;
    path.addRoundedRectangle(inset.getX(), inset.getY(), inset.getWidth(), inset.getHeight(), radius, radius, Has(c, kCornerTopLeft),
                             Has(c, kCornerTopRight), Has(c, kCornerBottomLeft), Has(c, kCornerBottomRight));
    DrawableShape shape;
    shape.kind = DrawableShape::kPath;
    // For a path, the rectangle records the area before the inset; only an area without positive
    // size falls back to the path's own bounds.
    shape.rectangle = (a.getWidth() > 0.0f && a.getHeight() > 0.0f) ? a : path.getBounds();
    shape.path = std::move(path);
    return shape;
}

DrawableShape VDrawable::GetShape() const { return BuildFillShape(); }

DrawableShape VDrawable::BuildBorderShape(std::optional<juce::Rectangle<float>> area, std::optional<float> thickness) const
{
    const juce::Rectangle<float> a = area.value_or(GetBounds());
    const float t = thickness.value_or(GetEffectiveBorderThickness());
    // The path runs along the middle of the stroke. For a 100 by 40 area at 0,0 and thickness 4 it
    // spans 2 to 98 and 2 to 38, so the stroke covers 0 to 4 and 96 to 100 across and stays inside
    // the area. An area thinner than the stroke collapses to a line, not a reversed box.
    const float x0 = a.getX() + t / 2.0f;
    const float y0 = a.getY() + t / 2.0f;
    const float x1 = x0 + std::max(a.getWidth() - t, 0.0f);
    const float y1 = y0 + std::max(a.getHeight() - t, 0.0f);
    const float f = t / 2.0f;
    const int sides = GetBorderSides();
    const int c = GetCorners();
    const float s = GetCornerSize();
    const bool tl = Has(c, kCornerTopLeft);
    const bool tr = Has(c, kCornerTopRight);
    const bool bl = Has(c, kCornerBottomLeft);
    const bool br = Has(c, kCornerBottomRight);

    juce::Path path;
    if (sides == kAllSides)
    {
        if (c != 0)
            path.addRoundedRectangle(x0, y0, x1 - x0, y1 - y0, s, s, tl, tr, bl, br);
        else
            path.addRectangle(x0, y0, x1 - x0, y1 - y0);
    }
    else
    {
        // An open path along the sides that are on. Where a neighbouring side is off, the side
        // reaches half the thickness further, so the stroke ends flush with the area's edge.
        const float rx = std::min(s, (x1 - x0) / 2.0f);
        // The radius is limited to half the path's size so that two corners on one side cannot
        // overlap.
        const float ry = std::min(s, (y1 - y0) / 2.0f);
        const float cx = 0.45f * rx;
        const float cy = 0.45f * ry;
        // The sides are visited clockwise: top, right, bottom, left. A side continues from the end
        // of the one before it when that is on, and starts a new subpath when it is off, so
        // changing this order breaks the joins.
        const bool top = Has(sides, kSideTop);
        const bool bottom = Has(sides, kSideBottom);
        const bool left = Has(sides, kSideLeft);
        const bool right = Has(sides, kSideRight);
        if (top)
        {
            // With only the top on, square corners, a 100 by 40 area at 0,0 and thickness 4, this
            // starts at 2 - 2 = 0 and the line ends at 98 + 2 = 100, the full width of the area.
            path.startNewSubPath(tl ? x0 + rx : (left ? x0 : x0 - f), y0);
            if (tr)
            {
                path.lineTo(x1 - rx, y0);
                if (right)
                    path.cubicTo(x1 - cx, y0, x1, y0 + cy, x1, y0 + ry);
            }
            else
            {
                path.lineTo(right ? x1 : x1 + f, y0);
            }
        }
        if (right)
        {
            // startY matters only when the top is off; otherwise the path already stands at the
            // top side's end, past the curve if there is one.
            const float startY = tr ? y0 + ry : (top ? y0 : y0 - f);
            const float endY = br ? y1 - ry : (bottom ? y1 : y1 + f);
            if (!top)
                path.startNewSubPath(x1, startY);
            path.lineTo(x1, endY);
            // A corner is curved only when both of its sides are on. If the bottom is off, the
            // right side simply stops short of the rounded corner, at y1 - ry.
            if (br && bottom)
                path.cubicTo(x1, y1 - cy, x1 - cx, y1, x1 - rx, y1);
        }
        if (bottom)
        {
            const float startX = br ? x1 - rx : (!right ? x1 + f : x1);
            const float endX = bl ? x0 + rx : (left ? x0 : x0 - f);
            if (!right)
                path.startNewSubPath(startX, y1);
            path.lineTo(endX, y1);
            if (bl && left)
                path.cubicTo(x0 + cx, y1, x0, y1 - cy, x0, y1 - ry);
        }
        if (left)
        {
            // As the last side, left ends where the top began when both are on. The path is not
            // closed, because at least one side is off in this branch.
            const float startY = bl ? y1 - ry : (!bottom ? y1 + f : y1);
            const float endY = tl ? y0 + ry : (top ? y0 : y0 - f);
            if (!bottom)
                path.startNewSubPath(x0, startY);
            path.lineTo(x0, endY);
            if (tl && top)
                path.cubicTo(x0, y0 + cy, x0 + cx, y0, x0 + rx, y0);
        }
    }
    DrawableShape shape;
    shape.kind = DrawableShape::kPath;
    shape.rectangle = (a.getWidth() > 0.0f && a.getHeight() > 0.0f) ? a : path.getBounds();
    shape.path = std::move(path);
    return shape;
}

DrawableShape VDrawable::GetInnerShape() const
{
    const float t = GetEffectiveBorderThickness();
    // Tests whether the border is on, not whether it is visible, so a fully transparent border
    // still takes up its thickness.
    if (!GetBorderOn() || t == 0.0f)
        return GetShape();
    DrawableShape shape = GetShape();
    if (shape.kind != DrawableShape::kPath)
    {
        // A rectangle of 100 by 40 at 10,10 with thickness 2 becomes 96 by 36 at 12,12.
        const juce::Rectangle<float> r = shape.rectangle;
        shape.rectangle = {r.getX() + t, r.getY() + t, std::max(r.getWidth() - 2.0f * t, 0.0f), std::max(r.getHeight() - 2.0f * t, 0.0f)};
        return shape;
    }
    // Scaled about the path's own top-left corner, so that the inner shape of a composite away
    // from the origin stays inside its border (scaling about the origin would slide it towards
    // 0,0; the result is the same for a path at the origin).
    const juce::Rectangle<float> b = shape.path.getBounds();
    // For a path 100 by 40 at 10,10 and thickness 2, sx is 0.96 and sy is 0.9, giving 96 by 36.
    // Moved back with the extra thickness it starts at 12,12, matching the rectangle case. The
    // lower limit of 1 prevents division by zero on an empty path.
    const float sx = 1.0f - 2.0f * t / std::max(b.getWidth(), 1.0f);
    const float sy = 1.0f - 2.0f * t / std::max(b.getHeight(), 1.0f);
    shape.path.applyTransform(
        juce::AffineTransform::translation(-b.getX(), -b.getY()).scaled(sx, sy).translated(b.getX() + t, b.getY() + t));
    shape.rectangle = shape.path.getBounds();
    return shape;
}

// ---- drawing ------------------------------------------------------------------------------------

void VDrawable::Draw(juce::Graphics& g)
{
    // Each step paints over the ones before it, so the border covers text that reaches the edge
    // and the foreground fill lies on top of everything.
    DrawBackground(g);
    DrawText(g);
    DrawBorder(g);
    DrawForeground(g);
}

void VDrawable::DrawBackground(juce::Graphics& g) const { m_background.FillShape(g, BuildFillShape()); }
void VDrawable::DrawForeground(juce::Graphics& g) const { m_foreground.FillShape(g, BuildFillShape()); }

void VDrawable::DrawBorder(juce::Graphics& g) const
{
    if (IsBorderVisible())
        m_border.StrokeShape(g, BuildBorderShape());
}

void VDrawable::DrawText(juce::Graphics& g) const
{
    if (!GetTextDisplay() || m_text.IsInvisible())
        return;
    const juce::Rectangle<float> bounds = GetBounds();
    // At the origin the part's coordinates already match those of the composite, so saving the
    // graphics state and adding a transform can be skipped.
    if (bounds.getX() == 0.0f && bounds.getY() == 0.0f)
    {
        m_text.Paint(g);
        return;
    }
    // Restores the graphics state on leaving the method, so the translation does not carry over to
    // the border and foreground drawn next.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::translation(bounds.getX(), bounds.getY()));
    m_text.Paint(g);
}

void VDrawable::FillShapeWithColour(juce::Graphics& g, juce::Colour colour) const
{
    if (colour.getAlpha() == 0)
        return;
    const DrawableShape shape = BuildFillShape();
    g.setColour(colour);
    if (shape.kind == DrawableShape::kRectangle)
    {
        g.fillRect(shape.rectangle);
        return;
    }
    const juce::Path path = shape.ToPath();
    if (!g.isClipEmpty() && !path.isEmpty())
        g.fillPath(path);
}

void VDrawable::StrokeBorderWith(juce::Graphics& g, juce::Colour colour, float thickness, juce::Rectangle<float> area) const
{
    // A temporary stroke under the border part inherits its dash and gradient settings and its
    // scale source; the part itself is left untouched.
    StrokeDrawable stroke;
    // The cast is there because SetParent takes a non-const pointer, while this method is const.
    stroke.SetParent(const_cast<StrokeDrawable*>(&m_border));
    stroke.SetColour(colour);
    stroke.SetThickness(thickness);
    const bool usable = area.getWidth() > 0.0f && area.getHeight() > 0.0f;
    // The same thickness goes to the path and to the stroke, since the path is inset by half of
    // it; using the border part's own thickness here would shift the outline off the area's edge.
    stroke.StrokeShape(g, BuildBorderShape(usable ? std::optional<juce::Rectangle<float>>(area) : std::nullopt, thickness));
}

// ---- XML ----------------------------------------------------------------------------------------

void VDrawable::InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                            std::string_view prefix, bool readBounds)
{
    // An owned copy, because the part prefixes are built by appending to it, for example "hover-"
    // to "hover-bg-".
    const std::string p(prefix);
    const std::string_view nodeName = element != nullptr ? std::string_view(element->name(), element->name_size()) : std::string_view();
    const XMLUtils::Constants& numbers = context.numericConstants;
    auto find = [&](std::string_view name) { return XMLUtils::GetPrefixedAttribute(name, prefix, element, fallback); };
    auto text = [&](const XMLUtils::Attribute* a) { return SubstituteStringConstants(context, XMLUtils::ValueOf(*a)); };
    // An absent flag clears the slot, so reading a new element drops an earlier own value and the
    // inherited one applies again.
    auto readBool = [&](std::string_view name, std::optional<bool>& slot) {
        if (const auto* a = find(name))
            slot = GetBoolAttribute(a, nodeName, numbers);
        else
            slot.reset();
    };

    // A part without attributes of its prefix is skipped and keeps its state. The fills and the
    // border do not read bounds of their own.
    if (XMLUtils::HasPrefixedAttribute(p + "bg-", element, fallback))
        m_background.InitFromXML(element, fallback, context, p + "bg-", false);
    if (XMLUtils::HasPrefixedAttribute(p + "border-", element, fallback))
        m_border.InitFromXML(element, fallback, context, p + "border-", false);
    // Presence is tested with "text" appended, but the part gets the plain prefix, and unlike the
    // other parts it also reads its box.
    if (XMLUtils::HasPrefixedAttribute(p + "text", element, fallback))
        m_text.InitFromXML(element, fallback, context, prefix, true);
    if (XMLUtils::HasPrefixedAttribute(p + "fg-", element, fallback))
        m_foreground.InitFromXML(element, fallback, context, p + "fg-", false);

    // String constants are substituted before the test for empty, and an empty result counts as
    // absent. The flags then keep their previous value, whereas the corner size and border offset
    // below are cleared when missing.
    if (const auto* a = find("rounded-corners"))
        if (const std::string value = text(a); !value.empty())
            m_corners = GetSidesFromAttribute(value, GetTitle(), 2);
    m_cornerSize = XMLUtils::ReadFloat("rounded-corners-size", prefix, element, fallback, numbers, kMaxFloat);
    // A size alone rounds all corners: size 8 with no flags stores 15. Flags of 1, read just above
    // or inherited, stay as they are, so this has to follow the reading of both attributes.
    if (m_cornerSize && *m_cornerSize > 0.0f && GetCorners() == 0)
        m_corners = static_cast<int>(kAllSides);
    m_borderOffset = XMLUtils::ReadFloat("border-offset", prefix, element, fallback, numbers, kMaxFloat);
    if (const auto* a = find("border-style"))
        if (const std::string value = text(a); !value.empty())
            m_borderSides = GetSidesFromAttribute(value, GetTitle(), 3);
    // Must come after the border part is read and before the next test. That test asks whether
    // m_borderOn holds a value, not whether it is true, so an explicit false keeps the border off
    // even with a positive thickness.
    readBool("border", m_borderOn);
    // A positive thickness turns the border on unless "border" (here or inherited) says so.
    if (m_border.GetThickness() > 0.0f && !m_borderOn && !GetBorderOn())
        m_borderOn = true;
    readBool("text-display", m_textDisplay);
    if (readBounds)
        InitBoundsFromXML(element, fallback, context, prefix);
    // A prefixed element, such as one look among several, stops here, because the attributes below
    // are looked up by their bare names and belong to the element as a whole.
    if (!prefix.empty())
        return;

    // The extras of an unprefixed element.
    if (Gradient::HasXMLAttributes(element, fallback, ""))
    {
        Gradient gradient;
        gradient.InitFromXML(element, fallback, context, GetTitle(), "");
        m_background.SetGradient(gradient); // stored and notified only when it differs
    }
    if (const auto* a = XMLUtils::GetAttribute("font", element, fallback))
        if (const std::string name = text(a); !name.empty())
            m_text.SetFont(VFont::GetInstance()->GetFont(name));
    // From here on, a missing attribute leaves the text part's value alone instead of clearing it.
    if (const std::optional<float> size = XMLUtils::ReadFloat("fontsize", element, fallback, numbers, kMaxFloat))
        m_text.SetFontSize(*size);
    if (const auto* a = XMLUtils::GetAttribute("ellipsize", element, fallback))
        m_text.SetEllipsize(GetBoolAttribute(a, nodeName, numbers));
    // The fitted settings are read only if the text part is in fitted mode at this point, after
    // its own attributes were handled above; in any other mode they are ignored.
    if (m_text.GetLayoutMode() == TextDrawable::kLayoutFitted)
    {
        if (const std::optional<int> lines = XMLUtils::ReadInt("fitted-max-lines", element, fallback, numbers, INT_MAX))
            m_text.SetFittedMaxLines(*lines);
        if (const std::optional<float> squeeze = XMLUtils::ReadFloat("fitted-horizontal-squeeze", element, fallback, numbers, kMaxFloat))
            m_text.SetFittedMaxSqueeze(*squeeze);
    }
    // Underline and uppercase are read as numbers, and any value other than 0 turns them on.
    if (const std::optional<float> underline = XMLUtils::ReadFloat("underline", element, fallback, numbers, kMaxFloat))
        m_text.SetUnderline(*underline != 0.0f);
    if (const std::optional<float> upper = XMLUtils::ReadFloat("uppercase", element, fallback, numbers, kMaxFloat))
        m_text.SetCaseMode(*upper != 0.0f ? TextDrawable::kCaseUpper : TextDrawable::kCaseAsWritten);
    if (const std::optional<float> spacing = XMLUtils::ReadFloat("text-spacing", element, fallback, numbers, kMaxFloat))
        m_text.SetCharacterSpacing(*spacing);
}
} // namespace Veltrix::JuceVeltrixLib
