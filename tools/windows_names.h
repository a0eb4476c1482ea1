// What Windows accepts as a file name, and when two names are the same file
// there: the rules a payload's names must meet before they are packed.
#pragma once

#include <string>

// Empty when `component` (one path component, no separators) can be a file
// name on Windows; otherwise why not, as a short phrase.
std::string windows_component_problem(const std::u16string& component);

// The name as Windows compares names: letters folded to one case.
std::u16string windows_folded_name(const std::u16string& name);
