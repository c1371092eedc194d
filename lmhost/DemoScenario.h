// The scenario lmhost runs when it is given none.
#pragma once

#include <string>

namespace DemoScenario {

constexpr const char* kName = "demo.lmh";
// The text of lmhost/demo.lmh, built into lmhost.
const std::string& text();

}  // namespace DemoScenario
