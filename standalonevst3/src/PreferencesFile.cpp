/*
 * Vets a preferences file before it is parsed, and picks MIDI input names out of preferences
 * already loaded. CheckPreferencesFile reads at most one byte past the size limit and hands the
 * text to ScanXmlShape, which walks from tag to tag with a depth counter instead of recursion.
 * Size is judged first, then depth, then the element count, and the first limit found exceeded
 * sets the state and reason. EnabledMidiInputNames works on key and value lists and does not touch
 * the file.
 */
#include "standalonevst3/src/PreferencesFile.h"

#include "standalonevst3/src/StandaloneNames.h"

#include "basictools/platform/FileChecks.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Veltrix
{
namespace Standalone
{

namespace
{

// Position just after the first `close` at or after `from`; npos when there is none.
std::size_t After(std::string_view text, std::size_t from, std::string_view close)
{
    const std::size_t at = text.find(close, from);
    // npos must be passed on as it is: adding the length would wrap round to a small position and
    // the scan would start again near the front.
    return at == std::string_view::npos ? at : at + close.size();
}

// End of a tag starting at `from` ('<' already passed): the position after its '>', skipping
// quoted attribute values; npos when it never ends. selfClosing tells whether it ended in "/>".
std::size_t TagEnd(std::string_view text, std::size_t from, bool& selfClosing)
{
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i)
    {
        const char c = text[i];
        // Inside a value only the quote character that opened it ends it, so in a="x>'y" neither
        // the '>' nor the apostrophe counts.
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

XmlShape ScanXmlShape(std::string_view text, int maxDepth, std::size_t maxElements)
{
    XmlShape shape;
    int depth = 0;
    std::size_t i = 0;
    // An unterminated construct leaves i at npos, which is larger than the text size and so ends
    // the loop too.
    while (i < text.size())
    {
        i = text.find('<', i);
        if (i == std::string_view::npos)
            break;
        const std::string_view rest = text.substr(i);
        // The longer openings are tested before "<!": a comment or CDATA section may contain '>',
        // where the plain declaration case would stop too early.
        if (rest.substr(0, 4) == "<!--")
            i = After(text, i + 4, "-->");
        else if (rest.substr(0, 9) == "<![CDATA[")
            i = After(text, i + 9, "]]>");
        else if (rest.substr(0, 2) == "<?")
            i = After(text, i + 2, "?>");
        else if (rest.substr(0, 2) == "<!")
            i = After(text, i + 2, ">");
        else if (rest.substr(0, 2) == "</")
        {
            // Stray closing tags must not push the depth below zero, or they would hide the same
            // number of levels opened later.
            if (depth > 0)
                --depth;
            i = After(text, i + 2, ">");
        }
        else
        {
            bool selfClosing = false;
            i = TagEnd(text, i + 1, selfClosing);
            if (++shape.elements > maxElements)
                return shape;
            // A self-closing element counts as an element but adds no level: "<a><b/></a>" gives 2
            // elements and depth 1.
            if (!selfClosing && ++depth > shape.depth)
            {
                shape.depth = depth;
                if (shape.depth > maxDepth)
                    return shape;
            }
        }
    }
    return shape;
}

PreferencesFileCheck CheckPreferencesFile(const std::string& path, std::size_t maxBytes, int maxDepth,
                                          std::size_t maxElements)
{
    PreferencesFileCheck check;
    const int fd = Platform::OpenFileForReading(path.c_str());
    if (fd < 0)
    {
        struct stat info {};
        // lstat does not follow links, so a link whose target is gone is NotAFile, not Missing.
        check.state = ::lstat(path.c_str(), &info) == 0 ? PreferencesFileState::NotAFile : PreferencesFileState::Missing;
        return check;
    }

    // One byte more than the limit tells a file that is too large, whatever its size says.
    std::string text(maxBytes + 1, '\0');
    std::size_t done = 0;
    // One read may deliver less than was asked for, so reading goes on until the buffer is full or
    // the file ends.
    while (done < text.size())
    {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(done);

    // Size comes first so that a text cut off at the limit is not scanned.
    if (done > maxBytes)
    {
        check.state = PreferencesFileState::Unreadable;
        check.reason = "larger than " + std::to_string(maxBytes) + " bytes";
    }
    else if (const XmlShape shape = ScanXmlShape(text, maxDepth, maxElements); shape.depth > maxDepth)
    {
        check.state = PreferencesFileState::Unreadable;
        check.reason = "elements nested deeper than " + std::to_string(maxDepth) + " levels";
    }
    else if (shape.elements > maxElements)
    {
        check.state = PreferencesFileState::Unreadable;
        check.reason = "more than " + std::to_string(maxElements) + " elements";
    }
    else
    {
        check.state = PreferencesFileState::Readable;
    }
    return check;
}

std::unordered_set<std::string> EnabledMidiInputNames(const juce::StringPairArray& preferences)
{
    // Being a set, it keeps one entry when two keys hold the same name.
    std::unordered_set<std::string> names;
    const juce::String stem(Names::kPrefMidiDevice);
    const juce::StringArray& keys = preferences.getAllKeys();
    const juce::StringArray& values = preferences.getAllValues();
    for (int k = 0; k < keys.size(); ++k)
    {
        const juce::String& key = keys[k];
        const int underscore = key.indexOfChar('_');
        // With the stem "MidiDevice" (10 characters), "MidiDevice_3" has its underscore at 10 and
        // matches; "MidiDevices_3" has it at 11 and does not.
        if (underscore < 0 ? key == stem : underscore == stem.length() && key.startsWith(stem))
            names.insert(values[k].toStdString());
    }
    return names;
}

} // namespace Standalone
} // namespace Veltrix
