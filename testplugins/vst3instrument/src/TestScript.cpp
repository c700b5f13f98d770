/*
 * Turns script text into entries and selects them by trigger. readFile does all the parsing and
 * keeps nothing; load stores its result for entriesFor, while newPollEntries parses the file
 * afresh and remembers just how many poll entries it has handed out. Calling load resets that
 * count.
 */
#include "TestScript.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
// Carriage returns go too, so CRLF files parse alike; a text of blanks alone becomes empty.
std::string trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}
} // namespace

std::vector<TestScript::Entry> TestScript::readFile()
{
    std::vector<Entry> entries;
    const char* path = std::getenv(kScriptEnvironmentVariable);
    if (path == nullptr || path[0] == '\0')
        return entries;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        // Counted before blank and comment lines are skipped, so entries carry their real line
        // number, from 1.
        ++number;
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        // The separator is the first colon followed by a blank ("notify:3 : cmd 9 90").
        std::size_t split = std::string::npos;
        // In "notify:3 : cmd 9 90" the colon at index 6 precedes a 3 and is passed over; the one
        // at 9 splits.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == ':' && (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t'))
            {
                split = i;
                break;
            }
        if (split == std::string::npos)
        {
            entries.push_back(Entry{number, std::string(), text}); // reported as a script error
            continue;
        }
        entries.push_back(Entry{number, trim(text.substr(0, split)), trim(text.substr(split + 1))});
    }
    return entries;
}

void TestScript::load()
{
    mEntries = readFile();
    mPollsRun = 0;
}

std::vector<TestScript::Entry> TestScript::entriesFor(const std::string& trigger) const
{
    std::vector<Entry> out;
    for (const Entry& entry : mEntries)
        if (entry.trigger == trigger || (trigger.empty() && entry.trigger.empty()))
            out.push_back(entry);
    return out;
}

std::vector<TestScript::Entry> TestScript::newPollEntries()
{
    std::vector<Entry> polls;
    for (const Entry& entry : readFile())
        if (entry.trigger == "poll")
            polls.push_back(entry);
    std::vector<Entry> fresh;
    for (std::size_t i = mPollsRun; i < polls.size(); ++i)
        fresh.push_back(polls[i]);
    // The count must not fall when a read finds fewer lines, or old ones would run again.
    mPollsRun = std::max(mPollsRun, polls.size());
    return fresh;
}

} // namespace TestInstrument
} // namespace Veltrix
