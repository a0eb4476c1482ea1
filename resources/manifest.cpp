#include "resources/manifest.h"

#include <vector>

namespace {

struct attribute {
    const char* name;
    const char* value;
};

// One element; `text` and `children` are exclusive, and an element with
// neither is written empty, as "<name ... />".
struct element {
    std::string name;  // with its namespace prefix
    std::vector<attribute> attributes;
    std::string text;
    std::vector<element> children;
};

// Prefixes bound on the root, in the order they are declared there.
const attribute kNamespaces[] = {
    {"xmlns:ns0", "urn:schemas-microsoft-com:asm.v1"},
    {"xmlns:ns1", "urn:schemas-microsoft-com:compatibility.v1"},
    {"xmlns:ns2", "urn:schemas-microsoft-com:asm.v3"},
    {"xmlns:ns3", "http://schemas.microsoft.com/SMI/2016/WindowsSettings"},
};

// Vista, 7, 8, 8.1, 10 and 11.
const char* const kSupportedSystems[] = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
};

element manifest_tree() {
    element root{"ns0:assembly", {}, "", {}};
    for (const attribute& ns : kNamespaces) root.attributes.push_back(ns);
    root.attributes.push_back({"manifestVersion", "1.0"});

    root.children.push_back({"ns0:assemblyIdentity", {{"type", "win32"}, {"name", "Zaro"}, {"version", "1.0.0.0"}}, "", {}});

    element compatibility_application{"ns1:application", {}, "", {}};
    for (const char* id : kSupportedSystems) {
        compatibility_application.children.push_back({"ns1:supportedOS", {{"Id", id}}, "", {}});
    }
    root.children.push_back({"ns1:compatibility", {}, "", {compatibility_application}});

    element long_paths{"ns3:longPathAware", {}, "true", {}};
    element settings{"ns2:windowsSettings", {}, "", {long_paths}};
    root.children.push_back({"ns2:application", {}, "", {settings}});

    element common_controls{"ns0:assemblyIdentity",
                            {{"type", "win32"},
                             {"name", "Microsoft.Windows.Common-Controls"},
                             {"version", "6.0.0.0"},
                             {"processorArchitecture", "*"},
                             {"publicKeyToken", "6595b64144ccf1df"},
                             {"language", "*"}},
                            "",
                            {}};
    element dependent{"ns0:dependentAssembly", {}, "", {common_controls}};
    root.children.push_back({"ns0:dependency", {}, "", {dependent}});

    element level{"ns2:requestedExecutionLevel", {{"level", "asInvoker"}, {"uiAccess", "false"}}, "", {}};
    element privileges{"ns2:requestedPrivileges", {}, "", {level}};
    element security{"ns2:security", {}, "", {privileges}};
    root.children.push_back({"ns2:trustInfo", {}, "", {security}});
    return root;
}

// The values above hold no character that needs escaping.
void serialise(const element& e, std::string* out) {
    *out += "<" + e.name;
    for (const attribute& a : e.attributes) *out += std::string(" ") + a.name + "=\"" + a.value + "\"";
    if (e.text.empty() && e.children.empty()) {
        *out += " />";
        return;
    }
    *out += ">" + e.text;
    for (const element& child : e.children) serialise(child, out);
    *out += "</" + e.name + ">";
}

}  // namespace

std::string application_manifest() {
    std::string out;
    serialise(manifest_tree(), &out);
    return out;
}

void check_manifest(const byte_buffer& stored, check_report* report) {
    std::string expected = application_manifest();
    std::string found(stored.begin(), stored.end());
    report->expect_count("manifest: size", expected.size(), found.size());
    if (found == expected) {
        report->expect(true, "manifest: content", "as written by this tool");
        return;
    }
    size_t at = 0;
    while (at < found.size() && at < expected.size() && found[at] == expected[at]) ++at;
    report->expect(false, "manifest: content", "differs from byte " + std::to_string(at) + " on: \"" +
                                                   found.substr(at, 40) + "\" found, \"" +
                                                   expected.substr(at, 40) + "\" expected");
}
