/*
 * Turns JSON text into a tree of ordered values and back into compact text, keeping number
 * spellings as they were read. Parsing is recursive descent with one cursor shared by its steps;
 * the first failure records a message, and an empty optional then passes up through the callers.
 * Writing walks the tree and appends to a single string. The sorted form reorders pointers to the
 * top-level members and then joins the same writing path.
 */
#include "fake_json.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace mirrow::fake {

Json Json::boolean(bool value)
{
    Json json;
    json.m_type = Type::Bool;
    json.m_bool = value;
    return json;
}

// Goes through text so that a number built in code is stored exactly like a parsed one.
Json Json::number(long long value) { return numberText(std::to_string(value)); }

// The text is stored unchecked and later written without quotes, so the caller has to pass a valid
// JSON number.
Json Json::numberText(std::string text)
{
    Json json;
    json.m_type = Type::Number;
    json.m_text = std::move(text);
    return json;
}

Json Json::string(std::string text)
{
    Json json;
    json.m_type = Type::String;
    json.m_text = std::move(text);
    return json;
}

Json Json::array(std::vector<Json> items)
{
    Json json;
    json.m_type = Type::Array;
    json.m_items = std::move(items);
    return json;
}

Json Json::object(std::vector<Member> members)
{
    Json json;
    json.m_type = Type::Object;
    json.m_members = std::move(members);
    return json;
}

// Scans the members in order and returns the first match, or null when there is none. A value that
// is not an object has no members, so it also gives null. The pointer refers into this value's
// member list and must not be kept across a change to that list.
const Json *Json::find(std::string_view key) const
{
    for (const auto &member : m_members)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

// The returned reference points into the member vector, so a later append or removal can
// invalidate it.
Json &Json::set(const std::string &key, Json value)
{
    // Any value becomes an object here, so a default, null Json can be filled by calling this
    // alone.
    m_type = Type::Object;
    for (auto &member : m_members)
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    m_members.emplace_back(key, std::move(value));
    return m_members.back().second;
}

bool Json::remove(std::string_view key)
{
    // Erases the first match only and keeps the order of the remaining members.
    auto it = std::find_if(m_members.begin(), m_members.end(), [&](const Member &m) { return m.first == key; });
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    return true;
}

// A number 7 gives "7". A missing key, null, boolean, array or object gives an empty string, which
// the caller cannot tell from a member that holds an empty string.
std::string Json::textOf(std::string_view key) const
{
    const Json *value = find(key);
    if (!value || (value->m_type != Type::String && value->m_type != Type::Number))
        return {};
    return value->m_text;
}

namespace {

// Reads one document per instance: the cursor, depth and error are not reset between calls. It
// holds a view, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Json> parseDocument(std::string *error)
    {
        auto value = parseValue();
        // White space may follow the value, but nothing else may: "{} x" leaves the cursor at 3 of
        // 4 and is rejected.
        skipSpace();
        if (!value || m_pos != m_text.size()) {
            // Every failed value has set a message by now, so an empty one means that the value
            // was read but text remains after it.
            if (error)
                *error = m_error.empty() ? "trailing characters" : m_error;
            return std::nullopt;
        }
        return value;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // Keeps only the first message, the one closest to the cause, with the cursor's position at
    // that moment. It returns an empty optional so that a parsing step can report and leave in one
    // statement.
    std::optional<Json> fail(const char *what)
    {
        if (m_error.empty())
            m_error = std::string(what) + " at " + std::to_string(m_pos);
        return std::nullopt;
    }

    // Moves the cursor only on a complete match, so a failed try leaves it in place for the next
    // alternative. Near the end of the text substr returns a shorter piece, which then does not
    // match.
    bool consume(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    std::optional<Json> parseValue()
    {
        // Bounds the recursion: the outermost value is level 1 and level 201 fails. The early
        // returns leave the count raised, which does not matter because a failure ends the whole
        // parse.
        if (++m_depth > 200)
            return fail("too deep");
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("unexpected end");
        std::optional<Json> result;
        const char c = m_text[m_pos];
        if (c == '{')
            result = parseObject();
        else if (c == '[')
            result = parseArray();
        else if (c == '"') {
            // When the string fails, the result stays empty and the message is already recorded.
            auto text = parseString();
            if (text)
                result = Json::string(std::move(*text));
        } else if (consume("true"))
            result = Json::boolean(true);
        else if (consume("false"))
            result = Json::boolean(false);
        else if (consume("null"))
            result = Json();
        else
            result = parseNumber();
        --m_depth;
        return result;
    }

    // Takes the whole run of number characters and keeps its spelling, so 1.50 stays "1.50" and
    // 1e3 does not become 1000. The count leaves out a leading minus, so a minus on its own is an
    // error, as is a character that starts no JSON value.
    std::optional<Json> parseNumber()
    {
        const size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        size_t digits = 0;
        while (m_pos < m_text.size() && ((m_text[m_pos] >= '0' && m_text[m_pos] <= '9') || m_text[m_pos] == '.' ||
                                         m_text[m_pos] == 'e' || m_text[m_pos] == 'E' || m_text[m_pos] == '+' ||
                                         m_text[m_pos] == '-')) {
            ++m_pos;
            ++digits;
        }
        if (digits == 0)
            return fail("unexpected character");
        return Json::numberText(std::string(m_text.substr(start, m_pos - start)));
    }

    // Appends one code point as one to four bytes, with the lead byte showing the length and each
    // later byte carrying six bits. U+20AC takes the three-byte branch and becomes E2 82 AC.
    static void appendUtf8(std::string &out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Reads four hex digits of either case into a value of at most 0xFFFF. On a bad digit the
    // cursor has already moved past it; the caller reports the error.
    std::optional<uint32_t> hex4()
    {
        if (m_pos + 4 > m_text.size())
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= uint32_t(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    std::optional<std::string> parseString()
    {
        ++m_pos;  // opening quote
        std::string out;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return out;
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and ends in the unterminated
            // string error.
            if (m_pos >= m_text.size())
                break;
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto unit = hex4();
                if (!unit) {
                    fail("bad \\u escape");
                    return std::nullopt;
                }
                uint32_t cp = *unit;
                // A high surrogate counts only together with a low one in a second escape straight
                // after it. Without that second escape the test fails and the next branch reports
                // a lone surrogate.
                if (cp >= 0xD800 && cp < 0xDC00 && consume("\\u")) {
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low >= 0xE000) {
                        fail("bad surrogate pair");
                        return std::nullopt;
                    }
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                } else if (cp >= 0xD800 && cp < 0xE000) {
                    fail("lone surrogate");
                    return std::nullopt;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                fail("bad escape");
                return std::nullopt;
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    std::optional<Json> parseArray()
    {
        ++m_pos;
        Json array = Json::array();
        skipSpace();
        // The empty array needs its own test because the loop below expects a value each time
        // round. For the same reason "[1,]" is rejected.
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return array;
        }
        while (true) {
            auto item = parseValue();
            if (!item)
                return std::nullopt;
            array.items().push_back(std::move(*item));
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return array;
            }
            return fail("expected , or ]");
        }
    }

    std::optional<Json> parseObject()
    {
        ++m_pos;
        Json object = Json::object();
        skipSpace();
        // As with arrays, the empty object is handled first, since the loop insists on a key, also
        // after a comma.
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return object;
        }
        while (true) {
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return fail("expected a key");
            auto key = parseString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return fail("expected :");
            ++m_pos;
            auto value = parseValue();
            if (!value)
                return std::nullopt;
            // A repeated key keeps its first position and takes its last value:
            // {"a":1,"b":2,"a":3} is read as {"a":3,"b":2}.
            object.set(*key, std::move(*value));
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                ++m_pos;
                return object;
            }
            return fail("expected , or }");
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_depth = 0;
    std::string m_error;
};

// Walks the text as unsigned bytes, so UTF-8 bytes pass through unchanged instead of looking like
// control characters. A slash is written bare, so an input that spelled it "\/" does not come back
// in that spelling.
void writeString(std::string &out, const std::string &text)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// Declared ahead because writing members and writing values call each other.
void write(std::string &out, const Json &value);

// Takes pointers so that a caller can choose the order without copying the members. They are
// borrowed, so the object must stay alive and unchanged during the call.
void writeMembers(std::string &out, const std::vector<const Json::Member *> &members)
{
    out += '{';
    bool first = true;
    for (const auto *member : members) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, member->first);
        out += ':';
        write(out, member->second);
    }
    out += '}';
}

void write(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::Type::Null: out += "null"; break;
    case Json::Type::Bool: out += value.asBool() ? "true" : "false"; break;
    case Json::Type::Number: out += value.text(); break;
    case Json::Type::String: writeString(out, value.text()); break;
    case Json::Type::Array: {
        out += '[';
        bool first = true;
        for (const auto &item : value.items()) {
            if (!first)
                out += ',';
            first = false;
            write(out, item);
        }
        out += ']';
        break;
    }
    case Json::Type::Object: {
        std::vector<const Json::Member *> members;
        for (const auto &member : value.members())
            members.push_back(&member);
        writeMembers(out, members);
        break;
    }
    }
}

// UTF-8 to UTF-16 code units, for the order the client sorts keys by.
std::u16string utf16(const std::string &text)
{
    std::u16string out;
    // Expects valid UTF-8: the lead byte alone decides how many bytes belong to the code point.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        uint32_t cp;
        size_t length;
        if (c < 0x80) {
            cp = c;
            length = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F;
            length = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F;
            length = 3;
        } else {
            cp = c & 0x07;
            length = 4;
        }
        // The second condition keeps a sequence that is cut off at the end from reading past the
        // text.
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Code points above 0xFFFF become two units, which changes the sort order. U+1F600 becomes
        // D83D DE00 and sorts before U+FF61, although its UTF-8 bytes would sort after it.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

}  // namespace

// The error text is written only on failure and may be null when the caller does not need it.
std::optional<Json> parseJson(std::string_view text, std::string *error)
{
    return Parser(text).parseDocument(error);
}

std::string writeJson(const Json &value)
{
    std::string out;
    write(out, value);
    return out;
}

// Nested objects keep their own order. A value that is not an object has no members and gives
// "{}".
std::string writeJsonSortedKeys(const Json &object)
{
    std::vector<const Json::Member *> members;
    for (const auto &member : object.members())
        members.push_back(&member);
    // Being stable, the sort leaves members with equal keys in their existing order.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto *a, const auto *b) { return utf16(a->first) < utf16(b->first); });
    std::string out;
    writeMembers(out, members);
    return out;
}

std::string serviceTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    // Fills the local structure rather than a shared static one, so calls from several threads do
    // not disturb each other.
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &utc);
    return buffer;
}

}  // namespace mirrow::fake
