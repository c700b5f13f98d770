#include "standalonevst3/src/ProductLookAndFeel.h"

#include "juceveltrixlib/src/DeclarativeUI/UIBuilderUtils.h"
#include "juceveltrixlib/src/VLookAndFeel.h"
#include "juceveltrixlib/src/VeltrixImageManager.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/xml_tools.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <string_view>

namespace Veltrix
{
namespace Standalone
{
namespace
{
constexpr std::string_view kRootNode = "rootnode";
constexpr std::string_view kLookAndFeelNode = "lookandfeel";

const rapidxml::xml_node<>* FirstElement(const rapidxml::xml_node<>& parent, std::string_view name)
{
    for (auto* child = parent.first_node(); child != nullptr; child = child->next_sibling())
        if (child->type() == rapidxml::node_element && std::string_view(child->name(), child->name_size()) == name)
            return child;
    return nullptr;
}

void LoadLookAndFeelFile(const std::string& path, JuceVeltrixLib::VLookAndFeel& lookAndFeel)
{
    VLOG("gui", kLogNotice, "[XML] Standalone : Parse file " << path);
    try
    {
        // The document points into the buffer; both live to the end of this block, and the
        // look-and-feel copies whatever it keeps.
        std::string buffer;
        rapidxml::xml_document<> document;
        const rapidxml::xml_node<>* root = ParseXmlFile(path, document, buffer) ? FirstElement(document, kRootNode) : nullptr;
        if (root == nullptr)
            throw CException("Node (" + std::string(kRootNode) + ") required not defined ", __FILE__, __LINE__);
        JuceVeltrixLib::DeclarativeUI::SShared context;
        lookAndFeel.InitFromXML(FirstElement(*root, kLookAndFeelNode), context);
    }
    catch (...)
    {
        // The exception's own text is not the user's business; the path says which file to fix.
        VLOG("gui", kLogError, "[XML] Error on parse file " << path);
    }
}
} // namespace

void ApplyProductLookAndFeel(const std::string& productName)
{
    auto* lookAndFeel = JuceVeltrixLib::VLookAndFeel::GetInstance();
    std::string path;
    if (Resources::GetInstance()->GetFilePath(productName + "_gui.xml", path))
        LoadLookAndFeelFile(path, *lookAndFeel);
    // setDefaultLookAndFeel tells every desktop component, last to first, that its look changed.
    juce::Desktop::getInstance().setDefaultLookAndFeel(lookAndFeel);
}

void ReleaseProductLookAndFeel()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    JuceVeltrixLib::VLookAndFeel::ReleaseInstance();
    JuceVeltrixLib::VeltrixImageManager::ReleaseInstance();
}

} // namespace Standalone
} // namespace Veltrix
