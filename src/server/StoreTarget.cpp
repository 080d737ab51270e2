#include "server/StoreTarget.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

#include <filesystem>

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

} // namespace

bool IsPostgresTarget(std::string_view target) {
    for (std::string_view scheme : kSchemes)
        if (target.substr(0, scheme.size()) == scheme)
            return true;
    return false;
}

std::string RedactedTarget(std::string_view target) {
    std::string shown(target);
    if (!IsPostgresTarget(target))
        return shown;
    // postgresql://user:password@host/...
    std::size_t authority = shown.find("://") + 3;
    std::size_t at = shown.find('@', authority);
    std::size_t end = shown.find_first_of("/?", authority);
    if (at != std::string::npos && (end == std::string::npos || at < end)) {
        std::size_t colon = shown.find(':', authority);
        if (colon != std::string::npos && colon < at)
            shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=secret&...
    for (std::size_t key = shown.find("password=", authority); key != std::string::npos;
         key = shown.find("password=", key + 1)) {
        char before = shown[key - 1];
        if (before != '?' && before != '&')
            continue;
        std::size_t value = key + 9;
        std::size_t stop = shown.find('&', value);
        shown.replace(value, (stop == std::string::npos ? shown.size() : stop) - value, "***");
    }
    return shown;
}

std::string WithConnectTimeout(std::string target, int seconds) {
    if (target.find("connect_timeout=") != std::string::npos)
        return target;
    target += target.find('?') == std::string::npos ? '?' : '&';
    return target + "connect_timeout=" + std::to_string(seconds);
}

std::unique_ptr<IScoreDatabase> OpenScoreDatabase(const TStoreConfig& config) {
    if (IsPostgresTarget(config.Target)) {
        TPostgresOptions options;
        options.Target = config.Target;
        options.ReadTarget = config.ReadTarget;
        options.ReadConnections = config.ReadConnections;
        options.Writer = config.Serving;
        options.Listen = config.Serving;
        return std::make_unique<TPostgresStore>(std::move(options));
    }
    if (!config.ReadTarget.empty())
        throw EStoreError("a separate database for reading (" + RedactedTarget(config.ReadTarget) +
                          ") needs a PostgreSQL database, not the file " + config.Target);
    if (!config.Serving && !config.CreateMissing && !std::filesystem::exists(config.Target))
        throw EStoreError(config.Target + ": no such database");
    TSqliteOptions options;
    options.Path = config.Target;
    options.ReadConnections = config.ReadConnections;
    options.Writer = config.Serving;
    return std::make_unique<TSqliteStore>(std::move(options));
}
