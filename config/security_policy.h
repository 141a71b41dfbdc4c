// The content security policy under which every page runs, and the header text the shell sends with a
// document.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelliquart {

struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
};

struct ContentSecurityPolicy {
    std::vector<PolicyDirective> directives;  // in the order they are written
};

// The one policy of all pages; `maker_site` is the host name whose HTTPS origin and subdomains pages may
// connect to.
ContentSecurityPolicy make_content_security_policy(std::string_view maker_site);

// The policy as header text: directives joined by "; ", each followed by its sources separated by blanks.
// Script sources (digests of the application's scripts) are appended to `script-src`, style sources to
// `style-src`.
std::string policy_header_text(const ContentSecurityPolicy& policy,
                               std::span<const std::string> script_sources = {},
                               std::span<const std::string> style_sources = {});

}  // namespace pelliquart
