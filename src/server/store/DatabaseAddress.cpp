#include "server/store/DatabaseAddress.h"

#include "server/store/ScoreStore.h"

#include <cctype>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// libpq's key/value form: "host=db.internal dbname=scores user=scores" (values may be quoted
// with single quotes, backslash escaping a quote or a backslash).
struct TConnParam {
    std::string Key;
    std::size_t ValueBegin = 0; // where the value, quotes included, begins and ends in the text
    std::size_t ValueEnd = 0;
};

std::optional<std::vector<TConnParam>> SplitKeyValue(std::string_view text, std::string& error) {
    std::vector<TConnParam> params;
    std::size_t at = 0;
    auto space = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
            ++at;
    };
    for (space(); at < text.size(); space()) {
        std::size_t keyBegin = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
            ++at;
        TConnParam p;
        p.Key = std::string(text.substr(keyBegin, at - keyBegin));
        space();
        if (p.Key.empty() || at >= text.size() || text[at] != '=') {
            error = "expected name=value (parameter " + std::to_string(params.size() + 1) + ")";
            return std::nullopt;
        }
        ++at;
        space();
        p.ValueBegin = at;
        if (at < text.size() && text[at] == '\'') {
            for (++at; at < text.size() && text[at] != '\''; ++at)
                if (text[at] == '\\')
                    ++at;
            if (at >= text.size()) {
                error = "a quoted value of \"" + p.Key + "\" is not closed";
                return std::nullopt;
            }
            ++at;
        } else {
            while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n')
                ++at;
        }
        p.ValueEnd = at;
        params.push_back(std::move(p));
    }
    return params;
}

constexpr std::string_view kKeywords[] = {"host",
                                          "hostaddr",
                                          "port",
                                          "dbname",
                                          "user",
                                          "password",
                                          "passfile",
                                          "service",
                                          "connect_timeout",
                                          "options",
                                          "application_name",
                                          "sslmode",
                                          "sslcert",
                                          "sslkey",
                                          "sslrootcert",
                                          "target_session_attrs",
                                          "client_encoding",
                                          "keepalives",
                                          "gssencmode",
                                          "channel_binding",
                                          "require_auth",
                                          "krbsrvname",
                                          "sslcrl"};

bool KnownKeyword(std::string_view key) {
    for (std::string_view k : kKeywords)
        if (k == key)
            return true;
    return false;
}

bool IsKeyValueTarget(std::string_view target) {
    // A file name may hold "=", so the form counts only from a libpq parameter name on.
    std::string_view t = target.substr(std::min(target.size(), target.find_first_not_of(" \t")));
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view key = t.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
        key.remove_suffix(1);
    return KnownKeyword(key);
}

} // namespace

bool IsPostgresTarget(std::string_view target) {
    for (std::string_view scheme : kSchemes)
        if (target.substr(0, scheme.size()) == scheme)
            return true;
    return IsKeyValueTarget(target);
}

void CheckPostgresTarget(std::string_view target) {
    if (!IsKeyValueTarget(target))
        return;
    std::string error;
    std::optional<std::vector<TConnParam>> params = SplitKeyValue(target, error);
    if (params) {
        for (const TConnParam& p : *params) {
            if (!KnownKeyword(p.Key)) {
                error = "unknown parameter \"" + p.Key + "\"";
                break;
            }
        }
    }
    if (!error.empty())
        throw EStoreError("the connection string " + RedactedTarget(target) + " is not understood: " + error);
}

std::string RedactedTarget(std::string_view target) {
    std::string shown(target);
    if (IsKeyValueTarget(target)) {
        std::string error;
        std::optional<std::vector<TConnParam>> params = SplitKeyValue(target, error);
        if (!params) {
            // Cannot tell where a password would end: show the parameter names only.
            std::string names;
            for (std::size_t at = 0; (at = shown.find('=', at)) != std::string::npos; ++at) {
                std::size_t begin = shown.find_last_of(" \t", at);
                begin = begin == std::string::npos ? 0 : begin + 1;
                names += (names.empty() ? "" : " ") + shown.substr(begin, at - begin) + "=...";
            }
            return names;
        }
        // A misspelt name may hold a password as well.
        for (auto it = params->rbegin(); it != params->rend(); ++it)
            if (it->Key == "password" || !KnownKeyword(it->Key))
                shown.replace(it->ValueBegin, it->ValueEnd - it->ValueBegin, "***");
        return shown;
    }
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
    if (IsKeyValueTarget(target))
        return target + " connect_timeout=" + std::to_string(seconds);
    target += target.find('?') == std::string::npos ? '?' : '&';
    return target + "connect_timeout=" + std::to_string(seconds);
}
