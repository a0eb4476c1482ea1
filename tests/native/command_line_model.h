// A model of how the platform splits a command line into arguments (the
// documented rules shared by CommandLineToArgvW and the C runtime's
// start-up), so that quoting can be checked natively.
#pragma once

#include <string>
#include <vector>

// Splits `command_line`. The first argument follows the program-name rule:
// up to the next quote when it begins with one, else up to the first blank;
// backslashes have no meaning there. Later arguments follow the general rule:
// blanks (space, tab) separate outside quotes; 2n backslashes before a quote
// give n backslashes and the quote toggles quoting; 2n+1 give n backslashes
// and a literal quote; other backslashes are literal; inside quotes a doubled
// quote gives one literal quote.
std::vector<std::u16string> split_command_line(const std::u16string& command_line);
