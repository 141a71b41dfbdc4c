// Test helper: prints one application's accessibility tree as assistive technology reads it over the
// accessibility bus, depth first, one JSON object per line: {"path":[child
// indices],"role":"...","name":"..."}. Web content that the application's views embed from other processes is
// read through as one tree. Usage: pelliquart_atspi_tree <process id> [maximum depth]. Exits 1 when no
// application has that process id.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 20000 elements: far more than a page of ours holds; a runaway tree ends the walk instead of the test.
constexpr int element_limit = 20000;
int printed = 0;

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

void print_tree(AtspiAccessible* node, std::vector<int>& path, int max_depth) {
    if (printed >= element_limit) return;
    ++printed;
    gchar* role = atspi_accessible_get_role_name(node, nullptr);
    gchar* name = atspi_accessible_get_name(node, nullptr);
    std::string line = "{\"path\":[";
    for (std::size_t i = 0; i < path.size(); ++i)
        line += (i ? "," : "") + std::to_string(path[i]);
    line += "],\"role\":" + json_string(role) + ",\"name\":" + json_string(name) + "}";
    std::puts(line.c_str());
    g_free(role);
    g_free(name);
    if (static_cast<int>(path.size()) >= max_depth) return;
    const gint children = atspi_accessible_get_child_count(node, nullptr);
    for (gint index = 0; index < children; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, index, nullptr);
        if (!child) continue;
        path.push_back(index);
        print_tree(child, path, max_depth);
        path.pop_back();
        g_object_unref(child);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pelliquart_atspi_tree <process id> [maximum depth]\n");
        return 2;
    }
    const long pid = std::strtol(argv[1], nullptr, 10);
    const int max_depth = argc > 2 ? std::atoi(argv[2]) : 80;
    if (atspi_init() < 0) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    // Every question is answered within these limits (ms), or the element reads as empty.
    atspi_set_timeout(2000, 10000);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    int status = 1;
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint index = 0; index < applications && status != 0; ++index) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, nullptr);
        if (!application) continue;
        if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
            std::vector<int> path;
            print_tree(application, path, max_depth);
            status = 0;
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    if (status != 0)
        std::fprintf(stderr, "no application with process id %ld on the accessibility bus\n", pid);
    return status;
}
