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
// that has not been registered is not emitted. Its fixed vocabulary of signals and slots is created
// on demand by name (CreateSignal / CreateSlot); each created signal is owned here and registered
// under its name; asking again for a name that exists answers true and keeps the live signal (and
// its connections). Slots catch what the action throws (a wrong-kind value for an attribute setter)
// and log it (category "gui", error) so that nothing escapes into the framework's event dispatch.
//
// Input: every mouse handler emits its named signals (only those that were created), writes a
// "gui_event" log line when that category logs at info, and tells the listeners; clicks, presses,
// releases, moves and drags reach the listeners (and open the url) only while the component is
// enabled. Return clicks the component (mouse down and up at (0, 0)) unless SetReturnKeyClicks(false);
// Escape and the up and down arrows go to the listeners; Tab walks the focus groups.
//
// A signal's slot or a listener may delete the component (an OK button closing its panel): every
// handler and notification checks after each call-out that the component still exists and stops
// otherwise.
//
// Threads: message thread only. The attribute table is built once under the thread-safe static
// initialisation and is read-only afterwards.

#include "DeclarativeUI/ComponentFX.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIScaleSource.h"
#include "graphics/VDrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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
class FocusGroup;
class OpenGLRenderContext;
class SmartComponent;

// Adds names of its own to a component's signals and slots (not owned by the component).
class ISignalSlotDelegate
{
public:
    virtual ~ISignalSlotDelegate();
    virtual bool CreateSignal(SmartComponent& component, const std::string& name) = 0;
    virtual bool CreateSlot(SmartComponent& component, const std::string& name) = 0;
};

// The owned named signals. The first base, so the signals outlive the registry that points at
// them (bases are destroyed in reverse order).
class NamedSignalStore
{
protected:
    static constexpr size_t kSignalCount = 20;
    // The signal table in the order the factory tests the names; tag 0, 1 or 5.
    struct SignalName
    {
        const char* name;
        int tag;
    };
    static const std::array<SignalName, kSignalCount>& SignalTable();

    std::array<std::unique_ptr<VoidSignal>, kSignalCount> m_voidSignals;
    std::array<std::unique_ptr<IntSignal>, kSignalCount> m_intSignals;
    std::array<std::unique_ptr<StringSignal>, kSignalCount> m_stringSignals;
};

class SmartComponent : private NamedSignalStore,
                       public juce::Component,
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

    // Read by the keyboard and mouse handling.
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

    // ---- signals and slots ----
    bool CreateSignal(const std::string& name) override;
    bool CreateSlot(const std::string& name) override;
    // The attribute slots "SetAttributeInt|Double|Str|Color" and "Set" + CamelCase attribute name.
    static bool CreateAttributeSlot(SmartComponent& component, std::string_view name);
    // BgImageMarginX -> bg-image-margin-x, URLPath -> url-path, URL -> url.
    static std::string CamelCaseToAttributeName(std::string_view camel);
    // Hexadecimal AARRGGBB (optional "0x", leading blanks); 0x00FFFFFF for no number or more than 32 bits.
    static juce::Colour ParseSlotColour(const std::string& text);

    void SetSignalSlotDelegate(ISignalSlotDelegate* delegate) noexcept { m_delegate = delegate; }
    bool GetTooltipDisplayOnlyParamName() const noexcept { return m_tooltipOnlyParamName; }

    // Called by the slot "UpdateOnColorChanged": derived components react to colour changes here.
    virtual void UpdateOnColourChanged() {}

    // ---- input ----
    FocusGroup* GetFocusGroup() const noexcept { return m_focusGroup; }
    // Kept by FocusGroup::AddComponent / RemoveComponent; not owned.
    void SetFocusGroup(FocusGroup* group) noexcept { m_focusGroup = group; }

    // "Ctrl+" "Shift+" "Alt+" then the key: a printable ASCII key as its one lower-case character,
    // any other key by the framework's name of it ("cursor up", "F5", "#10000052"), so no two keys
    // share a text. A key code <= 0 logs an error and gives "".
    static std::string MakeShortcutString(int modifiers, int keyCode);

    // The next component of the focus tree (forward or backward) that can take the keyboard focus,
    // or none; visits each candidate at most once.
    SmartComponent* FindNextFocusable(bool forward);

    void SetAccessibilityTexts(const std::string& title, const std::string& description, const std::string& help,
                               bool notify);

    class SmartComponentAH : public juce::AccessibilityHandler
    {
    public:
        explicit SmartComponentAH(SmartComponent& component);
        ~SmartComponentAH() override;
        virtual void Press();

    private:
        SmartComponent& m_component;
    };

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // A mouse event of the main mouse source at (x, y) on this component (Return key, simulation slots).
    juce::MouseEvent MakeSyntheticMouseEvent(float x = 0.0f, float y = 0.0f);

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
    template <class F>
    void RegisterGuardedSlot(const std::string& name, F action);
    bool CreateFixedSlot(const std::string& name);
    void LogGuiEvent(const char* word, const juce::MouseEvent& event, int level);
    // Tells every listener (still registered) through call; false when the component went meanwhile.
    template <class Call>
    bool TellListeners(const juce::Component::BailOutChecker& alive, Call call);
    void OpenUrlOfComponent();
    bool ClickWithReturn();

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
    FocusGroup* m_focusGroup = nullptr;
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
    ISignalSlotDelegate* m_delegate = nullptr;
    std::vector<ManagedChild> m_managedChildren;
    int m_resizeMode = kResizeRelative;
    bool m_debugOutline = false;
    bool m_repaintsOnMouseActivity = false;
    // The recoloured copy of the last SVG drawn (never the image manager's shared drawable).
    const juce::Drawable* m_svgSource = nullptr;
    juce::Colour m_svgColour;
    std::unique_ptr<juce::Drawable> m_svgCopy;
    bool m_tooltipOnlyParamName = false; // written by the slot "TooltipDisplayOnlyParamName"

    friend struct SmartComponentTable;
};

template <class Call>
bool SmartComponent::TellListeners(const juce::Component::BailOutChecker& alive, Call call)
{
    // A listener may remove itself or others, or delete the component, while it is told.
    const std::set<ISmartComponentListener*> listeners = GetListeners();
    for (ISmartComponentListener* listener : listeners)
    {
        if (alive.shouldBailOut())
            return false;
        if (GetListeners().count(listener) != 0)
            call(*listener);
    }
    return !alive.shouldBailOut();
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
