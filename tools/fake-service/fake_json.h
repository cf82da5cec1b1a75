#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirrow::fake {

// A JSON value that keeps the order of object members and the exact text of numbers, so the service can
// re-create a client's compact JSON byte for byte when it checks a signature.
class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, Json>;

    Json() = default;
    static Json boolean(bool value);
    static Json number(long long value);
    static Json numberText(std::string text);
    static Json string(std::string text);
    static Json array(std::vector<Json> items = {});
    static Json object(std::vector<Member> members = {});

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isString() const { return m_type == Type::String; }
    bool isObject() const { return m_type == Type::Object; }
    bool asBool() const { return m_bool; }
    // The string's text, or a number's text.
    const std::string &text() const { return m_text; }
    const std::vector<Json> &items() const { return m_items; }
    std::vector<Json> &items() { return m_items; }
    const std::vector<Member> &members() const { return m_members; }

    const Json *find(std::string_view key) const;
    // Replaces the member in place, or appends it.
    Json &set(const std::string &key, Json value);
    bool remove(std::string_view key);
    // The member's text when it is a string or a number; empty otherwise.
    std::string textOf(std::string_view key) const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    std::string m_text;
    std::vector<Json> m_items;
    std::vector<Member> m_members;
};

std::optional<Json> parseJson(std::string_view text, std::string *error = nullptr);
// Compact JSON with the client's rules: only '"', '\' and control characters escaped (\b \t \n \f \r, else
// \u00xx), everything else as UTF-8, numbers as they were read.
std::string writeJson(const Json &value);
// The same for an object, with its top-level keys ordered by UTF-16 code units.
std::string writeJsonSortedKeys(const Json &object);

// A wall-clock time as the service writes its times: "yyyy-MM-dd HH:mm:ss" in UTC.
std::string serviceTime(std::chrono::system_clock::time_point when);

}  // namespace mirrow::fake
