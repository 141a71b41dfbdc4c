// Test helper: a manager over the fake platform and the virtual clock, with ways to bring it into each state.
#pragma once

#include <functional>
#include <memory>

#include "automation/manager.h"
#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::testing {

struct EngineFixture {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    std::unique_ptr<automation::Manager> manager;

    explicit EngineFixture(automation::ElementClickStep element_click = {},
                           automation::TypingStep typing = {}, automation::ScrollStep scroll = {},
                           automation::WindowNaming naming = {},
                           std::function<automation::ElementFindSettings()> element_find = {}) {
        manager = std::make_unique<automation::Manager>(
            automation::EngineServices{platform, clock, std::move(element_click), std::move(typing),
                                       std::move(scroll), std::move(naming), std::move(element_find)},
            nullptr);
    }

    // Initialised with the input trust: the state a page reaches at start.
    automation::Manager& ready() {
        platform->set_trusted(true);
        (void)manager->initialize_engine();
        return *manager;
    }
};

}  // namespace pelliquart::testing
