// A companion DLL that the demo application imports: the loader finds it
// beside the application DLL in the unpacked folder.
extern "C" __declspec(dllexport) const wchar_t* greeting() {
    return L"Hello from an application that travelled in one file.";
}
