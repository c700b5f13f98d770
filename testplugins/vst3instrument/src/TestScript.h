#pragma once
// The side-channel script: how tests make the instrument send host commands and other requests.
//
// The file named by VELTRIX_TEST_INSTRUMENT_SCRIPT is read by each edit controller when it is
// initialized. Blank lines and lines starting with "#" are ignored; every other line is
//     <trigger>: <action> [arguments]
// (the separator is the first colon followed by a blank) and runs its action (on the thread that fired the trigger, the message thread in every host)
// each time its trigger fires. Triggers:
//     handler      the host gave the controller a component handler (setComponentHandler)
//     host         the host handed the controller the side channel (SetStandaloneHost, non-null)
//     view-host    the host handed the editor view the side channel
//     notify:<k>   the controller received notification k (after it recorded it)
//     attached     the editor view was attached to its parent window
//     timer:<n>    the n-th tick (from 1) of the editor view's run-loop timer (every 50 ms)
//     poll         the editor view's timer reads the file again on every tick and runs each
//                  "poll" line once, on the first tick after the line is there (lines may be
//                  appended while the editor is open; the file must only grow)
// Actions:
//     cmd <code> [data]   IStandaloneHost::HandleHostCommand with the command's data built from
//                         the arguments: 0, 7: none; 1, 2, 5, 6, 11: a device name (percent-
//                         encoded like the report's texts; 11 without it sends null); 3: the
//                         message bytes in hex ("cmd 3 90 3C 64"); 4, 12, 14: one byte; 8: two
//                         bytes; 9: a float; 10: an int32; 13: routes "input>output" (none gives
//                         a count of 0); other codes: an int32 when given. "null" as the only
//                         argument sends a null data pointer with any code.
//     restart <flags>     IComponentHandler::restartComponent(flags)
//     edit <id> <value>   beginEdit, performEdit(value), endEdit on the component handler (the
//                         controller takes the value first)
//     resize <w> <h>      the editor view asks its frame for a new size (IPlugFrame::resizeView)
//     unlisten            IStandaloneHost::RemoveListener(the controller)
//     title <id> <text>   the parameter's title becomes the percent-decoded text (announce it
//                         with "restart 16")
//     latency <samples>   getLatencySamples answers this from now on (announce it with
//                         "restart 8")
// Each run action is recorded as an "action" line of the report (and "command" for cmd);
// a line that cannot be run gives a "script-error" line.

#include <string>
#include <vector>

namespace Veltrix
{
namespace TestInstrument
{

class TestScript
{
public:
    struct Entry
    {
        int line;
        std::string trigger;
        std::string action;
    };

    // Reads the file named by the environment (nothing when unset or unreadable).
    void load();

    // The entries of this trigger, in file order.
    std::vector<Entry> entriesFor(const std::string& trigger) const;

    // Reads the file again and answers the "poll" entries not answered before.
    std::vector<Entry> newPollEntries();

private:
    static std::vector<Entry> readFile();

    std::vector<Entry> mEntries;
    std::size_t mPollsRun = 0;
};

} // namespace TestInstrument
} // namespace Veltrix
