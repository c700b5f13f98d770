/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "DeclarativeUI/UIScaleSource.h"

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
IUIScaleSource::~IUIScaleSource() = default;
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
