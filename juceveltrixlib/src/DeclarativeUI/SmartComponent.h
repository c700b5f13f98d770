#pragma once
// The UI library's component base: a JUCE component that is also its own main look (a VDrawable),
// with a hover and a disabled look that inherit from it, a table of named attributes ("smartcomponent")
// through which builders and slots configure it, children it owns and re-places on every resize
// (managed children), state images, effect layers, and painting either live, from a cached image
// of its whole sub-tree, or through an OpenGL surface owned by its scale source.
//
// Managed children are owned by the component; AddManagedChild does not make them framework
// children (the caller adds them with addChildComponent / addAndMakeVisible).
//
// The framework cannot read back its repaint-on-mouse-activity flag: the component keeps a copy,
// written by SetRepaintsOnMouseActivity (use it instead of the framework's setter).
//
// Buffered painting: EnableBufferedImage(true) asks for a cached image of the sub-tree, which the
// next RefreshBufferedImage on the component or an ancestor renders; InvalidateBufferedImage asks
// for a new one. While the image is shown the component and its sub-tree paint nothing live.
//
// Named signals: the component emits by name through its signal registry (see Emit); a signal
// that has not been registered is not emitted. The slot and signal factories, mouse, keyboard and
// focus handling live in derived layers of the library.
//
// Threads: message thread only. The attribute table is built once under the thread-safe static
// initialisation and is read-only afterwards.

#include "DeclarativeUI/ComponentFX.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIScaleSource.h"
#include "graphics/VDrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class OpenGLRenderContext;

class SmartComponent : public juce::Component,
                       public VDrawable,
                       public IDrawable::RepaintHandler,
                       public Slots,
                       public Signals
{
public:
    // How a parent places the component when it lays out its managed children.
    enum ResizeMode : int
    {
        kResizeFixed = 0,
        kResizeRelative = 1,
        kResizeScaled = 2,
        kResizeDesktopScaled = 3
    };

    struct ManagedChild
    {
        std::string name;
        std::unique_ptr<SmartComponent> child;
        juce::Rectangle<double> relative; // fractions of the parent's size
        juce::Rectangle<double> absolute; // unscaled units
    };

    explicit SmartComponent(const std::string& name);
    ~SmartComponent() override;
    SmartComponent(const SmartComponent&) = delete;
    SmartComponent& operator=(const SmartComponent&) = delete;

    // ---- attributes ----
    const AttributeTable& GetAttributeTable() const override;
    // The table "smartcomponent", shared by every instance.
    static const AttributeTable& GetStaticAttributeTable();

    void SetUrl(const std::string& url);
    const std::string& GetUrl() const noexcept { return m_url; }
    bool GetShouldSaveBounds() const noexcept { return m_shouldSaveBounds; }
    void SetShouldSaveBounds(bool save) noexcept { m_shouldSaveBounds = save; }
    std::pair<int, int> GetMaximumSize() const noexcept { return m_maximumSize; }

    // Read by the keyboard and mouse handling of the derived layers.
    virtual void SetReturnKeyClicks(bool clicks) { m_returnKeyClicks = clicks; }
    bool GetReturnKeyClicks() const noexcept { return m_returnKeyClicks; }
    bool GetClickOnMouseDown() const noexcept { return m_clickOnMouseDown; }
    void SetClickOnMouseDown(bool onDown) noexcept { m_clickOnMouseDown = onDown; }
    // A dialog panel attaches itself to its parent its own way; the base does nothing.
    virtual void AttachToParent() {}

    // The framework's flag and the copy the component reads back.
    void SetRepaintsOnMouseActivity(bool repaint);
    bool GetRepaintsOnMouseActivity() const noexcept { return m_repaintsOnMouseActivity; }

    VDrawable& GetMainLook() noexcept { return *this; }
    VDrawable& GetHoverLook() noexcept { return m_hoverLook; }
    VDrawable& GetDisabledLook() noexcept { return m_disabledLook; }
    juce::Colour GetDisableColour() const noexcept { return m_disableColour; }
    void SetDisableColour(juce::Colour colour);

    // Listeners are not owned; each is told when the component goes.
    void AddListener(ISmartComponentListener* listener);
    void RemoveListener(ISmartComponentListener* listener);

    // ---- layout and sizes ----
    virtual void AttachToScaleSource();
    void SetScaleSource(IScaleSource* source) override;
    virtual void LayoutDrawables();
    virtual void LayoutManagedChildren();
    virtual void SetSize(int width, int height);
    virtual void SetHeight(int height);
    virtual void SetWidth(int width);
    virtual int GetAvailableHeight() const;
    virtual float GetScale() const;
    virtual juce::Rectangle<int> GetScaledBounds() const;
    virtual void Open();
    virtual void Close();
    virtual void Show(int show);
    virtual void Hide(int hide);
    virtual void SetShown(bool shown);
    virtual void SetAlpha(float alpha, bool recursive);

    int GetResizeMode() const noexcept { return m_resizeMode; }
    void SetResizeMode(int mode) noexcept { m_resizeMode = mode; }
    float GetRotation() const noexcept { return m_rotation; }
    void SetRotation(float degrees);

    // Ownership passes to the component; a child already managed is not added twice.
    virtual void AddManagedChild(SmartComponent* child);
    virtual void RemoveManagedChild(SmartComponent* child);
    // The caller owns the returned child; null when no entry has that name.
    virtual SmartComponent* ReleaseManagedChild(const std::string& name);
    virtual void DeleteManagedChild(SmartComponent* child);
    virtual void DeleteAllManagedChildren();
    const std::vector<ManagedChild>& GetManagedChildren() const noexcept { return m_managedChildren; }
    // New rectangles for every entry of child (x, y, w, h in this component's coordinates).
    void UpdateManagedChildBounds(SmartComponent* child, int x, int y, int w, int h);

    virtual void FitSizeToImage(const std::string& state);
    bool SetStateImage(const std::string& state, const std::string& path, bool warn);
    bool SetBackgroundImage(const std::string& path);
    void RemoveStateImage(const std::string& state);
    juce::Image GetStateImage(const std::string& state) const;
    bool SetStateImageReloaded(const std::string& state, const std::string& path);
    // The stored path of state, empty when there is none.
    std::string GetStateImagePath(const std::string& state) const;
    bool HasStateImage(const std::string& state) const;

    void SetText(std::string_view text) override;
    bool GetFitHeightToText() const noexcept { return m_fitHeightToText; }
    void SetFitHeightToText(bool fit);
    bool GetFitWidthToText() const noexcept { return m_fitWidthToText; }
    void SetFitWidthToText(bool fit);

    std::string DescribeForLog(int x, int y) const;

    // ---- painting ----
    virtual void DrawLook(juce::Graphics& g);
    virtual void DrawDisabledOverlay(juce::Graphics& g);
    virtual void DrawHighlights(juce::Graphics& g);
    virtual void PaintBeforeLook(juce::Graphics& g);
    virtual VDrawable& GetCurrentLook();
    const VDrawable& GetCurrentLook() const { return const_cast<SmartComponent*>(this)->GetCurrentLook(); }
    virtual std::string GetCurrentImageState() const;
    virtual bool IsHighlighted() const;
    DrawableShape GetShape() const override;
    DrawableShape GetInnerShape() const override;
    void RequestRepaint(IDrawable* drawable) override;

    // Owned extra drawables, laid out over the component and drawn after the text.
    void AddExtraDrawable(std::unique_ptr<IDrawable> drawable);
    // Owned effect layers, drawn in the order added.
    void AddFX(std::unique_ptr<ComponentFX> fx);
    ComponentFX* GetFX(size_t index) const;
    size_t GetFXCount() const noexcept { return m_fx ? m_fx->size() : 0; }

    bool GetSelectionHighlight() const noexcept { return m_selectionHighlight; }
    void SetSelectionHighlight(bool on);
    bool GetOutlineHighlight() const noexcept { return m_outlineHighlight; }
    void SetOutlineHighlight(bool on);
    bool GetKeyHighlight() const noexcept { return m_keyHighlight; }
    void SetKeyHighlight(bool on);
    bool GetDebugOutline() const noexcept { return m_debugOutline; }
    void SetDebugOutline(bool on);
    // Fractions of the width and height cut out of the component's own painting.
    void SetHole(juce::Rectangle<float> hole);
    void SetClipToShape(bool clip, bool innerShape);
    void SetBackgroundImageCorners(bool follow);
    void SetBackgroundImageMargins(float x, float y);

    // Buffered painting (see the head of this file).
    void EnableBufferedImage(bool enable);
    void InvalidateBufferedImage();
    bool IsBufferActive() const noexcept { return m_bufferActive; }
    bool IsBufferDirty() const noexcept { return m_bufferDirty; }
    const juce::Image& GetBufferedImage() const noexcept { return m_bufferedImage; }

    // The component's sub-tree as it would be painted now, at the scale of its display, with the
    // OpenGL layers of the scale source; null when no display holds the component.
    juce::Image RenderToImage();

    // ---- OpenGL ----
    virtual void RenderOpenGL(int offsetX, int offsetY);
    virtual void RenderOpenGLContent();
    virtual bool UsesOpenGL() const;
    virtual void RegisterOpenGLUse();
    virtual bool NeedsOpenGL() const;
    // Draws the OpenGL sub-tree read back from the scale source's surface into g over area; false
    // (and nothing drawn) when there is nothing to draw or the context cannot be made current.
    bool RenderOpenGLToImage(juce::Graphics& g, juce::Rectangle<int> area);
    // The OpenGL view's own content below the snapshot: drawn only by a view component with a
    // renderer (HasViewRenderer) that is its surface's root, with the context already current.
    bool RenderViewOpenGL(juce::Graphics& g);
    juce::Colour GetOpenGLBackgroundColour() const noexcept { return m_openGLBackground; }
    void SetOpenGLBackgroundColour(juce::Colour colour) noexcept { m_openGLBackground = colour; }
    void SetUsesOpenGL(bool uses) noexcept { m_usesOpenGL = uses; }

    // ---- framework overrides ----
    void setVisible(bool shouldBeVisible) override;
    void enablementChanged() override;
    void resized() override;
    void moved() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool IsPaintedFromBuffer() const override;
    juce::Rectangle<int> GetPaintBounds() const override;
    std::optional<juce::Path> GetClipPath() override;
    void RefreshBufferedImage() override;

    // The nearest SmartComponent among the parents, or null.
    SmartComponent* FindSmartParent() const;

protected:
    // Emits a registered signal of that name and signature; nothing when it is not registered.
    void Emit(std::string_view name);
    void Emit(std::string_view name, int value);
    void Emit(std::string_view name, const std::string& value);

    // The render context of the scale source, or null.
    OpenGLRenderContext* GetRenderContext() const;
    // A view component with its own OpenGL renderer overrides both.
    virtual bool HasViewRenderer() const { return false; }
    virtual void RenderViewContent() {}

    const std::set<ISmartComponentListener*>& GetListeners() const noexcept { return m_listeners; }

private:
    void UpdateInheritedBuffer();
    void PaintFX(juce::Graphics& g, int z);
    bool HoleActive() const noexcept { return m_hole.getWidth() > 0.0f && m_hole.getHeight() > 0.0f; }
    void ExcludeHole(juce::Graphics& g) const;
    void DrawStateImage(juce::Graphics& g, VDrawable& look, juce::Rectangle<float> area);
    bool ClipToRoundedCorners(juce::Graphics& g, VDrawable& look) const;
    void FitHeightToText();
    void FitWidthToText();
    IUIScaleSource* GetUIScaleSource() const;
    std::vector<std::pair<std::string, std::string>>::iterator FindStateEntry(const std::string& state);
    std::vector<std::pair<std::string, std::string>>::const_iterator FindStateEntry(const std::string& state) const;
    bool IsLookOrPart(const VDrawable& look, const IDrawable* drawable) const;

    bool m_selectionHighlight = false;
    bool m_outlineHighlight = false;
    int m_alignSelf = 0;
    int m_flexOrder = 0;
    int m_flex = -1;
    int m_minWidth = 0;
    int m_maxWidth = -1;
    int m_minHeight = 0;
    int m_maxHeight = -1;
    int m_flexMarginLeft = -1;
    int m_flexMarginRight = -1;
    int m_flexMarginTop = -1;
    int m_flexMarginBottom = -1;
    bool m_forceScaleResize = true;
    std::unique_ptr<std::vector<std::unique_ptr<ComponentFX>>> m_fx;
    juce::Rectangle<float> m_hole;
    bool m_bufferActive = false;
    bool m_bufferDirty = false;
    bool m_inheritedBuffer = false;
    juce::Image m_bufferedImage;
    juce::Image m_prerenderedLook;
    VDrawable m_hoverLook;
    VDrawable m_disabledLook;
    juce::Colour m_disableColour{0xD4555555};
    juce::Colour m_openGLBackground{0x00FFFFFF};
    std::string m_url;
    bool m_noiseTexture = false;
    float m_noiseOpacity = 1.0f;
    float m_rotation = 0.0f;
    bool m_checkBounds = true;
    bool m_shouldSaveBounds = true;
    bool m_usesOpenGL = false;
    bool m_keyHighlight = false;
    bool m_alphaHitTestOff = false;
    float m_alphaHitTestThreshold = 64.0f / 255.0f;
    bool m_backgroundImageCorners = false;
    float m_backgroundImageMarginX = 0.0f;
    float m_backgroundImageMarginY = 0.0f;
    bool m_clipToShape = false;
    bool m_clipToInnerShape = false;
    bool m_fitHeightToText = false;
    bool m_fitWidthToText = false;
    std::pair<int, int> m_maximumSize{INT_MAX, INT_MAX};
    int m_tooltipDelay = 350;
    std::string m_tooltip;
    std::vector<std::pair<std::string, std::string>> m_stateImages;
    std::unique_ptr<juce::LookAndFeel> m_fontScaleLookAndFeel;
    std::vector<std::unique_ptr<IDrawable>> m_extraDrawables;
    bool m_returnKeyClicks = true;
    bool m_clickOnMouseDown = false;
    std::set<ISmartComponentListener*> m_listeners;
    std::vector<ManagedChild> m_managedChildren;
    int m_resizeMode = kResizeRelative;
    bool m_debugOutline = false;
    bool m_repaintsOnMouseActivity = false;
    // The recoloured copy of the last SVG drawn (never the image manager's shared drawable).
    const juce::Drawable* m_svgSource = nullptr;
    juce::Colour m_svgColour;
    std::unique_ptr<juce::Drawable> m_svgCopy;

    friend struct SmartComponentTable;
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
