// A native model of how a Windows process splits its command line into
// arguments: CommandLineToArgvW and the C runtime's start-up (msvcrt and the
// newer UCRT) follow the same rules for everything the launcher writes.
#pragma once

#include <string>
#include <vector>

enum split_result {
    split_ok,
    // The line uses a construct on which the splitters disagree with each
    // other (or across Windows versions); no single answer exists for it.
    split_undecided,
};

// Splits `line` into `arguments`, argument 0 (the program) first.
split_result split_command_line(const std::u16string& line,
                                std::vector<std::u16string>* arguments);
