// Builds the pages' content security policy and writes it as header text.
#include "config/security_policy.h"

#include <fmt/format.h>

namespace pelliquart {

ContentSecurityPolicy make_content_security_policy(std::string_view maker_site) {
    return ContentSecurityPolicy{{
        {"default-src", {"'self'"}},
        {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:", "https:"}},
        {"connect-src",
         {"'self'", fmt::format("https://{}", maker_site), fmt::format("https://*.{}", maker_site)}},
    }};
}

std::string policy_header_text(const ContentSecurityPolicy& policy,
                               std::span<const std::string> script_sources,
                               std::span<const std::string> style_sources) {
    std::string text;
    for (const auto& directive : policy.directives) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        for (const auto& source : directive.sources)
            text += " " + source;
        // Extra sources are picked by exact directive name, so a policy without a "script-src"
        // directive drops the script digests. Example: one digest gives "script-src 'self'
        // 'wasm-unsafe-eval' 'sha256-…'".
        const auto extra = directive.name == "script-src"  ? script_sources
                           : directive.name == "style-src" ? style_sources
                                                           : std::span<const std::string>{};
        for (const auto& source : extra)
            text += " " + source;
    }
    return text;
}

}  // namespace pelliquart
