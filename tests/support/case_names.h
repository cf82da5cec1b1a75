#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <string_view>

// Readable names for parameterised cases, so the test output and CTest say "Suite.Test/empty_map" instead
// of an index or the parameter's raw bytes.
namespace testsupport {

// A text in the characters GoogleTest allows in a case name: letters and digits kept, every run of anything
// else one '_' (none at either end), a minus sign before a number "minus"; "empty" when nothing is left.
inline std::string caseName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool startsNegative = c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))
                                    && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
        if (startsNegative) {
            if (!name.empty())
                name += '_';
            name += "minus";
            gap = false;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("empty") : name;
}

// Names each case after its `name` field: INSTANTIATE_TEST_SUITE_P(P, Suite, Values(...), testsupport::ByName{}).
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return caseName(info.param.name);
    }
};

// Names each case with the text `describe` makes of it (a field, or a function of the case).
template <class Describe>
auto namedBy(Describe describe)
{
    return [describe](const auto &info) { return caseName(std::invoke(describe, info.param)); };
}

}  // namespace testsupport
