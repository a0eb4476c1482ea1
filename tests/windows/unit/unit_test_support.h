// Helpers shared by the in-process tests of the launcher's operations.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Sets (or with nullopt removes) an environment variable for the lifetime of
// the object and puts back what was there before.
class scoped_variable {
public:
    scoped_variable(const wchar_t* name, const std::optional<std::wstring>& value);
    ~scoped_variable();
    scoped_variable(const scoped_variable&) = delete;
    scoped_variable& operator=(const scoped_variable&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

// The variable's value, or nullopt when it is absent.
std::optional<std::wstring> environment_value(const wchar_t* name);

// Makes `argument0` the runtime's argv[0] (a null pointer for none) for the
// lifetime of the object; the runtime's vector comes back afterwards.
class scoped_argv0 {
public:
    explicit scoped_argv0(const wchar_t* argument0);
    // No vector at all.
    struct no_vector {};
    explicit scoped_argv0(no_vector);
    ~scoped_argv0();
    scoped_argv0(const scoped_argv0&) = delete;
    scoped_argv0& operator=(const scoped_argv0&) = delete;

private:
    wchar_t** saved_;
    std::wstring argument_;
    wchar_t* vector_[2];
};
