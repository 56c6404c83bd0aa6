#pragma once

// The Windows host's free routines: its console, its arguments and its title
// bar's theme.

#include <windows.h>

#include <string>
#include <vector>

#include "host/core/to_utf8.h"

namespace quillmoor::host {

// The program, started by Windows.
int HostMain();

// Opens a console of the program's own and points standard output and error
// at it; nothing when no console can be had.
void AttachDebugConsole();

// Started from a console (it was attached): points standard output and error,
// where they lead nowhere, at that console; a redirected stream stays where
// it leads.
void UseParentConsole();

// The arguments of the process's command line after the program's path, split
// by Windows' rules and each converted with ToUtf8; none when the command line
// cannot be split.
std::vector<std::string> ArgumentsAsUtf8();

// Gives the window a dark title bar when the user's apps use the dark theme,
// a light one when they use the light theme, and leaves it as the system
// draws it when the setting cannot be read.
void ApplyDarkTitleBar(HWND window);

}  // namespace quillmoor::host
