#pragma once

#include <functional>
#include <optional>

#include "core/pictures/asset_alias.h"

namespace mirrow::test {

// An asset lookup the test answers for: `find` gives the asset of a template, none when it is empty. A test
// may change it while the part that was handed the lookup lives.
class FakeAssets final : public app::AssetLookup {
public:
    std::function<std::optional<QString>(const QString &pathTemplate, const app::AssetOptions &options)> answer;

    QCoro::Task<std::optional<QString>> find(QString pathTemplate, app::AssetOptions options) override
    {
        if (!answer)
            co_return std::nullopt;
        co_return answer(pathTemplate, options);
    }
};

}  // namespace mirrow::test
