// Fuzzes the XML tools: the input bytes become a file that ParseXmlFile reads and parses, then
// every attribute of the document is read as a boolean.
#include "basictools/Exception.h"
#include "basictools/xml_tools.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>

namespace
{

// One scratch file per process, removed at exit.
class ScratchFile
{
public:
    ScratchFile()
    {
        char pattern[] = "/tmp/veltrix_xmlfuzz_XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        m_path = pattern;
    }
    ~ScratchFile() { std::remove(m_path.c_str()); }

    // Replaces the previous content, since "wb" truncates. An empty input skips fwrite and leaves
    // a file of zero bytes. The descriptor from mkstemp is already closed, so the file is reopened
    // by name here.
    void Write(const std::uint8_t* data, std::size_t size) const
    {
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        if (file == nullptr)
            std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size)
            std::abort();
        // Closing flushes the stdio buffer, so a reader that opens the path after Write returns
        // finds the bytes there.
        std::fclose(file);
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const ArithmeticExpression::ConstantTable& Constants()
{
    static const ArithmeticExpression::ConstantTable constants{
        {"on", 1.0}, {"off", 0.0}, {"half", 0.5}, {"two", 2.0}, {"minus", -1.0}, {"big", 1e300}, {"nan", std::nan("")}};
    return constants;
}

// Walks siblings in the loop and children by recursion, so depth counts nesting only: levels 0 to
// 64 are read and level 65 returns at once. A null node simply ends the loop.
void ReadBooleans(const rapidxml::xml_node<>* node, int depth)
{
    if (depth > 64)
        return;
    for (; node != nullptr; node = node->next_sibling())
    {
        const std::string nodeName(node->name(), node->name_size());
        for (const rapidxml::xml_attribute<>* a = node->first_attribute(); a != nullptr; a = a->next_attribute())
        {
            // The try block sits inside the loop so that one rejected value does not keep the
            // remaining attributes from being read.
            try
            {
                (void)GetBoolAttribute(a, nodeName, Constants());
            }
            catch (const Veltrix::CException&)
            {
            }
        }
        ReadBooleans(node->first_node(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile scratch;
    scratch.Write(data, size);

    // rapidxml nodes point into the parsed text instead of copying it, so buffer shares this scope
    // and must stay unchanged until ReadBooleans is done.
    rapidxml::xml_document<> document;
    std::string buffer;
    bool parsed = false;
    try
    {
        parsed = ParseXmlFile(scratch.Path(), document, buffer);
    }
    catch (const Veltrix::CException& e)
    {
        // rfind with position 0 can match only at the start, making this a prefix test; a
        // CException with other wording aborts.
        if (std::string(e.what()).rfind("Failed to parse file: " + scratch.Path() + "\nwith message: \"", 0) != 0)
            std::abort();
        return 0;
    }
    // The buffer holds the whole file: a read never comes back short or padded.
    if (buffer.size() != size || parsed != (size > 0))
        std::abort();
    if (parsed)
        ReadBooleans(document.first_node(), 0);

    try
    {
        (void)GetBoolAttribute(nullptr, "node", Constants());
        // Reached only if the null attribute was accepted. abort throws nothing, so the handler
        // below cannot swallow it.
        std::abort();
    }
    catch (const Veltrix::CException&)
    {
    }
    return 0;
}
