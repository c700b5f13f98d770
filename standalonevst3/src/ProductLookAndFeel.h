#pragma once
// The standalone program's look-and-feel at start-up: the "lookandfeel" element of the product's
// UI file "<product>_gui.xml" (found through the resource folders) configures the UI library's
// look-and-feel singleton, which then becomes the framework's default. Of the host, only this
// step and its release at shut-down depend on the UI library.
//
// Threads: message thread, during start-up (before any window exists) and shut-down.

#include <string>

namespace Veltrix
{
namespace Standalone
{

// Loads the product's UI file into the look-and-feel singleton and makes it the default. Never
// throws: a missing, empty or malformed file, one without "rootnode", or a look-and-feel that
// rejects its element shows only as log lines (category "gui"), and the singleton, with whatever
// it read before the failure, still becomes the default.
void ApplyProductLookAndFeel(const std::string& productName);

// Hands the default back to the framework's own look-and-feel, then releases the look-and-feel
// singleton (with the palette and the font registry) and the image manager.
void ReleaseProductLookAndFeel();

} // namespace Standalone
} // namespace Veltrix
