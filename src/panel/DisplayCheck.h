#pragma once

// Whether a window can be shown at all. Without a display Qt aborts the process with its own
// message, so the panel and the tools that open windows ask first and answer in one plain line.
// The check reads the environment and the command line only; it never touches the toolkit.
bool displayAvailable(int argc, char** argv);
