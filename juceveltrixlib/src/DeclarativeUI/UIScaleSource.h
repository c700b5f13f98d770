#pragma once
// What a component tree takes from the object that scales it: the drawables' scale factor, the
// desktop scale (halved layouts of resize mode 3) and, when that object also owns an OpenGL
// surface, its render context. The program creates no such object (every scale is 1 and nothing
// is drawn through OpenGL); a host window that does hands it to its top SmartComponent.
//
// Threads: message thread only.

#include "graphics/IDrawable.h"

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class OpenGLRenderContext;

class IUIScaleSource : public IScaleSource
{
public:
    ~IUIScaleSource() override;
    virtual float GetDesktopScale() const { return 1.0f; }
    // Null when the source has no OpenGL surface.
    virtual OpenGLRenderContext* GetOpenGLRenderContext() { return nullptr; }
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
