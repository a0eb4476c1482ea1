#pragma once

// From the companion DLL at the top level of the app folder.
extern "C" __declspec(dllimport) const wchar_t* greeting();
