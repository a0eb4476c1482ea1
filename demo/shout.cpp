// A plugin in a subfolder, loaded by path at run time.
extern "C" __declspec(dllexport) const wchar_t* shout() { return L"plugins work too!"; }
