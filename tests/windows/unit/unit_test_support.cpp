/*
 * Implements test helpers that change process state for one scope: scoped_variable saves a
 * variable's value or its absence and restores it on destruction, and scoped_argv0 swaps the
 * runtime's __wargv for a one-entry vector or none and puts the saved pointer back.
 */
#include "unit_test_support.h"

#include <cstdlib>
#include <vector>

std::optional<std::wstring> environment_value(const wchar_t* name) {
    std::vector<wchar_t> value(32768);
    // A value that is empty and one that is missing both return 0; clearing the error first lets
    // only ERROR_ENVVAR_NOT_FOUND mean absent.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring(value.data(), length);
}

scoped_variable::scoped_variable(const wchar_t* name, const std::optional<std::wstring>& value)
    : name_(name), previous_(environment_value(name)) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

scoped_variable::~scoped_variable() {
    SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

scoped_argv0::scoped_argv0(const wchar_t* argument0) : saved_(__wargv) {
    if (argument0 != nullptr) argument_ = argument0;
    // The vector points into argument_, so __wargv stays valid only while this object lives;
    // copying is deleted.
    vector_[0] = argument0 == nullptr ? nullptr : argument_.data();
    vector_[1] = nullptr;
    __wargv = vector_;
}

scoped_argv0::scoped_argv0(no_vector) : saved_(__wargv), vector_{nullptr, nullptr} {
    __wargv = nullptr;
}

scoped_argv0::~scoped_argv0() { __wargv = saved_; }
